/*
 * Unwraps values from D-Bus: busValue removes one variant layer, and busMap builds on it to
 * demarshal a raw argument into a map.
 */
#include "platform/busvalue.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace ortavina {

QVariant busValue(const QVariant& value) {
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap busMap(const QVariant& value) {
    const QVariant v = busValue(value);
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    // A value that is not a map gives an empty one.
    return v.toMap();
}

} // namespace ortavina
