/*
 * Builds the cache path from Qt's generic cache location; an empty location stays empty, never
 * "/ortavina".
 */
#include "platform/cachefolder.h"

#include <QStandardPaths>

namespace ortavina {

QString cacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/ortavina");
}

} // namespace ortavina
