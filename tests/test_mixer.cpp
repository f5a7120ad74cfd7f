// The mixer against a real PulseAudio server: the null sink of the headless test set-up, and
// private servers that a test starts, freezes and kills.
#include "platform/pulsemixer.h"
#include "player/volumescale.h"

#include "support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Every reading made on word of a change, and whether each came on the Qt thread.
struct Follower {
    // The connection names no receiver object, so the lambda runs directly in whichever thread
    // emits the signal. That is what makes the thread check below meaningful.
    explicit Follower(Mixer& mixer) {
        QObject::connect(&mixer, &Mixer::MixerChanged, [this, &mixer] {
            ++notices;
            onQtThread = onQtThread && QThread::currentThread() == qApp->thread();
            if (const std::optional<int> v = mixer.GetMixerVolume())
                last = *v;
        });
    }
    int notices = 0;
    // Once false it stays false, so a single notice from another thread is enough to fail a test.
    bool onQtThread = true;
    // -1 lies outside the mixer's range of 0 to 65535, so it stands for "nothing read yet". A
    // failed reading leaves the earlier value in place.
    int last = -1;
};

class MixerTest : public ::testing::Test {
protected:
    // The server outlives the single test and keeps its volume, so the default sink is put back to
    // 100% before the mixer connects. A failed ASSERT here makes googletest skip the test body, so
    // the bodies can rely on a connected mixer.
    void SetUp() override {
        ASSERT_EQ(pactl({QStringLiteral("info")}).exitCode, 0)
            << "needs a PulseAudio server with a null sink (run under the headless set-up)";
        ASSERT_EQ(pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                         QStringLiteral("100%")})
                      .exitCode,
                  0);
        mixer = std::make_unique<PulseMixer>();
        ASSERT_TRUE(mixer->Connected());
    }
    std::unique_ptr<PulseMixer> mixer;
};

// What a mixer value written reads back as.
int readBack(int v) {
    // Goes through both conversions, so an expected value includes the same rounding as a real
    // write followed by a read.
    return pulsevolume::PulseToMixer(pulsevolume::MixerToPulse(v));
}

// The percentages pactl shows for the default sink's channels.
QStringList desktopPercentages() {
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    QStringList shown;
    const QString line =
        pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}).out;
    // The channel volumes are on the first line of pactl's answer; the lines after it are cut off
    // so that nothing else is matched. Two channels at full volume give "100", "100".
    for (auto it = percent.globalMatch(line.section('\n', 0, 0)); it.hasNext();)
        shown.append(it.next().captured(1));
    return shown;
}

} // namespace

TEST_F(MixerTest, WritesEveryChannelAlikeAndReadsBack) {
    // Covers both ends of the range and their neighbours, and the two values on either side of the
    // middle.
    for (int v : {0, 1, 655, 26214, 32767, 32768, 55704, 64879, 65534, 65535}) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(mixer->SetMixerVolume(v));
        const std::vector<int> channels = sinkVolumes();
        // With a single channel, "every channel alike" would prove nothing.
        ASSERT_GE(channels.size(), 2u);
        for (int c : channels)
            EXPECT_EQ(c, static_cast<int>(pulsevolume::MixerToPulse(v)));
        // Compares an optional with an int: an empty optional equals no number, so a failed read
        // fails here too.
        EXPECT_EQ(mixer->GetMixerVolume(), readBack(v));
    }
}

TEST_F(MixerTest, TheSliderAndTheDesktopAgreeOnEveryWholePercentage) {
    for (const int p : {1, 29, 30, 69, 70, 85, 98, 99}) {
        SCOPED_TRACE(p);
        const QString percent = QString::number(p);
        // The slider's p shows as p % on the desktop.
        ASSERT_TRUE(mixer->SetMixerVolume(volumescale::SliderToRequest(p)));
        // Expects exactly two channels, and the same whole percentage on both after pactl's own
        // rounding.
        EXPECT_EQ(desktopPercentages(), (QStringList{percent, percent}));
        // The desktop's p % shows as p, also read afresh as at a start.
        ASSERT_EQ(pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                         percent + '%'})
                      .exitCode,
                  0);
        // A new mixer has seen none of the earlier writes, so its value has to come from the
        // server.
        PulseMixer fresh;
        ASSERT_TRUE(fresh.GetMixerVolume());
        EXPECT_EQ(volumescale::MixerToSlider(*fresh.GetMixerVolume()), p);
    }
}

TEST_F(MixerTest, ThreeStepsDownFromFullLeaveTheSinkAt85Percent) {
    int slider = volumescale::MixerToSlider(*mixer->GetMixerVolume());
    ASSERT_EQ(slider, 100);
    for (int i = 0; i < 3; ++i) {
        // Each step starts from the slider value and not from a reading of the sink, so rounding
        // in the mixer cannot build up: three steps take 100 down to 85.
        slider = volumescale::VolumeDown(slider);
        ASSERT_TRUE(mixer->SetMixerVolume(volumescale::SliderToRequest(slider)));
    }
    // PulseAudio counts 65536 as 100%, so 55704 is just under 85%. The tolerance of 1 allows for
    // rounding in the conversions.
    for (int c : sinkVolumes())
        EXPECT_NEAR(c, 55704, 1);
}

TEST_F(MixerTest, AnOutsideChangeIsAnnouncedOnTheQtThreadAndOnlyRead) {
    // Connected before the volume is changed, so that the notice cannot be missed.
    Follower follower(*mixer);
    ASSERT_EQ(pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                     QStringLiteral("40%")})
                  .exitCode,
              0);
    // Taken from the server in its own units, so the checks do not depend on how pactl rounds 40%.
    const int outside = sinkVolumes().front();
    ASSERT_TRUE(
        waitUntil([&] { return follower.last == pulsevolume::PulseToMixer(outside); }, 500));
    EXPECT_TRUE(follower.onQtThread);
    EXPECT_EQ(volumescale::MixerToSlider(follower.last), 40);
    // Reading wrote nothing: the sink stays exactly where the other program put it.
    QCoreApplication::processEvents();
    // If following a change led to a write, the value converted to the mixer's scale and back
    // could shift the other program's setting.
    for (int c : sinkVolumes())
        EXPECT_EQ(c, outside);
}

TEST_F(MixerTest, ChannelsSetApartReadAsTheLoudest) {
    Follower follower(*mixer);
    ASSERT_EQ(pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                     QStringLiteral("30%"), QStringLiteral("70%")})
                  .exitCode,
              0);
    const std::vector<int> apart = sinkVolumes();
    ASSERT_EQ(apart.size(), 2u);
    // Makes sure the channels really differ, and that the louder one is the second; a mixer that
    // reads just the first channel would then be caught.
    ASSERT_LT(apart[0], apart[1]);
    EXPECT_TRUE(
        waitUntil([&] { return follower.last == pulsevolume::PulseToMixer(apart[1]); }, 500));
    EXPECT_EQ(mixer->GetMixerVolume(), pulsevolume::PulseToMixer(apart[1]));
    // A write sets both channels to one value, so a balance set elsewhere is lost with it.
    ASSERT_TRUE(mixer->SetMixerVolume(32767));
    const int set = static_cast<int>(pulsevolume::MixerToPulse(32767));
    EXPECT_EQ(sinkVolumes(), (std::vector<int>{set, set}));
}

TEST_F(MixerTest, FollowsTheDefaultSinkWhenItChanges) {
    const QString first = pactl({QStringLiteral("get-default-sink")}).out;
    // On success pactl prints the index of the new module, which is needed later to unload exactly
    // this one.
    const Pactl loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                QStringLiteral("sink_name=ortavina_second")});
    ASSERT_EQ(loaded.exitCode, 0);
    // The destructor also runs when an ASSERT leaves the test early. It moves the default back to
    // the first sink before it unloads the module behind the second.
    struct Restore {
        QString first, module;
        ~Restore() {
            pactl({QStringLiteral("set-default-sink"), first});
            pactl({QStringLiteral("unload-module"), module});
        }
    } restore{first, loaded.out};

    Follower follower(*mixer);
    ASSERT_EQ(pactl({QStringLiteral("set-sink-volume"), QStringLiteral("ortavina_second"),
                     QStringLiteral("25%")})
                  .exitCode,
              0);
    // That change is announced too, and still reads the first sink.
    ASSERT_TRUE(waitUntil([&] { return follower.last == 65535; }, 500));
    follower.last = -1;
    ASSERT_EQ(
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("ortavina_second")}).exitCode, 0);
    const int second = pulsevolume::PulseToMixer(sinkVolumes(QStringLiteral("ortavina_second"))[0]);
    EXPECT_TRUE(waitUntil([&] { return follower.last == second; }, 500));
    EXPECT_EQ(mixer->GetMixerVolume(), second);

    // 13107 is a fifth of 65535, well away from the 25% already set, so the check shows that the
    // write reached the second sink.
    ASSERT_TRUE(mixer->SetMixerVolume(13107));
    EXPECT_EQ(sinkVolumes(QStringLiteral("ortavina_second")).front(),
              static_cast<int>(pulsevolume::MixerToPulse(13107)));
    EXPECT_EQ(sinkVolumes(first).front(), 65536); // the former default is left alone
}

TEST_F(MixerTest, WithoutAnySinkEveryCallFailsAtOnce) {
    // Given a name instead of an index, pactl unloads all modules of that name.
    ASSERT_EQ(pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}).exitCode,
              0);
    struct Restore {
        ~Restore() { pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink")}); }
    } restore;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(mixer->GetMixerVolume(), std::nullopt);
    EXPECT_FALSE(mixer->SetMixerVolume(30000));
    // A silent server costs a call about a second, as the frozen-server test below shows. Staying
    // under 500 ms means the lack of a sink is recognised and not waited out.
    EXPECT_LT(clock.elapsed(), 500);
    // Connected speaks of the server and not of a sink, so it stays true here.
    EXPECT_TRUE(mixer->Connected());

    // A sink that turns up is found by the next call.
    Follower follower(*mixer);
    ASSERT_EQ(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink")}).exitCode,
              0);
    EXPECT_TRUE(waitUntil([&] { return follower.last >= 0; }, 1000));
    EXPECT_TRUE(mixer->SetMixerVolume(30000));
    EXPECT_EQ(mixer->GetMixerVolume(), readBack(30000));
}

namespace {

struct NoServerCase {
    const char* name;
    // Left empty, it leaves the variable as the test run has it.
    QByteArray environment; // PULSE_SERVER while the mixer connects
    QByteArray server;      // the address given to the mixer
};

} // namespace

TEST(MixerWithoutServer, FailsQuicklyAndNeverHangs) {
    const NoServerCase cases[] = {
        {"PULSE_SERVER naming a socket that is not there", "unix:/nonexistent/pulse/native", {}},
        {"a socket that is not there", {}, "unix:/nonexistent/pulse/native"},
        {"a TCP port nobody listens on", {}, "tcp:127.0.0.1:1"},
        {"an address that is no address", {}, "\x01not an address"},
    };
    // A null result means the variable was not set, which is different from set but empty. The two
    // need different calls to restore them.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    for (const NoServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.environment.isEmpty())
            qputenv("PULSE_SERVER", c.environment);
        QElapsedTimer clock;
        clock.start();
        PulseMixer noServer(c.server);
        // Restored as soon as the constructor is done, so that later cases and tests find their
        // server again.
        if (saved.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
        EXPECT_LT(clock.elapsed(), 3000);
        int notices = 0;
        QObject::connect(&noServer, &Mixer::MixerChanged, [&] { ++notices; });
        EXPECT_FALSE(noServer.Connected());
        clock.restart();
        EXPECT_EQ(noServer.GetMixerVolume(), std::nullopt);
        EXPECT_FALSE(noServer.SetMixerVolume(40000));
        // With no connection the calls return at once; they must not try to connect and wait for
        // the outcome.
        EXPECT_LT(clock.elapsed(), 100);
        // Lets a queued notice arrive, if there is one, before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(notices, 0);
    }
}

namespace {

// A private server on its own socket in dir.
void startServer(QProcess& server, const QTemporaryDir& dir, const QString& socket) {
    // The runtime and home folders point into the temporary one, so the server neither reads the
    // user's configuration nor collides with a server already running.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("HOME"), dir.path());
    server.setProcessEnvironment(env);
    // Staying in the foreground keeps the server a direct child, so processId() is the process to
    // freeze and kill. -n skips the default start-up script, which leaves just the two modules
    // named here. An idle time of -1 stops the server from exiting without clients, and anonymous
    // access spares the mixer a cookie.
    server.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--load=module-null-sink"),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
}

} // namespace

TEST(MixerWithoutServer, AServerThatStopsAnsweringOrGoesAwayFailsTheCalls) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("native"));
    QProcess server;
    startServer(server, dir, socket);
    ASSERT_TRUE(server.waitForStarted(5000));
    // Holds a reference to the QProcess and not a process number, so it also ends the server
    // started the second time. It is declared before the mixer and therefore runs after the mixer
    // is gone.
    struct Reap {
        QProcess& p;
        ~Reap() {
            ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
            p.kill();
            p.waitForFinished(5000);
        }
    } reap{server};

    std::unique_ptr<PulseMixer> mixer;
    // A started process does not yet listen on its socket, so a new mixer is made for each attempt
    // until one connects.
    ASSERT_TRUE(waitUntil(
        [&] {
            mixer = std::make_unique<PulseMixer>("unix:" + socket.toUtf8());
            return mixer->Connected();
        },
        10000));
    ASSERT_TRUE(mixer->SetMixerVolume(20000));
    EXPECT_EQ(mixer->GetMixerVolume(), readBack(20000));

    // Frozen: a call gives up after its time instead of waiting for ever.
    ASSERT_EQ(::kill(static_cast<pid_t>(server.processId()), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(mixer->GetMixerVolume(), std::nullopt);
    EXPECT_GE(clock.elapsed(), 900); // it did wait for the answer
    EXPECT_LT(clock.elapsed(), 2500);
    ASSERT_EQ(::kill(static_cast<pid_t>(server.processId()), SIGCONT), 0);
    // The timed-out call has not spoilt the connection: once the server runs again, the same mixer
    // reads the old volume.
    EXPECT_TRUE(waitUntil([&] { return mixer->GetMixerVolume() == readBack(20000); }, 2000));

    // Gone: the connection drops, and the calls fail at once while it is away.
    server.kill();
    ASSERT_TRUE(server.waitForFinished(5000));
    // The loss is noticed a little after the process ends, so it is waited for before the fast
    // failure is timed.
    EXPECT_TRUE(waitUntil([&] { return !mixer->Connected(); }, 2000));
    clock.restart();
    EXPECT_EQ(mixer->GetMixerVolume(), std::nullopt);
    EXPECT_FALSE(mixer->SetMixerVolume(30000));
    EXPECT_LT(clock.elapsed(), 100);

    // Back (a desktop's server restarted): the volume is there again, and the change is told.
    int notices = 0;
    QObject::connect(mixer.get(), &Mixer::MixerChanged, [&] { ++notices; });
    // Uses the same socket path, so the existing mixer can find the new server by the address it
    // was given.
    startServer(server, dir, socket);
    ASSERT_TRUE(server.waitForStarted(5000));
    // Tried repeatedly, because both the server's start and the mixer's reconnection take time.
    // The new server knows nothing of the earlier 20000.
    EXPECT_TRUE(waitUntil([&] { return mixer->SetMixerVolume(30000); }, 10000));
    EXPECT_EQ(mixer->GetMixerVolume(), readBack(30000));
    EXPECT_TRUE(waitUntil([&] { return notices >= 1; }, 5000)); // told through the event loop
    clock.restart();
    mixer.reset();
    // Destroying a connected mixer must not hang while it shuts its connection down.
    EXPECT_LT(clock.elapsed(), 1000);
}
