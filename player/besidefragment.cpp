/*
 * Finds the page beside a fragment by swapping the path's extension for .htm and looking on disk,
 * with the help page as the stand-by for a page that is not there.
 */
#include "player/besidefragment.h"

#include "platform/nativepath.h"

namespace ortavina {

QString replaceLastExtension(const QString& path, const QString& ext) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return path.left(dot) + ext;
}

QString ownPageFor(const QString& fragmentPath) {
    const QString page = replaceLastExtension(fragmentPath, QStringLiteral(".htm"));
    if (page.isNull())
        return page;
    const QString onDisk = matchingCase(page);
    return isRegularFile(onDisk) ? onDisk : QString();
}

QString illustrationPageFor(const QString& fragmentPath) {
    // Checked first because ownPageFor gives null both for a path without a dot and for a missing
    // page.
    if (replaceLastExtension(fragmentPath, QStringLiteral(".htm")).isNull())
        return {};
    const QString page = ownPageFor(fragmentPath);
    return page.isNull() ? kHelpPage : page;
}

} // namespace ortavina
