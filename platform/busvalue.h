#pragma once

#include <QVariant>
#include <QVariantMap>

namespace ortavina {

// Values read off the session bus arrive either unpacked or still wrapped (a variant, a raw
// argument); these give the value itself.
QVariant busValue(const QVariant& value);
QVariantMap busMap(const QVariant& value);

} // namespace ortavina
