#include "player/besidefragment.h"

#include "platform/nativepath.h"

namespace ortavina {

QString replaceLastExtension(const QString& path, const QString& ext) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return path.left(dot) + ext;
}

QString illustrationPageFor(const QString& fragmentPath) {
    const QString page = replaceLastExtension(fragmentPath, QStringLiteral(".htm"));
    if (page.isNull())
        return page;
    return isRegularFile(page) ? page : kHelpPage;
}

} // namespace ortavina
