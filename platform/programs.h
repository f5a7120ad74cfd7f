#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ortavina {

// Starting other programs: always a program file and a list of arguments, never a shell.
class Programs {
public:
    virtual ~Programs() = default;
    // Starts an executable file detached, in the current directory. Its process id, or nothing
    // when it is not an executable file or does not start.
    virtual std::optional<qint64> startDetached(const QString& program,
                                                const QStringList& args) = 0;
    // Runs a short-lived command to its end. False when it fails or outlives timeoutMs (it is
    // ended then).
    virtual bool runBriefly(const QString& program, const QStringList& args, int timeoutMs) = 0;
    // The parent of a running process.
    virtual std::optional<qint64> parentOf(qint64 pid) = 0;
};

class SystemPrograms final : public Programs {
public:
    std::optional<qint64> startDetached(const QString& program, const QStringList& args) override;
    bool runBriefly(const QString& program, const QStringList& args, int timeoutMs) override;
    std::optional<qint64> parentOf(qint64 pid) override;
};

// An existing regular file (after links) that may be executed.
bool isExecutableFile(const QString& path);

} // namespace ortavina
