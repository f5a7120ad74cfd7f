// Starting other programs: what they write goes nowhere near the player's own output.
#include "platform/mpvplayer.h"
#include "platform/programs.h"
#include "support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Points one of this process's own outputs at a file for as long as it lives.
class Captured {
public:
    // Redirects at the descriptor level, because a started program inherits descriptors and not
    // this process's stdio streams. The old target is kept in saved_ for the destructor to put
    // back.
    Captured(int fd, const QString& file) : fd_(fd) {
        // Text still buffered from before must go to the old output. Flushed later, it would land
        // in the file, whose size the test expects to be 0.
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        std::FILE* f = std::fopen(QFile::encodeName(file).constData(), "w");
        if (f != nullptr) {
            ::dup2(::fileno(f), fd_);
            // Closes only the stream's own descriptor: the duplicate on fd_ keeps the file open.
            std::fclose(f);
        }
    }
    ~Captured() {
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // A copy would restore and close the same saved_ descriptor a second time.
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

private:
    int fd_;
    int saved_ = -1;
};

} // namespace

TEST(Programs, AStartedProgramWritesNothingIntoThePlayersOutput) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE(fd);
        QTemporaryDir dir;
        const QString output = dir.path() + QStringLiteral("/output");
        const QString done = dir.path() + QStringLiteral("/done");
        // Some megabytes on the output and on the error output, then it says it wrote them, and
        // stays, as a player does.
        const QString script =
            QStringLiteral("yes | head -c 3000000; yes | head -c 3000000 >&2; : >'%1'; "
                           "read line; exec sleep 60")
                .arg(done);
        SystemPrograms programs;
        std::optional<qint64> pid;
        {
            // Needed only across the start: a program that inherited the descriptor would go on
            // writing to the file after this scope has restored it.
            const Captured captured(fd, output);
            pid = programs.startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        }
        ASSERT_TRUE(pid);
        // The script creates this file only after both writes have finished, so an inherited
        // output would already show in the size checked below, 3000000 bytes for either stream.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(done); }, 20000));
        // The script's exec keeps the shell's process id, so pid is right whether the shell is
        // still reading or has become sleep.
        EXPECT_TRUE(programs.end(*pid));
        EXPECT_EQ(QFileInfo(output).size(), 0);
    }
}

TEST(Programs, AStartedProgramIsNotNamedAsThePlayersOwnSound) {
    for (const QByteArray& variable : soundStreamEnvironment()) {
        // Entries have the form NAME=value. Splitting at the first '=' leaves any later one in the
        // value.
        const qsizetype eq = variable.indexOf('=');
        qputenv(variable.left(eq).constData(), variable.mid(eq + 1));
    }
    // Shows that the environment is passed on at all; with an empty one the absence checks below
    // would pass for nothing.
    qputenv("ORTAVINA_PROBE", "inherited");
    QTemporaryDir dir;
    const QString seen = dir.path() + QStringLiteral("/env");
    SystemPrograms programs;
    // Read from the process itself: a shell drops variables whose names have dots.
    const QString python = QStringLiteral("/usr/bin/python3");
    // Writes under a temporary name and renames, so that once the awaited file exists it is
    // complete.
    const QStringList script{
        QStringLiteral("-c"),
        QStringLiteral("import os, sys\n"
                       "open(sys.argv[1] + '.tmp', 'w', encoding='utf-8', errors='surrogateescape')"
                       ".write("
                       "'\\n'.join(k + '=' + v for k, v in os.environ.items()))\n"
                       "os.rename(sys.argv[1] + '.tmp', sys.argv[1])"),
        seen};
    ASSERT_TRUE(programs.runBriefly(python, script, 20000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(seen); }, 20000));
    // Moves the first result away, or the next wait would be met by it before the second program
    // had written anything.
    QFile::rename(seen, seen + QStringLiteral(".brief"));
    ASSERT_TRUE(programs.startDetached(python, script));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(seen); }, 20000));
    for (const QString& file : {seen + QStringLiteral(".brief"), seen}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray env = readFile(file);
        EXPECT_TRUE(env.contains("ORTAVINA_PROBE=inherited"));
        // Searches for the name with its '=', so a variable passed on with a different value is
        // caught too.
        for (const QByteArray& variable : soundStreamEnvironment())
            EXPECT_FALSE(env.contains(variable.left(variable.indexOf('=') + 1)))
                << variable.constData();
    }
    // The environment belongs to the whole process and would carry over into later tests.
    for (const QByteArray& variable : soundStreamEnvironment())
        qunsetenv(variable.left(variable.indexOf('=')).constData());
    qunsetenv("ORTAVINA_PROBE");
}

// Relies on the list's first and last entries having different names: one is set to the listed
// value and must vanish, the other to a foreign value and must stay.
TEST(Programs, TheSoundStreamVariablesCanBeTakenOutForAWhile) {
    const QByteArray ours = soundStreamEnvironment().first();
    const QByteArray name = ours.left(ours.indexOf('='));
    const QByteArray other = soundStreamEnvironment().last();
    const QByteArray otherName = other.left(other.indexOf('='));
    qputenv(name.constData(), ours.mid(name.size() + 1));
    qputenv(otherName.constData(), "the listener's own");
    {
        const WithoutSoundStreamEnvironment without;
        EXPECT_FALSE(qEnvironmentVariableIsSet(name.constData()));
        EXPECT_EQ(qgetenv(otherName.constData()), "the listener's own");
    }
    // The block's end has destroyed the guard, which brings the removed variable back with its
    // value.
    EXPECT_EQ(qgetenv(name.constData()), ours.mid(name.size() + 1));
    EXPECT_EQ(qgetenv(otherName.constData()), "the listener's own");
    qunsetenv(name.constData());
    qunsetenv(otherName.constData());
}
