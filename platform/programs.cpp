#include "platform/programs.h"

#include "platform/mpvplayer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>

namespace ortavina {

namespace {

// The fields of /proc/<pid>/stat after the name (which may hold anything but the last ')'),
// beginning with the state.
QList<QByteArray> statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 1).trimmed().split(' ');
}

// When a process started (clock ticks since boot): a process id and this name one process.
QByteArray startTimeOf(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

// What a started program inherits: the environment, without what only the program's own sound
// is named by.
QProcessEnvironment childEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (isSoundStreamVariable((name + QLatin1Char('=') + environment.value(name)).toUtf8()))
            environment.remove(name);
    }
    return environment;
}

} // namespace

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile() && info.isExecutable();
}

std::optional<qint64> SystemPrograms::startDetached(const QString& program,
                                                    const QStringList& args) {
    if (!isExecutableFile(program))
        return std::nullopt;
    // The absolute path keeps the program from being looked up anywhere else. It reads no
    // terminal and writes into none of ours: a chatty player would fill the session's log.
    QProcess process;
    process.setProgram(QFileInfo(program).absoluteFilePath());
    process.setArguments(args);
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessEnvironment(childEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return std::nullopt;
    started_[pid] = startTimeOf(pid);
    return pid;
}

bool SystemPrograms::running(qint64 pid) {
    const auto it = started_.find(pid);
    if (it == started_.end())
        return false;
    const QList<QByteArray> fields = statFields(pid);
    // Gone, a zombie already, or the number of another process by now.
    return !it->second.isEmpty() && fields.size() > 19 && fields.at(0) != "Z" &&
           fields.at(19) == it->second;
}

bool SystemPrograms::end(qint64 pid) {
    if (!running(pid)) {
        started_.erase(pid);
        return false;
    }
    started_.erase(pid);
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

bool SystemPrograms::runBriefly(const QString& program, const QStringList& args, int timeoutMs) {
    if (!isExecutableFile(program))
        return false;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessEnvironment(childEnvironment());
    // Waited for in an event loop of its own: the windows are served meanwhile.
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    process.start(QFileInfo(program).absoluteFilePath(), args);
    limit.start(timeoutMs);
    if (process.state() != QProcess::NotRunning)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(500);
        return false;
    }
    return process.error() == QProcess::UnknownError &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<qint64> SystemPrograms::parentOf(qint64 pid) {
    // /proc/<pid>/stat: "pid (name) state ppid ...".
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(parent) : std::nullopt;
}

} // namespace ortavina
