// The desktop's sound output going away under the built-in player, on the test's own sound
// server: its only sink unloaded, the server killed and started again, no server at all. What
// was heard is never taken for played out, and the book plays on from there when the sound is
// back.
#include "platform/mpvplayer.h"
#include "player/playback.h"
#include "support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

bool serverAnswers() {
    return pactl({QStringLiteral("info")}).exitCode == 0;
}

// The test's sound server, as a desktop's goes and comes back. Whatever it started is ended
// with it, so nothing outlives the test's session.
class SoundServer {
public:
    ~SoundServer() {
        if (started_)
            stop();
    }
    static void stop() {
        pactl({QStringLiteral("exit")});
        waitUntil([] { return !serverAnswers(); }, 10000);
    }
    bool start() {
        started_ = QProcess::execute(QStringLiteral("pulseaudio"),
                                     {"--daemonize=yes", "--exit-idle-time=-1", "-n",
                                      "--load=module-null-sink",
                                      "--load=module-native-protocol-unix"}) == 0;
        return started_ && waitUntil(serverAnswers, 10000);
    }

private:
    bool started_ = false;
};

bool streamPlays() {
    return !pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                .out.isEmpty();
}

// A fragment long enough that an outage in its middle is nowhere near its end.
struct LongFragment {
    LongFragment() { writeFile(path(), readFile(toneMp3()).repeated(20)); }
    QString path() const { return dir.filePath("long.mp3"); }
    QTemporaryDir dir;
};

} // namespace

TEST(SoundOutput, TheLastSinkGoingAwayPausesWhereItWasHeardAndPlaysOnWhenItIsBack) {
    LongFragment fragment;
    MpvPlayer player;
    player.Load(fragment.path());
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return player.Position() > 1000 && streamPlays(); }, 10000));

    ASSERT_EQ(pactl({"unload-module", "module-null-sink"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return player.State() == PlayerState::Paused; }, 10000))
        << "state " << int(player.State());
    EXPECT_TRUE(player.OutputLost());
    const int heard = player.Position();
    EXPECT_GE(heard, 1000);
    EXPECT_LT(heard, player.Length() / 2);

    ASSERT_EQ(pactl({"load-module", "module-null-sink"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return player.State() == PlayerState::Playing; }, 20000));
    EXPECT_FALSE(player.OutputLost());
    EXPECT_TRUE(waitUntil(streamPlays, 10000));
    ASSERT_TRUE(waitUntil([&] { return player.Position() > heard; }, 10000));
    EXPECT_LT(player.Position(), heard + 5000); // from where it stopped, not from elsewhere
}

TEST(SoundOutput, AServerRestartLeavesAPausedFragmentWhereItWasUntilPlay) {
    LongFragment fragment;
    SoundServer server;
    MpvPlayer player;
    player.Load(fragment.path());
    player.Play();
    ASSERT_TRUE(waitUntil([&] { return player.Position() > 1000; }, 10000));
    player.Pause();
    const int paused = player.Position();

    SoundServer::stop();
    ASSERT_TRUE(waitUntil([&] { return player.OutputLost(); }, 10000));
    EXPECT_EQ(player.State(), PlayerState::Paused);
    EXPECT_EQ(player.Position(), paused); // not the fragment's end
    ASSERT_TRUE(server.start());
    EXPECT_EQ(player.State(), PlayerState::Paused);
    EXPECT_EQ(player.Position(), paused);

    player.Pause(); // the resume
    ASSERT_TRUE(waitUntil([&] { return player.State() == PlayerState::Playing; }, 20000));
    EXPECT_FALSE(player.OutputLost());
    ASSERT_TRUE(waitUntil([&] { return player.Position() > paused; }, 10000));
    EXPECT_LT(player.Position(), paused + 5000);
}

TEST(SoundOutput, WithoutAServerTheBookWaitsAtItsStartAndPlaysOnceOneIsThere) {
    TempBook book;
    book.threeFragments();
    SoundServer server;
    SoundServer::stop();
    FormFixture f([] { return makeMpv(); });
    QSignalSpy lost(&f.playback(), &Playback::soundLost);
    f.session().FormCreate();

    ASSERT_TRUE(waitUntil([&] { return f.backend().State() == PlayerState::Paused; }, 10000));
    EXPECT_TRUE(f.backend().OutputLost());
    EXPECT_EQ(f.playback().CurrentFragment(), 0);
    EXPECT_EQ(f.backend().Position(), 0);
    ASSERT_TRUE(waitUntil([&] { return lost.count() > 0; }, 5000));

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitUntil([&] { return f.backend().State() == PlayerState::Playing; }, 20000));
    EXPECT_EQ(f.playback().CurrentFragment(), 0);
    EXPECT_EQ(lost.count(), 1); // told once
    // ...and the book goes on from there as ever.
    EXPECT_TRUE(waitUntil([&] { return f.playback().CurrentFragment() == 1; }, 20000));
}
