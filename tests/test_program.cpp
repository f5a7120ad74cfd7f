// The program as a listener starts it: its own process, the sample book, the test sound server.
#include "bookmarks/settingsfile.h"
#include "support.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A stream of the process's on the sound server that is not held (a file opened ahead of playing
// has one that is).
bool playsThroughTheSoundServer(qint64 pid) {
    const QString inputs = pactl({"list", "sink-inputs"}).out;
    for (const QString& input : inputs.split(QStringLiteral("Sink Input #"))) {
        if (input.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)) &&
            input.contains(QStringLiteral("Corked: no")))
            return true;
    }
    return false;
}

} // namespace

TEST(Program, EndedFromOutsideItLeavesItsPlaceAsTheCloseBoxDoes) {
    const struct {
        const char* name;
        int signal;
        int before = 0; // sent first: it must not end the program
    } cases[] = {{"SIGTERM", SIGTERM},
                 {"SIGHUP", SIGHUP},
                 {"SIGINT", SIGINT},
                 {"SIGTERM after a broken pipe's SIGPIPE", SIGTERM, SIGPIPE}};
    // One long fragment: a signal that came between two fragments would find nothing playing,
    // and then rightly leave no bookmark.
    TempBook book;
    book.startIni({"long", "Долгая", "start.htm", "mp3"});
    book.pages();
    book.write("mp3/1.mp3", readFile(toneMp3()).repeated(60));
    for (const auto& c : cases) {
        QTemporaryDir config, home;
        writeFile(config.path() + "/murkel.ini",
                  "[Murkel]\nHomePath=" + home.path().toUtf8() + "\n");
        writeFile(home.path() + "/long.ini", "0,\n"); // the built-in player: no question
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(besideThisTest(QStringLiteral("ortavina")), {book.path()});
        ASSERT_TRUE(program.waitForStarted(5000)) << c.name;
        ASSERT_TRUE(
            waitUntil([&] { return playsThroughTheSoundServer(program.processId()); }, 15000))
            << c.name;
        if (c.before != 0)
            ::kill(static_cast<pid_t>(program.processId()), c.before);
        ::kill(static_cast<pid_t>(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(10000)) << c.name;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(program.exitCode(), 0) << c.name;
        const QByteArray saved = readFile(home.path() + "/long.ini");
        const BookSettings read = parseBookSettings(saved, {});
        ASSERT_EQ(read.bookmarks.size(), 1u) << c.name << ": " << saved.constData();
        EXPECT_TRUE(read.bookmarks[0].position.startsWith("0,")) << c.name;
        EXPECT_EQ(read.playerMode, 0) << c.name;
    }
}
