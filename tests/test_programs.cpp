// Starting other programs: what they write goes nowhere near the player's own output.
#include "platform/programs.h"
#include "support.h"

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
    Captured(int fd, const QString& file) : fd_(fd) {
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        std::FILE* f = std::fopen(QFile::encodeName(file).constData(), "w");
        if (f != nullptr) {
            ::dup2(::fileno(f), fd_);
            std::fclose(f);
        }
    }
    ~Captured() {
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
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
            const Captured captured(fd, output);
            pid = programs.startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        }
        ASSERT_TRUE(pid);
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(done); }, 20000));
        EXPECT_TRUE(programs.end(*pid));
        EXPECT_EQ(QFileInfo(output).size(), 0);
    }
}
