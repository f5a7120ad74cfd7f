#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace ortavina {

// Starting other programs: always a program file and a list of arguments, never a shell.
class Programs {
public:
    virtual ~Programs() = default;
    // Starts an executable file detached, in the current directory, its input and output going
    // nowhere. Its process id, or nothing when it is not an executable file or does not start.
    virtual std::optional<qint64> startDetached(const QString& program,
                                                const QStringList& args) = 0;
    // Runs a short-lived command to its end. False when it fails or outlives timeoutMs (it is
    // ended then). While it waits the windows are still drawn and timers run; what the user
    // types or clicks waits for it.
    virtual bool runBriefly(const QString& program, const QStringList& args, int timeoutMs) = 0;
    // The parent of a running process.
    virtual std::optional<qint64> parentOf(qint64 pid) = 0;
    // Asks a process that startDetached started to end (SIGTERM). Nothing happens to any other
    // process, nor to one that has ended since (its number may be another's by now). True when
    // it was asked.
    virtual bool end(qint64 pid) { return false; }
    // Whether a process that startDetached started still runs (not ended, nor a zombie).
    virtual bool running(qint64 pid) { return true; }
};

class SystemPrograms final : public Programs {
public:
    std::optional<qint64> startDetached(const QString& program, const QStringList& args) override;
    bool runBriefly(const QString& program, const QStringList& args, int timeoutMs) override;
    std::optional<qint64> parentOf(qint64 pid) override;
    bool end(qint64 pid) override;
    bool running(qint64 pid) override;

private:
    std::map<qint64, QByteArray> started_; // process id: when it started, as /proc tells
};

// An existing regular file (after links) that may be executed.
bool isExecutableFile(const QString& path);

} // namespace ortavina
