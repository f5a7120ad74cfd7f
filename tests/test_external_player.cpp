// The external player's commands against real media players, and how it finds one.
#include "external_peers.h"
#include "platform/nativepath.h"
#include "support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <cstdio>

using namespace ortavina;
using namespace ortavina::test;

namespace {

const QString kLonger = QStringLiteral("/mp3/1 Вступление/a.mp3");

class ExternalPlayer : public ::testing::TestWithParam<PeerKind> {
protected:
    void SetUp() override {
        program = GetParam().program();
        winamp = connectPeer(program);
        ASSERT_EQ(winamp->WinampState(), 0);
        tone = dir.path() + QStringLiteral("/tone.mp3");
        writeFile(tone, readFile(toneMp3()));
    }
    void TearDown() override {
        winamp.reset();
        EXPECT_TRUE(waitForNoPlayers()) << "the player was not closed";
    }

    QTemporaryDir dir;
    QString program;
    QString tone;
    std::unique_ptr<TWinamp> winamp;
};

TEST_P(ExternalPlayer, ConnectsToTheProgramItLaunched) {
    EXPECT_TRUE(winamp->BusName().startsWith(QStringLiteral("org.mpris.MediaPlayer2.")));
    EXPECT_TRUE(winamp->External());
    EXPECT_EQ(winamp->Status(), 0);
}

TEST_P(ExternalPlayer, StatusIsOneWhilePlayingThreeWhilePausedZeroOtherwise) {
    // Long enough that it cannot end while a slow machine confirms the commands.
    winamp->Load(sampleBook() + kLonger);
    EXPECT_EQ(winamp->Status(), 0);
    winamp->Play();
    EXPECT_EQ(winamp->Status(), 1);
    EXPECT_EQ(peerReading(*winamp).status, QStringLiteral("Playing"));
    winamp->Pause();
    EXPECT_EQ(winamp->Status(), 3);
    EXPECT_EQ(peerReading(*winamp).status, QStringLiteral("Paused"));
    winamp->Play(); // un-pauses
    EXPECT_EQ(winamp->Status(), 1);
    winamp->Stop();
    EXPECT_EQ(winamp->Status(), 0);
}

TEST_P(ExternalPlayer, LoadLeavesTheFragmentAloneAndItStopsAfterIt) {
    winamp->Load(sampleBook() + kLonger);
    winamp->Load(tone);
    const PeerReading loaded = peerReading(*winamp);
    EXPECT_EQ(loaded.file, tone);
    EXPECT_NE(loaded.status, QStringLiteral("Playing"));
    winamp->Play();
    ASSERT_TRUE(waitUntil([&] { return winamp->Status() == 0; }, 6000));
    // Neither the earlier file nor the same one again: the player stays quiet.
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(winamp->Status(), 0);
    const PeerReading after = peerReading(*winamp);
    EXPECT_NE(after.status, QStringLiteral("Playing"));
    EXPECT_EQ(winamp->Position(), winamp->Length());
}

TEST_P(ExternalPlayer, WhenThePlayerMovesOnTheFragmentCountsAsStopped) {
    winamp->Load(tone);
    winamp->Play();
    ASSERT_EQ(winamp->Status(), 1);
    handOver(*winamp, program, sampleBook() + kLonger);
    EXPECT_TRUE(waitUntil([&] { return winamp->Status() == 0; }, 3000));
    // and the other file is not left playing
    EXPECT_TRUE(
        waitUntil([&] { return peerReading(*winamp).status != QStringLiteral("Playing"); }, 3000));
}

TEST_P(ExternalPlayer, LengthIsInWholeSecondsAndZeroReadsAsOne) {
    winamp->Load(sampleBook() + kLonger); // a little over five seconds
    EXPECT_EQ(winamp->Length(), 5000);
    if (program == audaciousPeer())
        return; // it refuses a file this short
    // The first ten frames of the tone: about a third of a second, zero whole seconds.
    const QString shortFile = dir.path() + QStringLiteral("/short.mp3");
    writeFile(shortFile, readFile(toneMp3()).left(1080));
    winamp->Load(shortFile);
    EXPECT_EQ(winamp->Length(), 1);
}

TEST_P(ExternalPlayer, VolumeIsScaledTo255ThenOntoTheUnitRange) {
    struct Case {
        int volume;
        double expected;
    };
    for (const Case c : {Case{65535, 1.0}, Case{32768, 127 / 255.0}, Case{0, 0.0}, Case{70000, 1.0},
                         Case{-5, 0.0}}) {
        SCOPED_TRACE(c.volume);
        winamp->SetVolume(c.volume);
        EXPECT_TRUE(waitUntil(
            [&] { return std::abs(peerReading(*winamp).volume - c.expected) < 0.002; }, 2000))
            << peerReading(*winamp).volume;
    }
}

TEST_P(ExternalPlayer, SeekWhilePlayingMovesThePlayer) {
    winamp->Load(sampleBook() + kLonger);
    winamp->Play();
    winamp->Pause();
    winamp->Seek(3000);
    EXPECT_EQ(winamp->Position(), 3000);
    winamp->Play();
    EXPECT_EQ(winamp->Status(), 1);
    EXPECT_TRUE(waitUntil([&] { return peerReading(*winamp).positionUs >= 2800000; }, 3000));
    EXPECT_GE(winamp->Position(), 2900);
}

TEST_P(ExternalPlayer, APlayerThatDiesReadsStoppedZeroAndOneWithoutHanging) {
    winamp->Load(sampleBook() + kLonger);
    winamp->Play();
    const auto pid = testBus().ownerPid(winamp->BusName());
    ASSERT_TRUE(pid);
    ::kill(static_cast<pid_t>(*pid), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return winamp->Status() == 0; }, 3000));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(winamp->State(), PlayerState::Stopped);
        EXPECT_EQ(winamp->Position(), 0);
        EXPECT_EQ(winamp->Length(), 1);
        winamp->Play();
        winamp->Seek(100);
        winamp->SetVolume(100);
        winamp->Load(tone);
    }
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_P(ExternalPlayer, AfterAFileItCannotPlayTheNextOneLoadsAndPlays) {
    const QString bad = dir.path() + QStringLiteral("/text.mp3");
    writeFile(bad, QByteArray(4000, 'x'));
    winamp->Load(tone);
    winamp->Play();
    winamp->Load(bad); // dropped by the player, which is left idle but paused
    EXPECT_EQ(winamp->Status(), 0);
    winamp->Load(tone);
    EXPECT_EQ(winamp->Length(), 1000);
    EXPECT_EQ(winamp->Position(), 0);
    winamp->Play();
    EXPECT_EQ(winamp->Status(), 1);
    ASSERT_TRUE(waitUntil([&] { return winamp->Status() == 0; }, 6000));
    EXPECT_EQ(winamp->Position(), 1000);
}

// Holds the player's process still, as an overloaded machine may, until released.
class Frozen {
public:
    explicit Frozen(TWinamp& winamp) : pid_(testBus().ownerPid(winamp.BusName()).value_or(0)) {
        if (pid_ > 1)
            ::kill(static_cast<pid_t>(pid_), SIGSTOP);
    }
    ~Frozen() { release(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool held() const { return pid_ > 1; }
    void release() {
        if (pid_ > 1)
            ::kill(static_cast<pid_t>(pid_), SIGCONT);
        pid_ = 0;
    }

private:
    qint64 pid_;
};

// Asks for state, position and length like the position timer, for ms; returns the longest call.
qint64 poll(TWinamp& winamp, int ms, const std::function<void(PlayerState, int, int)>& check) {
    qint64 longest = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QElapsedTimer call;
        call.start();
        const PlayerState state = winamp.State();
        const int position = winamp.Position();
        const int length = winamp.Length();
        longest = std::max(longest, call.elapsed());
        check(state, position, length);
        waitUntil([] { return false; }, 10);
    }
    return longest;
}

TEST_P(ExternalPlayer, APlayerThatAnswersLateForAMomentIsStillPlayingItsFragment) {
    winamp->Load(tone);
    winamp->Play();
    ASSERT_EQ(winamp->Status(), 1);
    Frozen frozen(*winamp);
    ASSERT_TRUE(frozen.held());
    int misread = 0;
    const qint64 longest = poll(*winamp, 1000, [&](PlayerState state, int position, int length) {
        misread +=
            state != PlayerState::Playing || length != 1000 || position < 0 || position > 1000;
    });
    EXPECT_EQ(misread, 0);
    EXPECT_LT(longest, 1000);
    frozen.release();
    EXPECT_EQ(winamp->State(), PlayerState::Playing);
    ASSERT_TRUE(waitUntil([&] { return winamp->State() == PlayerState::Stopped; }, 8000));
    EXPECT_EQ(winamp->Position(), 1000);
    winamp->Play(); // from the start again
    EXPECT_EQ(winamp->State(), PlayerState::Playing);
}

TEST_P(ExternalPlayer, APlayerSilentForSecondsAnswersLikeOneThatIsGoneWithoutHanging) {
    winamp->Load(tone);
    winamp->Play();
    ASSERT_EQ(winamp->Status(), 1);
    Frozen frozen(*winamp);
    ASSERT_TRUE(frozen.held());
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    bool gone = false;
    while (!gone && clock.elapsed() < 10000)
        longest =
            std::max(longest, poll(*winamp, 50, [&](PlayerState state, int position, int length) {
                         gone = state == PlayerState::Stopped && position == 0 && length == 1;
                     }));
    EXPECT_TRUE(gone);
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_LT(longest, 1000);
    // Commands to it do not hang either.
    QElapsedTimer commands;
    commands.start();
    winamp->Play();
    winamp->Seek(100);
    winamp->Load(tone);
    EXPECT_LT(commands.elapsed(), 1000);
    frozen.release();
    // Once it answers again it is used again.
    EXPECT_TRUE(waitUntil(
        [&] {
            winamp->Load(tone);
            return winamp->Length() == 1000;
        },
        5000));
}

INSTANTIATE_TEST_SUITE_P(Peers, ExternalPlayer,
                         ::testing::Values(PeerKind{"mpv", mpvPeer},
                                           PeerKind{"audacious", audaciousPeer}),
                         [](const auto& p) { return std::string(p.param.name); });

// Finding the player.

TWinamp::Timing quick() {
    TWinamp::Timing t;
    t.attempts = 5;
    return t;
}

struct RunningPeer {
    explicit RunningPeer(const QString& program) {
        waitForNoPlayers();
        process.start(program, {});
        process.waitForStarted();
        waitUntil([] { return !mediaPlayers().isEmpty(); }, 5000);
    }
    ~RunningPeer() {
        process.kill();
        process.waitForFinished();
        waitForNoPlayers();
    }
    QProcess process;
};

TEST(ExternalPlayerConnect, BadPathsWithNothingRunningConnectNothingAtOnce) {
    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/mpv");
    writeFile(plain, "#!/bin/sh\n"); // not executable
    for (const QString& path : {QStringLiteral("/nonexistent/mpv"), dir.path(), plain, QString()}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer clock;
        clock.start();
        TWinamp winamp(path, testBus(), testPrograms());
        EXPECT_EQ(winamp.WinampState(), -1);
        EXPECT_LT(clock.elapsed(), 500);
        EXPECT_EQ(winamp.Status(), 0);
        EXPECT_EQ(winamp.Length(), 1);
    }
}

TEST(ExternalPlayerConnect, AFailedLaunchStillFindsAPlayerOfThatNameAlreadyRunning) {
    RunningPeer running(mpvPeer()); // on the bus as org.mpris.MediaPlayer2.mpv
    ASSERT_EQ(mediaPlayers(), QStringList{QStringLiteral("org.mpris.MediaPlayer2.mpv")});
    {
        TWinamp winamp(QStringLiteral("/nonexistent/mpv"), testBus(), testPrograms());
        EXPECT_EQ(winamp.WinampState(), 0);
        EXPECT_EQ(winamp.BusName(), QStringLiteral("org.mpris.MediaPlayer2.mpv"));
        QTemporaryDir dir;
        const QString tone = dir.path() + QStringLiteral("/tone.mp3");
        writeFile(tone, readFile(toneMp3()));
        winamp.Load(tone);
        EXPECT_EQ(winamp.Length(), 1000);
    }
    // connected, so closed with the controller
    EXPECT_TRUE(running.process.waitForFinished(5000));
}

TEST(ExternalPlayerConnect, APlayerOfAnotherNameIsLeftAlone) {
    RunningPeer running(mpvPeer());
    TWinamp missing(QStringLiteral("/nonexistent/vlc"), testBus(), testPrograms());
    EXPECT_EQ(missing.WinampState(), -1);
    // a program that never takes a bus name: the poll gives up, the other player untouched
    TWinamp silent(QStringLiteral("/bin/true"), testBus(), testPrograms(), quick());
    EXPECT_EQ(silent.WinampState(), -1);
    EXPECT_EQ(running.process.state(), QProcess::Running);
}

TEST(ExternalPlayerConnect, APlayerThatCannotBeToldWhatToPlayIsNotConnected) {
    // Audacious takes files only through its command line, and that program is not there.
    RunningPeer running(audaciousPeer());
    ASSERT_EQ(mediaPlayers(), QStringList{QStringLiteral("org.mpris.MediaPlayer2.audacious")});
    TWinamp winamp(QStringLiteral("/nonexistent/audacious"), testBus(), testPrograms());
    EXPECT_EQ(winamp.WinampState(), -1);
}

TEST(ExternalPlayerConnect, AProgramThatNeverTakesABusNameIsGivenAboutTenSeconds) {
    waitForNoPlayers();
    QElapsedTimer clock;
    clock.start();
    TWinamp winamp(QStringLiteral("/bin/true"), testBus(), testPrograms());
    EXPECT_EQ(winamp.WinampState(), -1);
    EXPECT_GE(clock.elapsed(), 10000);
    EXPECT_LT(clock.elapsed(), 14000);
}

} // namespace

TEST_P(ExternalPlayer, AFragmentWhoseNameIsNotUtf8ReachesThePlayerAsItIs) {
    if (QString::fromLatin1(GetParam().name) != QLatin1String("mpv"))
        GTEST_SKIP() << "loads through its command line, which takes text";
    const QByteArray name = QFile::encodeName(dir.path()) + '/' + cp1251("часть.mp3");
    ASSERT_TRUE(QFile::copy(toneMp3(), dir.path() + "/raw.tmp"));
    ASSERT_EQ(::rename(QFile::encodeName(dir.path() + "/raw.tmp").constData(), name.constData()),
              0);
    winamp->Load(fromNative(name));
    EXPECT_NEAR(winamp->Length(), 1000, 120);
    winamp->Play();
    EXPECT_EQ(winamp->State(), PlayerState::Playing);
    EXPECT_EQ(peerReading(*winamp).file, fromNative(name));
}
