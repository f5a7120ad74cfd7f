#include "platform/defaultplayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <optional>

namespace ortavina {
namespace {

constexpr qint64 kReadLimit = 1 << 20;
const QString kMimeType = QStringLiteral("audio/mpeg");
const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");
const QString kRemoved = QStringLiteral("Removed Associations");

// One key's value in each group of a desktop-style file that has it (the first one of a group).
QHash<QString, QString> valuesOf(const QString& path, const QString& key) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return values;
    QString group;
    for (const QByteArray& raw : file.read(kReadLimit).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !group.isEmpty() && line.left(eq).trimmed() == key && !values.contains(group))
            values.insert(group, line.mid(eq + 1).trimmed());
    }
    return values;
}

QStringList ids(const QString& value) {
    QStringList list;
    for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!id.trimmed().isEmpty())
            list.append(id.trimmed());
    return list;
}

// A desktop file id names applications/<id>, or a file in a subfolder, each '-' of its id
// standing for one '/': the first data folder that has it holds the one in force.
QString findDesktopFile(const QString& id, const QStringList& dataDirs) {
    if (id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return {};
    for (const QString& dir : dataDirs) {
        const QString base = dir + QStringLiteral("/applications/");
        if (QFileInfo(base + id).isFile())
            return base + id;
        for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0;
             dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
            QString nested = id;
            nested[dash] = QLatin1Char('/');
            if (QFileInfo(base + nested).isFile())
                return base + nested;
        }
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

// The command of an installed application: its entry is there, not hidden, and its program
// is found. Nothing when it is not.
std::optional<QString> commandOf(const QString& id, const QStringList& dataDirs,
                                 const QStringList& programDirs) {
    const QString desktop = findDesktopFile(id, dataDirs);
    if (desktop.isEmpty())
        return std::nullopt;
    if (valuesOf(desktop, QStringLiteral("Hidden")).value(QStringLiteral("Desktop Entry")) ==
        QStringLiteral("true"))
        return std::nullopt;
    const QString exec =
        valuesOf(desktop, QStringLiteral("Exec")).value(QStringLiteral("Desktop Entry"));
    if (exec.isEmpty())
        return std::nullopt;
    auto [program, rest] = splitExec(exec);
    if (!QDir::isAbsolutePath(program))
        program = program.contains(QLatin1Char('/'))
                      ? QString()
                      : QStandardPaths::findExecutable(program, programDirs);
    if (program.isEmpty() || !QFileInfo(program).isFile() || !QFileInfo(program).isExecutable())
        return std::nullopt;
    return QLatin1Char('"') + program + QLatin1Char('"') +
           (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest);
}

QStringList envDirs(const char* name, const QString& fallback) {
    QStringList dirs;
    const QString value = qEnvironmentVariable(name);
    for (const QString& d : (value.isEmpty() ? fallback : value).split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(d))
            dirs.append(d);
    return dirs;
}

QString homeDir(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

} // namespace

QString defaultAudioPlayerCommand(const QStringList& configDirs, const QStringList& dataDirs,
                                  const QStringList& programDirs, const QStringList& desktops) {
    // The folders in order of preference, each with its lists: the configuration folders', then
    // the data folders' applications folders.
    QStringList folders = configDirs;
    for (const QString& dir : dataDirs)
        folders.append(dir + QStringLiteral("/applications"));
    QStringList names;
    for (const QString& desktop : desktops)
        if (!desktop.isEmpty() && !desktop.contains(QLatin1Char('/')))
            names.append(desktop.toLower());

    // What a list removes holds for its own folder and the less preferred ones.
    QStringList removed;
    QStringList associated;
    for (const QString& folder : folders) {
        // Desktop-specific lists name defaults only.
        for (const QString& name : names)
            for (const QString& id :
                 ids(valuesOf(folder + '/' + name + QStringLiteral("-mimeapps.list"), kMimeType)
                         .value(kDefaults)))
                if (!removed.contains(id))
                    if (const auto command = commandOf(id, dataDirs, programDirs))
                        return *command;
        const QHash<QString, QString> list =
            valuesOf(folder + QStringLiteral("/mimeapps.list"), kMimeType);
        removed += ids(list.value(kRemoved));
        for (const QString& id : ids(list.value(kDefaults)))
            if (!removed.contains(id))
                if (const auto command = commandOf(id, dataDirs, programDirs))
                    return *command;
        QStringList offered = ids(list.value(kAdded));
        if (folder.endsWith(QStringLiteral("/applications"))) {
            // The older name of a data folder's list of defaults.
            for (const QString& id :
                 ids(valuesOf(folder + QStringLiteral("/defaults.list"), kMimeType)
                         .value(kDefaults)))
                if (!removed.contains(id))
                    if (const auto command = commandOf(id, dataDirs, programDirs))
                        return *command;
            // What the desktop entries of a data folder announce, as its cache gathers them.
            offered += ids(valuesOf(folder + QStringLiteral("/mimeinfo.cache"), kMimeType)
                               .value(QStringLiteral("MIME Cache")));
        }
        for (const QString& id : offered)
            if (!removed.contains(id) && !associated.contains(id))
                associated.append(id);
    }
    // No default set: the most preferred application associated with the type.
    for (const QString& id : associated)
        if (const auto command = commandOf(id, dataDirs, programDirs))
            return *command;
    return {};
}

QString defaultAudioPlayerCommand() {
    QStringList config{homeDir("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
    config += envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList data{homeDir("XDG_DATA_HOME", QStringLiteral("/.local/share"))};
    data += envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    return defaultAudioPlayerCommand(
        config, data, {},
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

} // namespace ortavina
