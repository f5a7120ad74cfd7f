// The bus side of the media controls: commands that come faster than they can be carried out
// are merged before they reach the program.
#include "platform/mprisserver.h"
#include "support.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

using Kind = PendingCommands::Kind;
using Command = PendingCommands::Command;

// The program's side, scripted: what reaches it, in order.
class RecordedControls final : public MediaControls {
public:
    // Hands back a field, so a test can put the player into Playing or Paused before each bus
    // call.
    QString playbackStatus() override { return status; }
    MediaTrack track() override { return {0, "t", "a", "/book/01.mp3", 60'000'000}; }
    qint64 positionUs() override { return 0; }
    // All five abilities are on, so a call refused in the prompt test cannot be put down to an
    // ability the program lacks.
    MediaAbilities abilities() override { return {true, true, true, true, true}; }
    double volume() override { return 1; }
    double rate() override { return 1; }
    double minimumRate() override { return 0.5; }
    double maximumRate() override { return 3; }
    bool busy() override { return false; }
    QString refusal() override { return why; }
    // Play, pause, stop, the steps and seeking are kept as the same Command type that
    // PendingCommands deals in, so what arrives can be compared directly with an expected command.
    void play() override { received.push_back({Kind::Play}); }
    void pause() override { received.push_back({Kind::Pause}); }
    void playPause() override { received.push_back({Kind::PlayPause}); }
    void stop() override { received.push_back({Kind::Stop}); }
    void next() override { received.push_back({Kind::Next}); }
    void previous() override { received.push_back({Kind::Previous}); }
    void seekTo(qint64 us) override { received.push_back({Kind::SeekTo, us}); }
    void setVolume(double) override {}
    void setRate(double) override {}
    // Counted apart from received, so an empty received says nothing about Raise or Quit.
    void raise() override { ++raised; }
    void quit() override { ++quitted; }

    QString status = QStringLiteral("Stopped");
    QString why; // the refusal while a prompt is open
    std::vector<Command> received;
    int raised = 0;
    int quitted = 0;
};

} // namespace

// Runs PendingCommands alone, without a bus or timing. The rows fix its rules: the later of play,
// pause and stop wins, toggles cancel in pairs, and steps add up with their sign. Next, Next,
// Previous, Next is 1 + 1 - 1 + 1 = 2, so two Next are left. A step also drops the seek and
// transport given before it, as those were meant for the fragment being left, but keeps those
// given after it.
TEST(BusCommands, WhatALaterCommandMakesPointlessIsNeverDone) {
    const struct {
        const char* name;
        std::vector<Command> given;
        // In the order they must be carried out; an empty list means the given commands cancel
        // out.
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
        // Asked before take(), which empties the queue. Two toggles were added in one row, yet
        // empty() must already be true there: it means nothing is left to do, not that nothing was
        // given.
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
    // Declared after controls, so it is destroyed first and never outlives the object it calls.
    MprisServer server(bus, controls, QStringLiteral("test"));
    ASSERT_TRUE(server.publish());
    const QString client = QStringLiteral("flood-client");
    // A second connection of its own, so the calls cross the bus as another program's would.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, client);
    constexpr int kCalls = 10000;
    std::vector<QDBusPendingCall> calls;
    calls.reserve(kCalls);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kCalls; ++i) {
        // Sent without waiting for replies, so that the calls pile up. Even numbers are Play and
        // odd ones Stop; the last, 9999, is therefore Stop, which is what must arrive last below.
        calls.push_back(other.asyncCall(QDBusMessage::createMethodCall(
            server.busName(), QString::fromLatin1(MprisServer::kObjectPath),
            QStringLiteral("org.mpris.MediaPlayer2.Player"),
            i % 2 == 0 ? QStringLiteral("Play") : QStringLiteral("Stop"))));
    }
    // Each call needs its own reply, even though only a few commands reach controls: a caller
    // whose command was merged away must not be left waiting or be given an error.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(calls.begin(), calls.end(), [](auto& c) { return c.isFinished(); });
        },
        60000));
    for (const QDBusPendingCall& c : calls)
        EXPECT_FALSE(c.isError()) << c.error().message().toStdString();
    // A reply does not show that the command has been carried out, so the last Stop is waited for
    // separately.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !controls.received.empty() && controls.received.back() == Command{Kind::Stop};
        },
        5000));
    // Read after the last wait, so it covers the whole time in which commands could arrive. Play
    // and Stop replace each other, so a batch holds one command here. If ten and a half gaps have
    // passed, batches at 0, 1, ... 10 make 11, while the bound is 10 + 2 = 12.
    const qint64 took = clock.elapsed();
    // Never more than one batch a gap (and the first at once).
    EXPECT_LE(qint64(controls.received.size()), took / MprisServer::kCommandGapMs + 2)
        << controls.received.size() << " commands in " << took << " ms";
    calls.clear();
    // Qt keeps connections by name, so the name is given up here; connecting under it again would
    // otherwise return this same connection.
    QDBusConnection::disconnectFromBus(client);
}

// While the program waits for a prompt's answer, what silences the book is taken and the rest is
// answered with an error that says why, never with a success that does nothing.
TEST(BusCommands, WhileAPromptIsOpenOnlyWhatSilencesIsTaken) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    RecordedControls controls;
    MprisServer server(bus, controls, QStringLiteral("test"));
    ASSERT_TRUE(server.publish());
    const QString client = QStringLiteral("prompt-client");
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, client);
    // Makes one call and returns its reply, whether success or error. It waits with waitUntil
    // instead of a blocking call, because the server was made on this same thread. The call's own
    // limit of 5000 ms ends before the 6000 ms wait, so a call without an answer comes back as an
    // error message and not as an empty reply.
    const auto call = [&](const QString& interface, const QString& method,
                          const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            server.busName(), QString::fromLatin1(MprisServer::kObjectPath), interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = other.asyncCall(m, 5000);
        waitUntil([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    };
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    // SetPosition takes an object path as its first argument; a plain string would give the call
    // another signature.
    const QVariant track = QVariant::fromValue(QDBusObjectPath("/org/ortavina/fragment/0"));
    // From here on the server sees a prompt as open. The Cyrillic text and quotation marks must
    // also come back unchanged in the error message.
    controls.why = QStringLiteral("Ортавина ждёт ответа: «Вставьте CD-ROM»");
    const struct {
        const char* method;
        QString status;
        QVariantList args;
        bool taken;
        // Filled in each row that is taken, which the dereference below relies on. PlayPause while
        // Playing must arrive as Pause, not as a toggle; while Paused it would start the sound, so
        // it is refused.
        std::optional<Command> done;
    } cases[] = {
        {"Pause", "Playing", {}, true, Command{Kind::Pause}},
        {"Stop", "Playing", {}, true, Command{Kind::Stop}},
        {"PlayPause", "Playing", {}, true, Command{Kind::Pause}},
        {"PlayPause", "Paused", {}, false, {}},
        {"Play", "Paused", {}, false, {}},
        {"Next", "Playing", {}, false, {}},
        {"Previous", "Playing", {}, false, {}},
        {"Seek", "Playing", {qlonglong(1000000)}, false, {}},
        {"SetPosition", "Playing", {track, qlonglong(1000000)}, false, {}},
    };
    for (const auto& c : cases) {
        controls.status = c.status;
        // Emptied before the call, so that a command from the row before cannot pass for this
        // one's.
        controls.received.clear();
        const QDBusMessage reply = call(player, QString::fromLatin1(c.method), c.args);
        const std::string name = std::string(c.method) + " while " + c.status.toStdString();
        if (c.taken) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name;
            ASSERT_TRUE(waitUntil([&] { return !controls.received.empty(); }, 3000)) << name;
            EXPECT_EQ(controls.received.back(), *c.done) << name;
        } else {
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << name;
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(MprisServer::kPromptOpenError))
                << name;
            EXPECT_EQ(reply.errorMessage(), controls.why) << name;
            // The condition never holds, so this simply lets two command gaps pass: a refused
            // command that had been queued all the same would have reached controls by then.
            waitUntil([] { return false; }, 2 * MprisServer::kCommandGapMs);
            EXPECT_TRUE(controls.received.empty()) << name;
        }
    }
    // Quit would leave the prompt's question unanswered; Raise shows it.
    EXPECT_EQ(call(root, QStringLiteral("Quit")).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(root, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    // The counters are read after both calls: the refused Quit must not have reached the program,
    // and Raise must have reached it exactly once.
    EXPECT_EQ(controls.quitted, 0);
    EXPECT_EQ(controls.raised, 1);

    // With no prompt open everything is taken again. A book is a folder: an address never opens.
    controls.why.clear();
    controls.received.clear();
    // The same call was refused in the table above. It now passes on the same server, so a refusal
    // must not outlast the prompt.
    EXPECT_EQ(call(player, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return !controls.received.empty(); }, 3000));
    EXPECT_EQ(controls.received.back(), Command{Kind::Next});
    const QDBusMessage uri =
        call(player, QStringLiteral("OpenUri"), {QStringLiteral("file:///book/01.mp3")});
    EXPECT_EQ(uri.type(), QDBusMessage::ErrorMessage);
    // The standard D-Bus error and not kPromptOpenError, so a caller can tell what is never
    // supported from what is refused only for now.
    EXPECT_EQ(uri.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    QDBusConnection::disconnectFromBus(client);
}
