// The program as a listener starts it: its own process, the sample book, the test sound server.
#include "bookmarks/settingsfile.h"
#include "support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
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

// A prompt nobody sees at start (the illustrations page is missing) while the book plays on: the
// media keys reach the player all the same, pause it and stop it with a bookmark, and say what
// else they cannot do while the prompt waits.
TEST(Program, ItsPromptAtStartLeavesTheMediaKeysThePauseAndTheStop) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    TempBook book;
    book.startIni({"long", "Долгая", "start.htm", "mp3"});
    book.write("start.htm", "<html><body><p>About the book</p></body></html>");
    book.write("mp3/1.mp3", readFile(toneMp3()).repeated(60)); // and no help.htm
    QTemporaryDir config, home;
    writeFile(config.path() + "/murkel.ini", "[Murkel]\nHomePath=" + home.path().toUtf8() + "\n");
    writeFile(home.path() + "/long.ini", "0,\n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(besideThisTest(QStringLiteral("ortavina")), {book.path()});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    const auto call = [&](const QString& method) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.mpris.MediaPlayer2.ortavina"),
            QStringLiteral("/org/mpris/MediaPlayer2"), player, method);
        QDBusPendingCall pending = bus.asyncCall(m, 5000);
        waitUntil([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    };
    const auto status = [&] {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.mpris.MediaPlayer2.ortavina"),
            QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m.setArguments({player, QStringLiteral("PlaybackStatus")});
        QDBusPendingCall pending = bus.asyncCall(m, 5000);
        waitUntil([&] { return pending.isFinished(); }, 6000);
        const QDBusMessage r = pending.reply();
        return r.arguments().isEmpty()
                   ? QString()
                   : r.arguments().front().value<QDBusVariant>().variant().toString();
    };
    ASSERT_TRUE(waitUntil([&] { return playsThroughTheSoundServer(program.processId()); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return status() == QStringLiteral("Playing"); }, 10000));
    const QDBusMessage next = call(QStringLiteral("Next"));
    EXPECT_EQ(next.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(next.errorMessage().contains(QStringLiteral("help.htm")))
        << next.errorMessage().toStdString();
    EXPECT_EQ(call(QStringLiteral("Pause")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return status() == QStringLiteral("Paused"); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !playsThroughTheSoundServer(program.processId()); }, 10000));
    EXPECT_EQ(call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil(
        [&] {
            return parseBookSettings(readFile(home.path() + "/long.ini"), {}).bookmarks.size() == 1;
        },
        10000));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    const BookSettings read = parseBookSettings(readFile(home.path() + "/long.ini"), {});
    ASSERT_EQ(read.bookmarks.size(), 1u);
    EXPECT_TRUE(read.bookmarks[0].position.startsWith("0,"));
}
