/*
 * Turns a fragment's path and play position into a text file's folder, name and arguments, and
 * starts a program as a separate process. startProgramIn checks the file, builds the argument and
 * environment arrays, spawns, and hands back a SpawnedProgram. A detached thread waits for the
 * exit and then sets an atomic flag shared with that object, so running() never blocks on the
 * process.
 */
#include "player/readerlaunch.h"

#include "platform/mpvplayer.h"
#include "platform/nativepath.h"
#include "player/besidefragment.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ortavina {
namespace {

class SpawnedProgram final : public StartedProgram {
public:
    SpawnedProgram(pid_t pid, std::shared_ptr<std::atomic<bool>> ended)
        : pid_(pid), ended_(std::move(ended)) {}
    qint64 pid() const override { return pid_; }
    bool running() const override { return !ended_->load(); }
    void end() override {
        // Until its exit is collected the process id cannot go to another process.
        if (!ended_->load())
            ::kill(pid_, SIGTERM);
    }

private:
    pid_t pid_;
    // Shared, because the waiting thread may still need the flag after this object is gone.
    std::shared_ptr<std::atomic<bool>> ended_;
};

} // namespace

std::optional<QString> readerTextFor(const QString& fragmentPath) {
    const QString text = replaceLastExtension(fragmentPath, QStringLiteral(".txt"));
    if (text.isNull())
        return std::nullopt;
    return text;
}

ReaderLaunch splitReaderText(const QString& textPath) {
    const qsizetype slash = textPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), textPath};
    // A bare root ("/003.txt") keeps its separator, as a bare drive once got its backslash.
    return {slash == 0 ? QStringLiteral("/") : textPath.left(slash), textPath.sliced(slash + 1)};
}

int readerPerMille(qint64 positionMs, qint64 lengthMs) {
    if (lengthMs <= 0)
        return 0;
    // Multiplied before dividing, or a position between 0 and the length would give 0: 90500 of
    // 240000 ms gives 377. The clamp below turns 250000 of 240000 ms, which is 1041, into 1000.
    const qint64 pm = positionMs * 1000 / lengthMs;
    return static_cast<int>(std::clamp<qint64>(pm, 0, 1000));
}

QList<QByteArray> readerArguments(const QString& fileName, int perMille, int lengthMs,
                                  const QString& homePath) {
    // After "--": a text whose name starts with "-" is no option.
    return {QByteArrayLiteral("--"), toNative(fileName),
            QByteArray::number(perMille) + '%' + QByteArray::number(lengthMs), toNative(homePath)};
}

std::unique_ptr<StartedProgram> startProgramIn(const QString& program,
                                               const QList<QByteArray>& args, const QString& folder,
                                               const QList<QByteArray>& extraEnvironment) {
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return nullptr;
    // Made absolute here because the child changes folder before it executes the program; a
    // relative path would then be looked up from there.
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    const QByteArray where = toNative(folder);

    std::vector<char*> argv;
    // The arrays hold borrowed pointers, so path, args and extraEnvironment must stay unchanged
    // until posix_spawn returns.
    argv.push_back(const_cast<char*>(path.constData()));
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);

    // The environment as it is (but what names the program's own sound), each extra "NAME=value"
    // replacing the variable of that name.
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const QByteArrayView entry(*e);
        bool replaced = false;
        for (const QByteArray& extra : extraEnvironment) {
            const qsizetype eq = extra.indexOf('=');
            // The "=" is part of the match: "LANG=C" replaces "LANG=de" but leaves "LANGUAGE=de".
            // An extra without a name before its "=" replaces nothing and is still appended.
            if (eq > 0 && entry.startsWith(extra.first(eq + 1)))
                replaced = true;
        }
        if (!replaced && !isSoundStreamVariable(entry))
            envp.push_back(*e);
    }
    for (const QByteArray& extra : extraEnvironment)
        envp.push_back(const_cast<char*>(extra.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    // Blocked and ignored signals carry over through exec, so the child starts with an empty mask
    // and default handling; otherwise an inherited block could hold back the SIGTERM from end().
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A session of its own: it outlives the player and is no part of its terminal's jobs.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0 || pid <= 0)
        return nullptr;

    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The new session does not change the parent, so the exit must still be collected here. pid
    // and ended are captured by value because the thread runs on after this function returns.
    std::thread([pid, ended] {
        int status = 0;
        // Only an interrupted wait is repeated; another error also ends the loop and marks the
        // program as ended.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ended->store(true);
    }).detach();
    return std::make_unique<SpawnedProgram>(pid, ended);
}

} // namespace ortavina
