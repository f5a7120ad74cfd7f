/*
 * Settles which folder holds the settings files, asking through the dialogs only when the registry
 * has no usable answer. DetermineHomePath drives the rest: isHomeFolder judges stored and typed
 * paths alike, and MakePath builds what does not exist yet.
 */
#include "player/homefolder.h"

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "player/texts.h"

#include <QDir>
#include <QFileInfo>

namespace ortavina {
namespace {

bool exists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool makeOne(const QString& dir) {
    QDir().mkdir(dir); // an existing directory is no error; the check below decides
    return exists(dir);
}

bool fail(Dialogs& dialogs, QWidget* parent) {
    dialogs.messageBox(parent, texts::CannotCreateFolder, texts::AppTitle, MbButtons::Ok,
                       MbIcon::Error);
    return false;
}

} // namespace

bool isHomeFolder(const QString& path) {
    return path.startsWith(QLatin1Char('/'));
}

QString defaultHomePath() {
    return QDir::homePath() + QStringLiteral("/murkel");
}

bool MakePath(const QString& path, Dialogs& dialogs, QWidget* parent) {
    // Each slash ends one level, parents first: "/home/a/b" gives "", "/home" and "/home/a". The
    // full path has no slash after it and is made below the loop.
    for (qsizetype i = path.indexOf(QLatin1Char('/')); i >= 0;
         i = path.indexOf(QLatin1Char('/'), i + 1)) {
        const QString prefix = path.left(i);
        // The leading slash gives an empty prefix and a doubled slash one ending in '/'. Neither
        // is a new level, and an empty one would fail in makeOne.
        if (prefix.isEmpty() || prefix.endsWith(QLatin1Char('/')))
            continue;
        if (!makeOne(prefix))
            return fail(dialogs, parent);
    }
    if (!makeOne(path))
        return fail(dialogs, parent);
    return true;
}

QString DetermineHomePath(Registry& registry, Dialogs& dialogs, QWidget* parent,
                          const QString& caption) {
    QString home = defaultHomePath();
    if (!registry.open())
        return home;
    // A stored path that is not absolute falls through to the question and is then overwritten by
    // the answer.
    if (auto stored = registry.readHomePath(); stored && isHomeFolder(*stored))
        return *stored;
    for (;;) {
        home = dialogs.inputBox(parent, caption, texts::AskHomeFolder, defaultHomePath());
        if (!isHomeFolder(home)) {
            fail(dialogs, parent); // no folder can be made of it: the user hears so, as then
            continue;
        }
        // MakePath has already shown the error when it returns false, so the loop simply asks
        // again.
        if (exists(home) || MakePath(home, dialogs, parent))
            break;
    }
    registry.writeHomePath(home);
    return home;
}

} // namespace ortavina
