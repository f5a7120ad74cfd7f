// The bus side of the media controls: commands that come faster than they can be carried out
// are merged before they reach the program.
#include "platform/mprisserver.h"
#include "support.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

using Kind = PendingCommands::Kind;
using Command = PendingCommands::Command;

// The program's side, scripted: what reaches it, in order.
class RecordedControls final : public MediaControls {
public:
    QString playbackStatus() override { return QStringLiteral("Stopped"); }
    MediaTrack track() override { return {0, "t", "a", "/book/01.mp3", 60'000'000}; }
    qint64 positionUs() override { return 0; }
    MediaAbilities abilities() override { return {true, true, true, true, true}; }
    double volume() override { return 1; }
    double rate() override { return 1; }
    double minimumRate() override { return 0.5; }
    double maximumRate() override { return 3; }
    bool busy() override { return false; }
    void play() override { received.push_back({Kind::Play}); }
    void pause() override { received.push_back({Kind::Pause}); }
    void playPause() override { received.push_back({Kind::PlayPause}); }
    void stop() override { received.push_back({Kind::Stop}); }
    void next() override { received.push_back({Kind::Next}); }
    void previous() override { received.push_back({Kind::Previous}); }
    void seekTo(qint64 us) override { received.push_back({Kind::SeekTo, us}); }
    void setVolume(double) override {}
    void setRate(double) override {}
    void raise() override {}
    void quit() override {}

    std::vector<Command> received;
};

} // namespace

TEST(BusCommands, WhatALaterCommandMakesPointlessIsNeverDone) {
    const struct {
        const char* name;
        std::vector<Command> given;
        std::vector<Command> done;
    } cases[] = {
        {"the last of play, pause and stop",
         {{Kind::Play}, {Kind::Stop}, {Kind::Pause}},
         {{Kind::Pause}}},
        {"two toggles are none", {{Kind::PlayPause}, {Kind::PlayPause}}, {}},
        {"a toggle after play",
         {{Kind::Play}, {Kind::PlayPause}},
         {{Kind::Play}, {Kind::PlayPause}}},
        {"play after a toggle", {{Kind::PlayPause}, {Kind::Play}}, {{Kind::Play}}},
        {"steps are counted",
         {{Kind::Next}, {Kind::Next}, {Kind::Previous}, {Kind::Next}},
         {{Kind::Next}, {Kind::Next}}},
        {"back and forth is nowhere", {{Kind::Previous}, {Kind::Next}}, {}},
        {"the last place", {{Kind::SeekTo, 5}, {Kind::SeekTo, 7}}, {{Kind::SeekTo, 7}}},
        {"a step leaves the place and transport behind",
         {{Kind::Pause}, {Kind::SeekTo, 5}, {Kind::Previous}},
         {{Kind::Previous}}},
        {"what comes after a step stays",
         {{Kind::Next}, {Kind::SeekTo, 5}, {Kind::Pause}},
         {{Kind::Next}, {Kind::SeekTo, 5}, {Kind::Pause}}},
    };
    for (const auto& c : cases) {
        PendingCommands pending;
        for (const Command& g : c.given)
            pending.add(g.kind, g.us);
        EXPECT_EQ(pending.empty(), c.done.empty()) << c.name;
        EXPECT_EQ(pending.take(), c.done) << c.name;
        EXPECT_TRUE(pending.empty()) << c.name;
    }
}

// A program floods the bus with Play and Stop: a few reach the player, the last of them last.
TEST(BusCommands, AFloodOfCommandsReachesTheProgramAsAFew) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    RecordedControls controls;
    MprisServer server(bus, controls, QStringLiteral("test"));
    ASSERT_TRUE(server.publish());
    const QString client = QStringLiteral("flood-client");
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, client);
    constexpr int kCalls = 10000;
    std::vector<QDBusPendingCall> calls;
    calls.reserve(kCalls);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kCalls; ++i) {
        calls.push_back(other.asyncCall(QDBusMessage::createMethodCall(
            server.busName(), QString::fromLatin1(MprisServer::kObjectPath),
            QStringLiteral("org.mpris.MediaPlayer2.Player"),
            i % 2 == 0 ? QStringLiteral("Play") : QStringLiteral("Stop"))));
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(calls.begin(), calls.end(), [](auto& c) { return c.isFinished(); });
        },
        60000));
    for (const QDBusPendingCall& c : calls)
        EXPECT_FALSE(c.isError()) << c.error().message().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !controls.received.empty() && controls.received.back() == Command{Kind::Stop};
        },
        5000));
    const qint64 took = clock.elapsed();
    // Never more than one batch a gap (and the first at once).
    EXPECT_LE(qint64(controls.received.size()), took / MprisServer::kCommandGapMs + 2)
        << controls.received.size() << " commands in " << took << " ms";
    calls.clear();
    QDBusConnection::disconnectFromBus(client);
}
