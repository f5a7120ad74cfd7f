#include "platform/programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ortavina {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile() && info.isExecutable();
}

std::optional<qint64> SystemPrograms::startDetached(const QString& program,
                                                    const QStringList& args) {
    if (!isExecutableFile(program))
        return std::nullopt;
    // The absolute path keeps the program from being looked up anywhere else.
    qint64 pid = 0;
    if (!QProcess::startDetached(QFileInfo(program).absoluteFilePath(), args, QDir::currentPath(),
                                 &pid) ||
        pid <= 0)
        return std::nullopt;
    return pid;
}

bool SystemPrograms::runBriefly(const QString& program, const QStringList& args, int timeoutMs) {
    if (!isExecutableFile(program))
        return false;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QFileInfo(program).absoluteFilePath(), args);
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(500);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<qint64> SystemPrograms::parentOf(qint64 pid) {
    // /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold anything but the last ')'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(parent) : std::nullopt;
}

} // namespace ortavina
