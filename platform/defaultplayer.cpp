/*
 * Finds the command of the desktop's default player by reading its configuration files. The lists
 * are tried in order, and each application id in them is looked up as a desktop file whose Exec
 * line is split into program and arguments. The first id that leads to an executable program wins;
 * one that fails at any step is passed over for the next.
 */
#include "platform/defaultplayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ortavina {
namespace {

constexpr qint64 kReadLimit = 1 << 20;
const QString kMimeType = QStringLiteral("audio/mpeg");

// The entries of one key in one group of a desktop-style file.
QString keyIn(const QString& path, const QString& group, const QString& key) {
    // A missing file, or the empty path findDesktopFile gives for an unknown id, yields an empty
    // string like an absent key.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    bool inGroup = false;
    for (const QByteArray& raw : file.read(kReadLimit).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key must match whole, so "Exec[ru]" or "#Exec" is not taken for "Exec". The split is
        // at the first '=', so a value may contain more of them, and the first match in the group
        // wins.
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString findDesktopFile(const QString& id, const QStringList& dataDirs) {
    for (const QString& dir : dataDirs) {
        const QString path = dir + QStringLiteral("/applications/") + id;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// The first word of an Exec line (quotes allowed) and the rest.
std::pair<QString, QString> splitExec(const QString& exec) {
    // For example, "/opt/my player/run" -q %U in quotes gives the program /opt/my player/run and
    // the rest -q %U. Without a closing quote, everything after the opening one is the program.
    if (exec.startsWith(QLatin1Char('"'))) {
        const qsizetype close = exec.indexOf(QLatin1Char('"'), 1);
        if (close < 0)
            return {exec.mid(1), {}};
        return {exec.mid(1, close - 1), exec.mid(close + 1).trimmed()};
    }
    const qsizetype space = exec.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {exec, {}};
    return {exec.left(space), exec.mid(space + 1).trimmed()};
}

QStringList envDirs(const char* name, const QString& fallback) {
    QStringList dirs;
    // Relative and empty entries are dropped.
    for (const QString& d : qEnvironmentVariable(name, fallback).split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(d))
            dirs.append(d);
    return dirs;
}

} // namespace

QString defaultAudioPlayerCommand(const QStringList& configDirs, const QStringList& dataDirs,
                                  const QStringList& programDirs) {
    // Configuration folders come before data folders, so a choice made in the former overrides one
    // in the latter.
    QStringList lists;
    for (const QString& dir : configDirs)
        lists.append(dir + QStringLiteral("/mimeapps.list"));
    for (const QString& dir : dataDirs)
        lists.append(dir + QStringLiteral("/applications/mimeapps.list"));
    for (const QString& list : lists) {
        for (const QString& id : keyIn(list, QStringLiteral("Default Applications"), kMimeType)
                                     .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString desktop = findDesktopFile(id.trimmed(), dataDirs);
            const QString exec =
                keyIn(desktop, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
            if (exec.isEmpty())
                continue;
            auto [program, rest] = splitExec(exec);
            // A bare name such as mpv is searched for; an absolute path skips the search, so the
            // check below must still confirm that it can be run.
            if (!QDir::isAbsolutePath(program))
                program = QStandardPaths::findExecutable(program, programDirs);
            if (program.isEmpty() || !QFileInfo(program).isExecutable())
                continue;
            // The quotes keep a path with spaces as one word. Field codes such as %U stay in the
            // rest for the caller to deal with.
            return QLatin1Char('"') + program + QLatin1Char('"') +
                   (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest);
        }
    }
    return {};
}

QString defaultAudioPlayerCommand() {
    const QString home = QDir::homePath();
    QStringList config{qEnvironmentVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))};
    config += envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList data{qEnvironmentVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"))};
    data += envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // The user's own folders were put first in both lists. The empty program list makes
    // findExecutable search PATH.
    return defaultAudioPlayerCommand(config, data, {});
}

} // namespace ortavina
