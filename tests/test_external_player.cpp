// The external player's commands against real media players, and how it finds one.
#include "external_peers.h"
#include "platform/busvalue.h"
#include "platform/nativepath.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"
#include "windows/playersettingsdialog.h"

#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <cstdio>

using namespace ortavina;
using namespace ortavina::test;

namespace {

const QString kLonger = QStringLiteral("/mp3/1 Вступление/a.mp3");

// The test's session bus, counting the properties read off the players.
class CountingBus final : public SessionBus {
public:
    int readings = 0;
    bool connected() const override { return testBus().connected(); }
    QStringList names() override { return testBus().names(); }
    QString owner(const QString& name) override { return testBus().owner(name); }
    std::optional<qint64> ownerPid(const QString& name) override {
        return testBus().ownerPid(name);
    }
    BusReply call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& args, int timeoutMs) override {
        const bool properties = interface == QLatin1String("org.freedesktop.DBus.Properties");
        readings += properties && method.startsWith(QLatin1String("Get"));
        BusReply reply = testBus().call(service, path, interface, method, args, timeoutMs);
        if (lagUs > 0 && properties && method == QLatin1String("GetAll") && reply.ok &&
            !reply.values.isEmpty()) {
            QVariantMap all = busMap(reply.values.front());
            const QString position = QStringLiteral("Position");
            if (all.contains(position)) {
                all[position] =
                    std::max<qlonglong>(busValue(all[position]).toLongLong() - lagUs, 0);
                reply.values.front() = all;
            }
        }
        return reply;
    }
    qint64 lagUs = 0; // the players' places are told this far behind where they are
    bool connectSignal(const QString& service, const QString& path, const QString& interface,
                       const QString& name, const QStringList& argumentMatch, QObject* receiver,
                       const char* slot) override {
        return testBus().connectSignal(service, path, interface, name, argumentMatch, receiver,
                                       slot);
    }
    void disconnectSignal(const QString& service, const QString& path, const QString& interface,
                          const QString& name, const QStringList& argumentMatch, QObject* receiver,
                          const char* slot) override {
        testBus().disconnectSignal(service, path, interface, name, argumentMatch, receiver, slot);
    }
};

// A command given to the player itself, as its own window or another program would give it.
void commandPeer(const QString& busName, const QString& method, const QVariantList& args = {}) {
    const BusReply r =
        testBus().call(busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("org.mpris.MediaPlayer2.Player"), method, args, 2000);
    EXPECT_TRUE(r.ok) << method.toStdString() << ": " << r.error.toStdString();
}

void seekPeer(const QString& busName, const PeerReading& now, qint64 us) {
    commandPeer(busName, QStringLiteral("SetPosition"),
                {QVariant::fromValue(QDBusObjectPath(now.trackId)), QVariant::fromValue(us)});
}

class ExternalPlayer : public ::testing::TestWithParam<PeerKind> {
protected:
    void SetUp() override {
        program = GetParam().program();
        waitForNoPlayers();
        winamp = std::make_unique<TWinamp>(program, bus, testPrograms());
        ASSERT_EQ(winamp->WinampState(), 0);
        tone = dir.path() + QStringLiteral("/tone.mp3");
        writeFile(tone, readFile(toneMp3()));
    }
    void TearDown() override {
        winamp.reset();
        EXPECT_TRUE(waitForNoPlayers()) << "the player was not closed";
    }
    // Sixteen seconds of tone, played past the start that the test sound server holds back (its
    // first two seconds): from then on it plays steadily.
    void playSteadily() {
        const QString sixteen = dir.path() + "/sixteen.mp3";
        writeFile(sixteen, readFile(toneMp3()).repeated(16));
        winamp->Load(sixteen);
        winamp->Play();
        ASSERT_EQ(winamp->Status(), 1);
        ASSERT_TRUE(waitUntil([&] { return winamp->Position() >= 3000; }, 10000));
    }

    QTemporaryDir dir;
    QString program;
    QString tone;
    CountingBus bus;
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

TEST_P(ExternalPlayer, APlayerThatDiesStandsStoppedWhereItWasLastKnownWithoutHanging) {
    winamp->Load(sampleBook() + kLonger);
    winamp->Play();
    ASSERT_TRUE(waitUntil([&] { return winamp->Position() >= 1000; }, 6000));
    const int before = winamp->Position();
    const auto pid = testBus().ownerPid(winamp->BusName());
    ASSERT_TRUE(pid);
    ::kill(static_cast<pid_t>(*pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return winamp->Gone(); }, 3000));
    const int kept = winamp->Position();
    EXPECT_GE(kept, before);
    EXPECT_LE(kept, 5000);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(winamp->State(), PlayerState::Stopped);
        EXPECT_EQ(winamp->Position(), kept);
        EXPECT_EQ(winamp->Length(), 5000);
        winamp->Play();
        winamp->Seek(100);
        winamp->SetVolume(100);
        winamp->Load(tone);
    }
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_P(ExternalPlayer, TheWindowsAreServedWhileThePlayerTakesAFragment) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    winamp->Load(sampleBook() + kLonger);
    const qint64 took = clock.elapsed();
    const int during = ticks;
    EXPECT_EQ(winamp->Length(), 5000);
    // A load that waits on the player lets the windows' timers run meanwhile.
    if (took >= 200) {
        EXPECT_GT(during, 0) << "no timer ran during a load of " << took << " ms";
    }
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
    explicit Frozen(TWinamp& winamp) : Frozen(testBus().ownerPid(winamp.BusName()).value_or(0)) {}
    explicit Frozen(qint64 pid) : pid_(pid) {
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

TEST_P(ExternalPlayer, APlayerSilentForSecondsIsNotAStoppedOneAndGoesOnWhenItWakes) {
    // Long enough that its end is far off while it is silent, however late a busy machine
    // lets the test freeze it.
    const QString fifteen = dir.path() + QStringLiteral("/fifteen.mp3");
    writeFile(fifteen, readFile(toneMp3()).repeated(15));
    winamp->Load(fifteen);
    const int full = winamp->Length();
    ASSERT_GE(full, 15000);
    winamp->Play();
    ASSERT_TRUE(waitUntil([&] { return winamp->Position() >= 500; }, 6000));
    Frozen frozen(*winamp);
    ASSERT_TRUE(frozen.held());
    QElapsedTimer clock;
    clock.start();
    int misread = 0;
    std::vector<int> late; // positions read once the silence has been noticed
    const qint64 longest = poll(*winamp, 6000, [&](PlayerState state, int position, int length) {
        misread +=
            state != PlayerState::Playing || length != full || position < 500 || position > full;
        // A player playing steadily is read every two seconds: by then it was found silent.
        if (clock.elapsed() > 3000)
            late.push_back(position);
    });
    EXPECT_EQ(misread, 0);
    EXPECT_LT(longest, 1000);
    // The place stands where it was heard last, not where a clock would have taken it.
    ASSERT_FALSE(late.empty());
    EXPECT_EQ(*std::min_element(late.begin(), late.end()),
              *std::max_element(late.begin(), late.end()));
    // A command to it does not hang either.
    QElapsedTimer command;
    command.start();
    winamp->Play();
    EXPECT_LT(command.elapsed(), 1000);
    frozen.release();
    // Awake, it plays on the same fragment (asked as the position timer would ask), and is
    // followed to its end.
    PeerReading awake;
    EXPECT_TRUE(waitUntil(
        [&] {
            EXPECT_NE(winamp->State(), PlayerState::Stopped);
            awake = peerReading(*winamp);
            return awake.status == QStringLiteral("Playing") && awake.file == fifteen;
        },
        15000));
    ASSERT_TRUE(waitUntil([&] { return winamp->State() == PlayerState::Stopped; }, 30000));
    EXPECT_EQ(winamp->Position(), full);
}

TEST_P(ExternalPlayer, AWokenPlayerThatTellsAnOldPlaceWhileItsSoundGoesOnIsNotSentBack) {
    const QString thirty = dir.path() + QStringLiteral("/thirty.mp3");
    writeFile(thirty, readFile(toneMp3()).repeated(30));
    winamp->Load(thirty);
    winamp->Play();
    ASSERT_EQ(winamp->Status(), 1);
    ASSERT_TRUE(waitUntil([&] { return winamp->Position() >= 2000; }, 10000));
    MprisPeer watched(testBus(), testBus().owner(winamp->BusName()), 1000);
    QList<qint64> jumps;
    QObject::connect(&watched, &MprisPeer::seeked, [&](qint64 us) { jumps.append(us); });
    {
        // Ten seconds held still: mpv then fills its sound server's buffer with what it missed
        // and tells the place it froze at until that has played out.
        Frozen frozen(*winamp);
        ASSERT_TRUE(frozen.held());
        poll(*winamp, 10000, [](PlayerState, int, int) {});
    }
    // Followed as the position timer follows it, until it has told a place well past the one
    // it froze at: never sent anywhere, and the place shown never runs back by more than the
    // uneven steps a player tells its place in while it catches up (audacious: most of a second;
    // sent back to the old place, some seconds).
    const int woke = winamp->Position();
    int shown = woke;
    int ranBack = 0;
    waitUntil(
        [&] {
            const int now = winamp->Position();
            ranBack = std::max(ranBack, shown - now);
            shown = now;
            return peerReading(*winamp).positionUs / 1000 >= woke + 14000;
        },
        25000);
    EXPECT_TRUE(jumps.isEmpty()) << "sent to " << jumps.first() / 1000 << " ms after waking at "
                                 << woke;
    EXPECT_LE(ranBack, 1500);
    EXPECT_EQ(winamp->State(), PlayerState::Playing);
    EXPECT_NEAR(winamp->Position(), peerReading(*winamp).positionUs / 1000, 1000);
}

TEST_P(ExternalPlayer, APauseAndAJumpMadeOnThePlayerItselfAreToldAndMirrored) {
    int told = 0;
    ASSERT_TRUE(winamp->SetChangeListener([&] { ++told; }));
    winamp->Load(sampleBook() + kLonger);
    winamp->Play();
    ASSERT_EQ(winamp->Status(), 1);
    ASSERT_TRUE(waitUntil([&] { return winamp->Position() >= 300; }, 6000));
    const QString name = winamp->BusName();

    // Nobody asks meanwhile: the player's announcement alone tells that something changed.
    told = 0;
    commandPeer(name, QStringLiteral("Pause"));
    ASSERT_TRUE(waitUntil([&] { return told > 0; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return winamp->State() == PlayerState::Paused; }, 5000));
    told = 0;
    commandPeer(name, QStringLiteral("Play"));
    ASSERT_TRUE(waitUntil([&] { return told > 0; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return winamp->State() == PlayerState::Playing; }, 5000));

    // Back to the start from well into the fragment: no clock goes backwards by itself.
    ASSERT_TRUE(waitUntil([&] { return winamp->Position() >= 2500; }, 8000));
    told = 0;
    seekPeer(name, peerReading(*winamp), 200000);
    ASSERT_TRUE(waitUntil([&] { return told > 0; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return winamp->Position() < 1500; }, 5000)) << winamp->Position();

    // Played out from there, it is seen at its end.
    ASSERT_TRUE(waitUntil([&] { return winamp->State() == PlayerState::Stopped; }, 15000));
    EXPECT_EQ(winamp->Position(), 5000);
}

TEST_P(ExternalPlayer, APausedOrStoppedPlayerIsNotAskedAndAPlayingOneSeldom) {
    ASSERT_NO_FATAL_FAILURE(playSteadily());
    // Asked for its state, place and length as often as a polling timer would ask.
    auto readingsWhileAsked = [&](int ms) {
        bus.readings = 0;
        poll(*winamp, ms, [](PlayerState, int, int) {});
        return bus.readings;
    };
    // The clock answers between readings: one every two seconds while the peer agrees with it,
    // one every quarter second at most when a busy machine makes it disagree, and one on each
    // announcement; never one each time it is asked (hundreds in these four seconds).
    EXPECT_LE(readingsWhileAsked(4000), 30);
    winamp->Pause();
    ASSERT_EQ(winamp->State(), PlayerState::Paused);
    readingsWhileAsked(500); // what the pause itself announced
    EXPECT_EQ(readingsWhileAsked(2500), 0);
    winamp->Stop();
    ASSERT_EQ(winamp->State(), PlayerState::Stopped);
    readingsWhileAsked(500);
    EXPECT_EQ(readingsWhileAsked(2500), 0);
}

TEST_P(ExternalPlayer, APlayerToldALittleBehindTheClockIsStillReadSeldom) {
    ASSERT_NO_FATAL_FAILURE(playSteadily());
    // From now on the player tells where it is a fifth of a second late, as one does that tells
    // where its sound is heard: the clock, which does not step back for so little, stays ahead of
    // it for good, but the player keeps the pace, and that bears the clock out.
    bus.lagUs = 200000;
    bus.readings = 0;
    poll(*winamp, 6000, [](PlayerState, int, int) {});
    // Some six readings (a few soon after the change, then one every two seconds), where a clock
    // never borne out would read one every quarter second (twenty-four).
    EXPECT_LE(bus.readings, 14);
    EXPECT_EQ(winamp->State(), PlayerState::Playing);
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

TEST(ExternalPlayerConnect, AFailedLaunchDrivesNoPlayerAlreadyRunning) {
    RunningPeer running(mpvPeer()); // on the bus as org.mpris.MediaPlayer2.mpv
    ASSERT_EQ(mediaPlayers(), QStringList{QStringLiteral("org.mpris.MediaPlayer2.mpv")});
    {
        TWinamp winamp(QStringLiteral("/nonexistent/mpv"), testBus(), testPrograms());
        EXPECT_EQ(winamp.WinampState(), -1);
    }
    EXPECT_EQ(running.process.state(), QProcess::Running);
}

// The listener's own player, of the same name as the one chosen: the program starts its own copy
// and drives that one only, and closes only that one.
TEST(ExternalPlayerConnect, APlayerOfTheSameNameAlreadyRunningIsNeitherTakenOverNorClosed) {
    const struct {
        const char* name;
        QString (*program)();
        bool ownCopy; // the program starts a copy of its own (Audacious hands over and leaves)
    } cases[] = {{"mpv", mpvPeer, true}, {"audacious", audaciousPeer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPeer running(c.program());
        const QStringList listeners = mediaPlayers();
        ASSERT_EQ(listeners.size(), 1);
        QTemporaryDir dir;
        const QString sameName = dir.path() + '/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(QFile::link(c.program(), sameName));
        const QString tone = dir.path() + QStringLiteral("/tone.mp3");
        writeFile(tone, readFile(toneMp3()));
        {
            TWinamp winamp(sameName, testBus(), testPrograms());
            EXPECT_EQ(winamp.WinampState(), c.ownCopy ? 0 : -1);
            EXPECT_FALSE(listeners.contains(winamp.BusName()));
            if (winamp.WinampState() == 0) {
                winamp.Load(tone);
                winamp.Play();
                EXPECT_EQ(peerReading(winamp).file, tone);
            }
            MprisPeer theirs(testBus(), testBus().owner(listeners.front()), 1000);
            EXPECT_NE(theirs.read().file, tone);
        }
        // The copy it started is gone with it, and nothing else.
        EXPECT_TRUE(waitUntil([&] { return mediaPlayers() == listeners; }, 8000))
            << mediaPlayers().join(' ').toStdString();
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(mediaPlayers(), listeners);
        EXPECT_EQ(running.process.state(), QProcess::Running);
    }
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
    QTemporaryDir dir;
    const QString stays = dir.path() + QStringLiteral("/stays");
    writeFile(stays, "#!/bin/sh\nexec sleep 60\n");
    QFile::setPermissions(stays, QFile::ReadOwner | QFile::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    TWinamp winamp(stays, testBus(), testPrograms());
    EXPECT_EQ(winamp.WinampState(), -1);
    EXPECT_GE(clock.elapsed(), 10000);
    EXPECT_LT(clock.elapsed(), 14000);
}

TEST(ExternalPlayerConnect, OnlyMpvIsToldToWaitForFiles) {
    QTemporaryDir dir;
    const QString linked = dir.path() + QStringLiteral("/player");
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/mpv"), linked));
    const struct {
        QString path;
        QStringList arguments;
    } cases[] = {
        {"/usr/bin/mpv", {"--idle=yes"}},
        {"/opt/mpv/bin/mpv", {"--idle=yes"}},
        {linked, {"--idle=yes"}}, // a link to it
        {"/usr/bin/audacious", {}},
        {"/usr/bin/mpv.sh", {}},
        {"/usr/bin/smpv", {}},
        {"/home/mpv/player", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchArguments(c.path), c.arguments) << c.path.toStdString();
}

// The settings dialog's trial over the real player the listener names.
struct RealTrial {
    RealTrial() {
        book.write(QStringLiteral("test"), readFile(toneMp3()).repeated(30));
        services = std::make_unique<PlayerSettingsServices>(PlayerSettingsServices{
            dialogs, [] { return QString(); }, &testPrograms(),
            [](const QString& path) -> std::unique_ptr<PlaybackBackend> {
                waitForNoPlayers();
                auto winamp = std::make_unique<TWinamp>(path, testBus(), testPrograms());
                if (winamp->WinampState() != 0)
                    return nullptr;
                return winamp;
            }});
    }
    TempBook book;
    ScriptedDialogs dialogs;
    std::unique_ptr<PlayerSettingsServices> services;
};

TEST(ExternalPlayerConnect, PlainMpvPassesTheTrialAndPlaysItsSound) {
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    ASSERT_FALSE(mpv.isEmpty());
    RealTrial t;
    QString path = mpv;
    TTools tools(nullptr, path, *t.services);
    tools.SetItemIndex(0);
    PeerReading heard;
    t.dialogs.answer(MbResult::Ok); // the trial is coming
    t.dialogs.answer(MbResult::Yes, [&] {
        const QStringList players = mediaPlayers();
        ASSERT_EQ(players.size(), 1);
        MprisPeer peer(testBus(), testBus().owner(players.front()), 1000);
        waitUntil(
            [&] {
                heard = peer.read();
                return heard.status == QStringLiteral("Playing");
            },
            5000);
    });
    tools.BitBtn1Click();
    EXPECT_EQ(tools.result(), QDialog::Accepted);
    EXPECT_EQ(heard.status, QStringLiteral("Playing"));
    EXPECT_EQ(heard.file, t.book.path(QStringLiteral("test")));
    EXPECT_TRUE(waitForNoPlayers()) << "the trial's player was not closed";
}

TEST(ExternalPlayerConnect, AProgramThatEndsBeforeAnsweringFailsTheTrialAtOnce) {
    QTemporaryDir dir;
    const QString chatty = dir.path() + QStringLiteral("/mpv"); // ends like mpv given nothing
    writeFile(chatty, "#!/bin/sh\necho 'no file given' >&2\nexit 1\n");
    QFile::setPermissions(chatty, QFile::ReadOwner | QFile::ExeOwner);
    for (const QString& program :
         {QStringLiteral("/bin/true"), QStringLiteral("/bin/false"), chatty}) {
        SCOPED_TRACE(program.toStdString());
        RealTrial t;
        QString path = program;
        TTools tools(nullptr, path, *t.services);
        tools.SetItemIndex(0);
        QElapsedTimer clock;
        clock.start();
        tools.BitBtn1Click();
        // Where waiting for the bus name takes ten seconds.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_NE(tools.result(), QDialog::Accepted);
        ASSERT_EQ(t.dialogs.messages.size(), 2u);
        EXPECT_EQ(t.dialogs.messages.back().text,
                  QStringLiteral("Связь с Winamp установить не удалось, попробуйте использовать "
                                 "Windows Media Player"));
    }
}

} // namespace

TEST_P(ExternalPlayer, AFragmentWhoseNameIsNotUtf8ReachesThePlayerAsItIs) {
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

namespace {

// A book of three five-second fragments played by the real player the listener chose; the
// first one may be given instead.
struct PeerBook {
    explicit PeerBook(const QString& program, const QByteArray& first = {})
        : f({}, [](const QString& path) -> std::unique_ptr<PlaybackBackend> {
              waitForNoPlayers();
              auto winamp = std::make_unique<TWinamp>(path, testBus(), testPrograms());
              if (winamp->WinampState() != 0)
                  return nullptr;
              return winamp;
          }) {
        book.startIni({"peer", "Внешний", "start.htm", "mp3"});
        book.pages();
        for (const char* name : {"mp3/1.mp3", "mp3/2.mp3", "mp3/3.mp3"})
            book.write(QString::fromLatin1(name), readFile(sampleBook() + kLonger));
        if (!first.isEmpty())
            book.write(QStringLiteral("mp3/1.mp3"), first);
        // The first start asks which player: this one (its trial run heard).
        f.dialogs.onExec = [program](QDialog& dialog) {
            auto& tools = static_cast<TTools&>(dialog);
            tools.SetItemIndex(0);
            tools.SetPathText(program);
            tools.accept();
            return tools.result();
        };
        f.session().FormCreate();
    }
    TWinamp& peer() { return static_cast<TWinamp&>(f.backend()); }
    QString fragment(int index) { return f.playback().FragmentFiles().at(index); }
    TempBook book;
    FormFixture f;
};

class ExternalBook : public ::testing::TestWithParam<PeerKind> {};

} // namespace

TEST_P(ExternalBook, AFrozenPlayerKeepsItsFragmentAndGoesOnWhenItWakes) {
    // Long enough that, woken, it still plays its first fragment when the test reads it,
    // however slowly a busy machine lets the test catch up.
    PeerBook b(GetParam().program(), readFile(toneMp3()).repeated(15));
    ASSERT_EQ(b.f.playback().PlayerMode(), 1);
    ASSERT_TRUE(waitUntil([&] { return b.f.backend().Position() >= 500; }, 8000));
    {
        Frozen frozen(b.peer());
        ASSERT_TRUE(frozen.held());
        // Six seconds without an answer, the position timer asking all the while.
        waitUntil([&] { return b.f.playback().CurrentFragment() != 0; }, 6000);
        EXPECT_EQ(b.f.playback().CurrentFragment(), 0);
        EXPECT_EQ(b.f.backend().State(), PlayerState::Playing);
    }
    // Awake, it plays the fragment the window shows, and a bookmark marks the place it plays.
    // (A player that wakes may answer slowly for a while.)
    PeerReading awake;
    EXPECT_TRUE(waitUntil(
        [&] {
            awake = peerReading(b.peer());
            return awake.status == QStringLiteral("Playing") && awake.file == b.fragment(0) &&
                   std::abs(b.f.backend().Position() - awake.positionUs / 1000) < 500;
        },
        15000))
        << awake.status.toStdString() << " " << awake.file.toStdString() << " at "
        << awake.positionUs / 1000 << " ms, shown at " << b.f.backend().Position();
    b.f.commands().N8Click();
    const int heard = static_cast<int>(awake.positionUs / 1000);
    ASSERT_GE(b.f.zakl()->Count(), 1);
    const QString place = TZakl::PositionText(b.f.zakl()->Item(0));
    EXPECT_EQ(place.section(',', 0, 0), QStringLiteral("0"));
    EXPECT_NEAR(place.section(',', 1).toInt(), heard, 1000) << place.toStdString();
    // Seen to its end, the book moves on as it should. mpv may have let the fragment go while it
    // could not keep up, without a word: that is seen when it was due to end, and it plays again
    // from where it was last heard, up to twice the fragment's length.
    ASSERT_TRUE(waitUntil([&] { return b.f.playback().CurrentFragment() == 1; }, 60000))
        << "at " << b.f.backend().Position() << " of " << b.f.backend().Length() << " state "
        << int(b.f.backend().State()) << " peer " << peerReading(b.peer()).status.toStdString()
        << " " << peerReading(b.peer()).file.toStdString() << " "
        << peerReading(b.peer()).positionUs;
    EXPECT_TRUE(waitUntil([&] { return peerReading(b.peer()).file == b.fragment(1); }, 5000));
    EXPECT_TRUE(b.f.dialogs.messages.empty());
}

TEST_P(ExternalBook, APlayerThatStandsStillSayingItPlaysIsSetGoingAgain) {
    PeerBook b(GetParam().program(), readFile(toneMp3()).repeated(4));
    ASSERT_TRUE(waitUntil([&] { return b.f.backend().Position() >= 500; }, 8000));
    MprisPeer watched(testBus(), testBus().owner(b.peer().BusName()), 1000);
    QList<qint64> jumps;
    QObject::connect(&watched, &MprisPeer::seeked, [&](qint64 us) { jumps.append(us); });
    PeerReading stood;
    {
        // With the sound server frozen the player's sound stands still while it says it plays,
        // as mpv's does when it waits for sound that ran dry. It is found standing once the
        // clock has carried the fragment to its end, and sent where it stands: a jump that
        // waits, as the player does, for the sound server.
        bool ok = false;
        const qint64 server = readFile(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid")
                                  .trimmed()
                                  .toLongLong(&ok);
        ASSERT_TRUE(ok);
        Frozen frozen(server);
        ASSERT_TRUE(frozen.held());
        // Its place stands once two readings agree: a player that stops answering before that
        // (a reading lost on a busy machine, or the player waiting for the server) may still
        // have moved on while its sound went out.
        bool standing = false;
        waitUntil(
            [&] {
                const PeerReading r = peerReading(b.peer());
                if (r.ok) {
                    standing = stood.ok && r.positionUs == stood.positionUs;
                    stood = r;
                }
                return !jumps.isEmpty() || (!r.ok && standing);
            },
            20000);
    }
    EXPECT_EQ(stood.status, QStringLiteral("Playing"));
    // Once the sound server is back, the jump is made, and the fragment plays to its end.
    ASSERT_TRUE(waitUntil([&] { return !jumps.isEmpty(); }, 10000)) << "never set going";
    // Sent to where it stood: nothing is skipped, nothing heard again (audacious tells the place
    // it jumped to with its output's half second on top).
    EXPECT_NEAR(jumps.first() / 1000, stood.positionUs / 1000, 600);
    EXPECT_EQ(b.f.playback().CurrentFragment(), 0);
    EXPECT_TRUE(waitUntil([&] { return b.f.playback().CurrentFragment() == 1; }, 30000))
        << "at " << b.f.backend().Position() << " of " << b.f.backend().Length();
    EXPECT_TRUE(b.f.dialogs.messages.empty());
}

TEST_P(ExternalBook, APlayerKilledOrClosedKeepsThePlaceMarksItAndSaysSoOnce) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "closed by the listener");
        // Long enough that the fragment is still playing when the player goes, however slowly
        // a busy machine passes on the command.
        PeerBook b(GetParam().program(), readFile(toneMp3()).repeated(15));
        ASSERT_EQ(b.f.playback().PlayerMode(), 1);
        ASSERT_TRUE(waitUntil([&] { return b.f.backend().Position() >= 1500; }, 8000));
        const int before = b.f.backend().Position();
        const QString name = b.peer().BusName();
        if (killed) {
            const auto pid = testBus().ownerPid(name);
            ASSERT_TRUE(pid);
            ::kill(static_cast<pid_t>(*pid), SIGKILL);
        } else {
            testBus().call(name, QStringLiteral("/org/mpris/MediaPlayer2"),
                           QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"), {},
                           1000);
        }
        ASSERT_TRUE(waitUntil([&] { return !b.f.dialogs.messages.empty(); }, 5000));
        // Noticed by the name leaving the bus; then nothing is left to look at.
        EXPECT_TRUE(b.peer().Gone());
        ASSERT_TRUE(waitUntil([&] { return !b.f.playback().Timer1->isActive(); }, 5000));
        ASSERT_EQ(b.f.dialogs.messages.size(), 1u);
        EXPECT_EQ(b.f.dialogs.messages[0].text, texts::WinampLost);
        EXPECT_EQ(b.f.dialogs.messages[0].caption, texts::SettingsCaption);
        EXPECT_EQ(b.f.playback().CurrentFragment(), 0);
        EXPECT_EQ(b.f.playback().PlayRequested(), 0);
        ASSERT_EQ(b.f.zakl()->Count(), 1);
        const QString place = TZakl::PositionText(b.f.zakl()->Item(0));
        EXPECT_EQ(place.section(',', 0, 0), QStringLiteral("0"));
        EXPECT_GE(place.section(',', 1).toInt(), before);
        EXPECT_LE(place.section(',', 1).toInt(), before + 5000);
        EXPECT_TRUE(readFile(b.f.settingsFile()).contains(("\n" + place + "\n").toUtf8()));
    }
}

TEST_P(ExternalBook, APauseAndAJumpInThePlayersOwnWindowShowAndTheBookGoesOn) {
    PeerBook b(GetParam().program());
    ASSERT_EQ(b.f.playback().PlayerMode(), 1);
    b.f.form().show();
    QList<PlayerState> noticed;
    QObject::connect(&b.f.playback(), &Playback::stateChanged,
                     [&](PlayerState state) { noticed.append(state); });
    QLineEdit* time = b.f.ui().Time;
    ASSERT_TRUE(waitUntil([&] { return time->text() >= QStringLiteral("00:02"); }, 10000));
    const QString name = b.peer().BusName();

    // A jump back to the start shows on the window; the time never runs backwards by itself.
    seekPeer(name, peerReading(b.peer()), 100000);
    EXPECT_TRUE(waitUntil([&] { return time->text() == QStringLiteral("00:00"); }, 5000))
        << time->text().toStdString();

    // A pause shows, and the position timer sleeps while nothing plays.
    commandPeer(name, QStringLiteral("Pause"));
    ASSERT_TRUE(waitUntil(
        [&] { return !noticed.isEmpty() && noticed.back() == PlayerState::Paused; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !b.f.playback().Timer1->isActive(); }, 5000));
    EXPECT_EQ(b.f.playback().CurrentFragment(), 0);

    // Played on from there, the fragment's end moves the book on to the next one.
    commandPeer(name, QStringLiteral("Play"));
    ASSERT_TRUE(waitUntil(
        [&] { return !noticed.isEmpty() && noticed.back() == PlayerState::Playing; }, 5000));
    EXPECT_TRUE(b.f.playback().Timer1->isActive());
    ASSERT_TRUE(waitUntil([&] { return b.f.playback().CurrentFragment() == 1; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return peerReading(b.peer()).file == b.fragment(1); }, 5000));
    EXPECT_TRUE(b.f.dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Peers, ExternalBook,
                         ::testing::Values(PeerKind{"mpv", mpvPeer},
                                           PeerKind{"audacious", audaciousPeer}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(ExternalBook, AfterThePlayerIsLostPlayStartsItAgainFromThePlaceKept) {
    PeerBook b(GetParam().program(), readFile(toneMp3()).repeated(15));
    ASSERT_EQ(b.f.playback().PlayerMode(), 1);
    ASSERT_TRUE(waitUntil([&] { return b.f.backend().Position() >= 1500; }, 8000));
    const auto pid = testBus().ownerPid(b.peer().BusName());
    ASSERT_TRUE(pid);
    ::kill(static_cast<pid_t>(*pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !b.f.dialogs.messages.empty(); }, 5000));
    ASSERT_TRUE(waitForNoPlayers());
    ASSERT_EQ(b.f.zakl()->Count(), 1);
    const int kept = TZakl::PositionText(b.f.zakl()->Item(0)).section(',', 1).toInt();

    b.f.ui().ToolButton1->click();
    // The player chosen is there again, playing the fragment that was lost from where it was.
    PeerReading r;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (mediaPlayers().isEmpty())
                return false;
            r = peerReading(b.peer());
            return r.status == QStringLiteral("Playing");
        },
        15000));
    EXPECT_EQ(r.file, b.fragment(0));
    EXPECT_GE(r.positionUs / 1000, kept - 500);
    EXPECT_LE(r.positionUs / 1000, kept + 4000);
    EXPECT_EQ(b.f.playback().PlayerMode(), 1);
    EXPECT_EQ(b.f.playback().CurrentFragment(), 0);
    EXPECT_EQ(b.f.playback().PlayRequested(), 1); // the book goes on after it
    // Nothing more said, nothing more marked.
    EXPECT_EQ(b.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(b.f.zakl()->Count(), 1);
}
