// The player as the desktop's media keys and controls reach it: its MPRIS2 object on the session
// bus, driven from a connection of its own, as another program would.
#include "platform/errors.h"
#include "platform/mprisserver.h"
#include "platform/nativepath.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

const QString kBase = QStringLiteral("org.mpris.MediaPlayer2.ortavina");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");

QString trackId(int index) {
    return QStringLiteral("/org/ortavina/fragment/%1").arg(index);
}

// Another program on the desktop: its own connection to the session bus, the calls it makes
// and the signals it hears.
class Client : public QObject {
    Q_OBJECT
public:
    explicit Client(QString service)
        : name_(QStringLiteral("mpris-client-%1").arg(++count_)),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)),
          service_(std::move(service)) {
        bus_.connect(service_, kPath, kProps, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onPropertiesChanged(QDBusMessage)));
        bus_.connect(service_, kPath, kPlayer, QStringLiteral("Seeked"), this,
                     SLOT(onSeeked(QDBusMessage)));
    }
    ~Client() override { QDBusConnection::disconnectFromBus(name_); }

    QDBusConnection& bus() { return bus_; }
    const QString& service() const { return service_; }

    // The call is answered while the player's own thread goes on: it answers on that thread.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service_, kPath, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(m, 5000);
        waitUntil([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }
    QVariant get(const QString& interface, const QString& property) {
        const QDBusMessage r = call(kProps, QStringLiteral("Get"), {interface, property});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return {};
        return r.arguments().front().value<QDBusVariant>().variant();
    }
    bool set(const QString& interface, const QString& property, const QVariant& value) {
        return call(kProps, QStringLiteral("Set"),
                    {interface, property, QVariant::fromValue(QDBusVariant(value))})
                   .type() == QDBusMessage::ReplyMessage;
    }
    QVariantMap metadata() {
        return qdbus_cast<QVariantMap>(get(kPlayer, QStringLiteral("Metadata")));
    }

    // Every property change heard, in order, and every Seeked position.
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

    // The last value heard for property, empty when it was never sent.
    QVariant lastChange(const QString& property) const {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            if (it->contains(property))
                return it->value(property);
        }
        return {};
    }

private slots:
    void onPropertiesChanged(const QDBusMessage& m) {
        if (m.arguments().size() >= 2 && m.arguments().at(0).toString() == kPlayer)
            changes.push_back(qdbus_cast<QVariantMap>(m.arguments().at(1)));
    }
    void onSeeked(const QDBusMessage& m) {
        if (!m.arguments().isEmpty())
            seeks.push_back(m.arguments().front().toLongLong());
    }

private:
    static inline int count_ = 0;
    QString name_;
    QDBusConnection bus_;
    QString service_;
};

// Three fragments of a second in two chapters, playing, the player offered on the bus.
struct Published {
    Published() {
        book.threeFragments();
        f.session().FormCreate();
        published = f.program->PublishMediaControls(QDBusConnection::sessionBus());
        client = std::make_unique<Client>(f.program->MediaControlsName());
        tick();
    }
    // Lets the position timer and the bus go round a few times.
    void tick() {
        waitUntil([] { return false; }, 60);
    }
    PlayerState state() { return f.backend().State(); }
    TForm1& form() { return f.form(); }
    Commands& commands() { return f.commands(); }
    TZakl* zakl() { return f.zakl(); }

    TempBook book;
    FormFixture f;
    bool published = false;
    std::unique_ptr<Client> client;
};

// The built-in engine as it is when a file takes a while to open (a loaded machine, a slow disc):
// meanwhile it has nothing open and serves the windows, as its own load does while it waits.
class SlowToOpen final : public PlaybackBackend {
public:
    void Load(const QString& path) override {
        {
            const QScopedValueRollback<bool> opening(opening_, true);
            QEventLoop wait;
            QTimer::singleShot(2 * MprisServer::kCommandGapMs, &wait, &QEventLoop::quit);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        engine_->Load(path);
    }
    void Play() override { open().Play(); }
    void Pause() override { open().Pause(); }
    void Stop() override { open().Stop(); }
    PlayerState State() override { return opening_ ? PlayerState::NotReady : engine_->State(); }
    int Position() override { return opening_ ? 0 : engine_->Position(); }
    int Length() override { return open().Length(); }
    void Seek(int ms) override { open().Seek(ms); }
    bool SetChangeListener(std::function<void()> listener) override {
        return engine_->SetChangeListener(std::move(listener));
    }
    bool WatchPosition(std::function<void(int)> listener) override {
        return engine_->WatchPosition(std::move(listener));
    }
    bool SetSpeed(double speed) override { return engine_->SetSpeed(speed); }
    bool CanEvenVoice() const override { return engine_->CanEvenVoice(); }
    void SetEvenVoice(bool on) override { engine_->SetEvenVoice(on); }
    void SetFadeLevel(double level) override { engine_->SetFadeLevel(level); }
    void PrepareNext(const QString& path) override { engine_->PrepareNext(path); }

private:
    PlaybackBackend& open() {
        if (opening_)
            throw AppError(kNoDeviceOpen);
        return *engine_;
    }
    std::unique_ptr<PlaybackBackend> engine_ = makeMpv();
    bool opening_ = false;
};

bool busAvailable() {
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

#define REQUIRE_BUS()                                                                              \
    if (!busAvailable())                                                                           \
    GTEST_SKIP() << "no session bus"

TEST(MediaControls, TheyNameThePlayerAndShowTheFragmentPlaying) {
    REQUIRE_BUS();
    Published p;
    ASSERT_TRUE(p.published);
    EXPECT_EQ(p.f.program->MediaControlsName(), kBase);
    Client& c = *p.client;
    EXPECT_EQ(c.get(kRoot, "Identity").toString(), QStringLiteral("Ортавина"));
    EXPECT_EQ(c.get(kRoot, "DesktopEntry").toString(), QStringLiteral("org.ortavina.Ortavina"));
    EXPECT_TRUE(c.get(kRoot, "CanRaise").toBool());
    EXPECT_TRUE(c.get(kRoot, "CanQuit").toBool());
    EXPECT_EQ(c.get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_EQ(c.get(kPlayer, "Rate").toDouble(), 1.0);

    const QVariantMap m = c.metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("A - one"));
    EXPECT_EQ(m.value("xesam:album").toString(), QStringLiteral("Три"));
    // Applets show the fragment's number, an integer as the interface has it.
    EXPECT_EQ(m.value("xesam:trackNumber"), QVariant(1));
    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(), trackId(0));
    EXPECT_EQ(m.value("mpris:length").toLongLong(), qlonglong(p.f.backend().Length()) * 1000);
    EXPECT_EQ(
        m.value("xesam:url").toString().toStdString(),
        ("file://" + QUrl::toPercentEncoding(QDir::cleanPath(p.book.path()), "/") + "/mp3/a/1.mp3")
            .toStdString());

    const struct {
        const char* property;
        bool expected;
    } can[] = {{"CanGoNext", true}, {"CanGoPrevious", false}, {"CanPlay", true},
               {"CanPause", true},  {"CanSeek", true},        {"CanControl", true}};
    for (const auto& k : can)
        EXPECT_EQ(c.get(kPlayer, k.property).toBool(), k.expected) << k.property;
}

TEST(MediaControls, PauseAndPlayPauseWorkTheTransportAndAreAnnounced) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    c.call(kPlayer, "Pause");
    ASSERT_TRUE(waitUntil([&] { return p.state() == PlayerState::Paused; }, 3000));
    EXPECT_TRUE(p.f.ui().ToolButton2->isChecked());
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("PlaybackStatus") == "Paused"; }, 3000));
    EXPECT_EQ(c.get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Paused"));

    c.call(kPlayer, "PlayPause");
    ASSERT_TRUE(waitUntil([&] { return p.state() == PlayerState::Playing; }, 3000));
    EXPECT_TRUE(p.f.ui().ToolButton1->isChecked());
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("PlaybackStatus") == "Playing"; }, 3000));

    c.call(kPlayer, "PlayPause");
    ASSERT_TRUE(waitUntil([&] { return p.state() == PlayerState::Paused; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("PlaybackStatus") == "Paused"; }, 3000));
    c.call(kPlayer, "Play");
    ASSERT_TRUE(waitUntil([&] { return p.state() == PlayerState::Playing; }, 3000));
    // Nothing repeats what is already known: one change per status.
    p.tick();
    int statusChanges = 0;
    for (const QVariantMap& change : c.changes)
        statusChanges += change.contains("PlaybackStatus") ? 1 : 0;
    EXPECT_EQ(statusChanges, 4);
    // Position is read when asked, never sent as playback moves on.
    for (const QVariantMap& change : c.changes)
        EXPECT_FALSE(change.contains("Position"));
}

TEST(MediaControls, NextAndPreviousMoveByFragmentAndAnnounceTheNewOne) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    c.call(kPlayer, "Next");
    ASSERT_TRUE(waitUntil([&] { return p.f.playback().CurrentFragment() == 1; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("Metadata").isValid(); }, 3000));
    const QVariantMap m = qdbus_cast<QVariantMap>(c.lastChange("Metadata"));
    EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("A - two"));
    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(), trackId(1));
    EXPECT_EQ(m.value("xesam:trackNumber"), QVariant(2));
    EXPECT_EQ(m.value("xesam:album").toString(), QStringLiteral("Три"));
    EXPECT_TRUE(m.value("xesam:url").toString().endsWith("/mp3/a/2.mp3"));
    EXPECT_EQ(c.lastChange("CanGoPrevious"), QVariant(true));

    c.call(kPlayer, "Next");
    ASSERT_TRUE(waitUntil([&] { return p.f.playback().CurrentFragment() == 2; }, 3000));
    // At the last fragment there is no next one to go to.
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("CanGoNext") == QVariant(false); }, 3000));
    EXPECT_FALSE(c.get(kPlayer, "CanGoNext").toBool());

    c.call(kPlayer, "Previous");
    ASSERT_TRUE(waitUntil([&] { return p.f.playback().CurrentFragment() == 1; }, 3000));
    EXPECT_EQ(p.f.ui().Glav->text(), QStringLiteral("A - two"));
}

TEST(MediaControls, SetPositionAndSeekGoWhereTheySayAndSendSeeked) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    c.call(kPlayer, "Pause");
    ASSERT_TRUE(waitUntil([&] { return p.state() == PlayerState::Paused; }, 3000));

    c.call(kPlayer, "SetPosition",
           {QVariant::fromValue(QDBusObjectPath(trackId(0))), qlonglong(400000)});
    ASSERT_TRUE(waitUntil([&] { return !c.seeks.empty(); }, 3000));
    EXPECT_EQ(c.seeks.back(), 400000);
    EXPECT_EQ(p.f.backend().Position(), 400);
    EXPECT_EQ(c.get(kPlayer, "Position").toLongLong(), 400000);
    // As the position bar: the seek plays, and the book goes on afterwards.
    EXPECT_EQ(p.state(), PlayerState::Playing);
    EXPECT_EQ(p.f.playback().PlayRequested(), 1);

    const struct {
        const char* name;
        qlonglong offsetUs;
        qlonglong expectedUs;
    } seeks[] = {
        {"forward", 300000, 700000}, {"back", -200000, 500000}, {"before the start", -9000000, 0}};
    for (const auto& s : seeks) {
        const size_t heard = c.seeks.size();
        c.call(kPlayer, "Seek", {s.offsetUs});
        ASSERT_TRUE(waitUntil([&] { return c.seeks.size() > heard; }, 3000)) << s.name;
        EXPECT_EQ(c.seeks.back(), s.expectedUs) << s.name;
        EXPECT_EQ(qlonglong(p.f.backend().Position()) * 1000, s.expectedUs) << s.name;
    }

    // A stale track id, or a place past the end, changes nothing.
    const size_t heard = c.seeks.size();
    c.call(kPlayer, "SetPosition",
           {QVariant::fromValue(QDBusObjectPath(trackId(1))), qlonglong(100000)});
    c.call(kPlayer, "SetPosition",
           {QVariant::fromValue(QDBusObjectPath(trackId(0))),
            qlonglong(p.f.backend().Length() + 1) * 1000});
    p.tick();
    EXPECT_EQ(c.seeks.size(), heard);
    EXPECT_EQ(p.f.backend().Position(), 0);

    // Past the end of the fragment is the next one.
    c.call(kPlayer, "Seek", {qlonglong(60000000)});
    ASSERT_TRUE(waitUntil([&] { return p.f.playback().CurrentFragment() == 1; }, 3000));
}

TEST(MediaControls, StopLeavesABookmarkAsTheStopButtonDoes) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    c.call(kPlayer, "SetPosition",
           {QVariant::fromValue(QDBusObjectPath(trackId(0))), qlonglong(600000)});
    ASSERT_TRUE(waitUntil([&] { return p.f.backend().Position() == 600; }, 3000));
    const size_t heard = c.seeks.size();
    c.call(kPlayer, "Stop");
    ASSERT_TRUE(waitUntil([&] { return p.zakl()->Count() == 1; }, 3000));
    EXPECT_EQ(TZakl::PositionText(p.zakl()->Item(0)), QStringLiteral("0,600"));
    EXPECT_TRUE(readFile(p.f.settingsFile()).contains("0,600"));
    EXPECT_TRUE(p.f.ui().ToolButton3->isChecked());
    EXPECT_EQ(p.f.playback().PlayRequested(), 0);
    EXPECT_EQ(p.f.backend().Position(), 0);
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("PlaybackStatus") == "Stopped"; }, 3000));
    // The rewind to the start is a jump.
    ASSERT_TRUE(waitUntil([&] { return c.seeks.size() > heard; }, 3000));
    EXPECT_EQ(c.seeks.back(), 0);

    // Stop while nothing plays leaves no second bookmark, as the button.
    c.call(kPlayer, "Stop");
    p.tick();
    EXPECT_EQ(p.zakl()->Count(), 1);
}

TEST(MediaControls, WhatTheToolbarCannotDoTheyCannotEither) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    // The device is no longer ready: the toolbar goes off on the next tick, and so do they.
    p.f.scripted->Force(PlayerState::NotReady, 0);
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("CanPlay") == QVariant(false); }, 3000));
    for (const char* property : {"CanGoNext", "CanPlay", "CanPause", "CanSeek"})
        EXPECT_FALSE(c.get(kPlayer, property).toBool()) << property;
    c.call(kPlayer, "Next");
    p.tick();
    EXPECT_EQ(p.f.playback().CurrentFragment(), 0);
    // Ready again: back on.
    p.f.scripted->Force(PlayerState::Paused, 0);
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("CanPlay") == QVariant(true); }, 3000));
    EXPECT_TRUE(c.get(kPlayer, "CanGoNext").toBool());
}

TEST(MediaControls, VolumeIsTheSlider) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    ASSERT_TRUE(c.set(kPlayer, "Volume", 0.3));
    EXPECT_EQ(p.f.ui().Vol->value(), 30);
    EXPECT_DOUBLE_EQ(c.get(kPlayer, "Volume").toDouble(), 0.3);
    p.commands().N18Click(); // five down from the keyboard
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("Volume") == QVariant(0.25); }, 3000));
    EXPECT_TRUE(c.set(kPlayer, "Volume", 7.0)); // out of range: as far as the slider goes
    EXPECT_EQ(p.f.ui().Vol->value(), 100);
}

TEST(MediaControls, RateIsTheListeningSpeedKeptForTheBook) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    EXPECT_DOUBLE_EQ(c.get(kPlayer, "Rate").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(c.get(kPlayer, "MinimumRate").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(c.get(kPlayer, "MaximumRate").toDouble(), 3.0);
    ASSERT_TRUE(c.set(kPlayer, "Rate", 1.5));
    ASSERT_TRUE(waitUntil([&] { return p.f.playback().Speed() == 15; }, 3000));
    EXPECT_EQ(p.f.form().ListeningLabel->text(), "1,5×");
    EXPECT_TRUE(readFile(p.f.home.path() + "/three.listening").startsWith("speed=1.5\n"));
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("Rate") == QVariant(1.5); }, 3000));
    // The keys move it as well, and the desktop hears of it.
    p.commands().N35Click();
    ASSERT_TRUE(waitUntil([&] { return c.lastChange("Rate") == QVariant(1.6); }, 3000));
    // Out of range, or not a number: nothing changes. 0 pauses, as the interface defines it.
    for (const double wrong : {0.4, 3.1, std::nan("")})
        c.set(kPlayer, "Rate", wrong);
    p.tick();
    EXPECT_EQ(p.f.playback().Speed(), 16);
    ASSERT_EQ(p.state(), PlayerState::Playing);
    c.set(kPlayer, "Rate", 0.0);
    ASSERT_TRUE(waitUntil([&] { return p.state() == PlayerState::Paused; }, 3000));
    EXPECT_EQ(p.f.playback().Speed(), 16);
}

TEST(MediaControls, ASecondCopyTakesAnInstanceName) {
    REQUIRE_BUS();
    // Another copy of the player holds the plain name already.
    const QString other = QStringLiteral("mpris-other-copy");
    QDBusConnection copy = QDBusConnection::connectToBus(QDBusConnection::SessionBus, other);
    ASSERT_TRUE(copy.registerService(kBase));
    {
        Published p;
        ASSERT_TRUE(p.published);
        const QString expected =
            QStringLiteral("%1.instance%2").arg(kBase).arg(QCoreApplication::applicationPid());
        EXPECT_EQ(p.f.program->MediaControlsName(), expected);
        EXPECT_EQ(p.client->get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Playing"));
    }
    // The name goes with the program.
    EXPECT_FALSE(
        QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered(
                QStringLiteral("%1.instance%2").arg(kBase).arg(QCoreApplication::applicationPid()))
            .value());
    QDBusConnection::disconnectFromBus(other);
}

TEST(MediaControls, QuitClosesThePlayerTheDesignedWay) {
    REQUIRE_BUS();
    Published p;
    p.form().show();
    p.f.scripted->Force(PlayerState::Playing, 300);
    p.client->call(kRoot, "Quit");
    ASSERT_TRUE(waitUntil([&] { return !p.form().isVisible(); }, 3000));
    // Halted with a bookmark where it played, and the settings written.
    EXPECT_TRUE(readFile(p.f.settingsFile()).contains("0,300"));
}

// A prompt nobody sees (an error while the book plays on): the media keys still pause and stop
// the book, and the prompt stays; what else they ask is refused with an error that says why.
TEST(MediaControls, WhileAPromptWaitsTheyStillSilenceTheBookAndRefuseTheRest) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    const QString error = QStringLiteral("Can't locate file: help.htm.");
    bool shown = false;
    p.f.dialogs.whileError = [&] {
        shown = true;
        for (const char* refused : {"Next", "Previous", "Play"}) {
            const QDBusMessage answer = c.call(kPlayer, refused);
            EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage) << refused;
            EXPECT_EQ(answer.errorName(), QStringLiteral("org.ortavina.Error.PromptOpen"));
            EXPECT_TRUE(answer.errorMessage().contains(error))
                << answer.errorMessage().toStdString();
        }
        EXPECT_EQ(c.call(kPlayer, "Pause").type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitUntil([&] { return p.state() == PlayerState::Paused; }, 3000));
        // The toggle would play now: refused.
        EXPECT_EQ(c.call(kPlayer, "PlayPause").type(), QDBusMessage::ErrorMessage);
        p.f.scripted->Force(PlayerState::Playing, 400);
        EXPECT_EQ(c.call(kPlayer, "PlayPause").type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitUntil([&] { return p.state() == PlayerState::Paused; }, 3000));
        EXPECT_EQ(c.call(kPlayer, "Stop").type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitUntil([&] { return p.zakl()->Count() == 1; }, 3000));
        EXPECT_EQ(p.f.playback().PlayRequested(), 0);
        EXPECT_EQ(p.f.playback().CurrentFragment(), 0);
        EXPECT_TRUE(p.f.dialogs.PromptOpen());
    };
    p.f.session().AppException(AppError(QStringLiteral("Can't locate file: help.htm")));
    ASSERT_TRUE(shown);
    EXPECT_EQ(TZakl::PositionText(p.zakl()->Item(0)), QStringLiteral("0,400"));
    EXPECT_TRUE(readFile(p.f.settingsFile()).contains("0,400"));
    // Answered: they work as before.
    EXPECT_EQ(c.call(kPlayer, "Next").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return p.f.playback().CurrentFragment() == 1; }, 3000));
}

// The question whether to delete a bookmark waits while a stop from the media keys sets another:
// the answer deletes the one it asked about.
TEST(MediaControls, AStopDuringTheDeleteQuestionKeepsItsBookmark) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    p.f.scripted->Force(PlayerState::Playing, 200);
    p.commands().N8Click();
    p.f.scripted->Force(PlayerState::Playing, 700);
    ASSERT_EQ(p.zakl()->Count(), 1);
    p.f.dialogs.answer(MbResult::Ok, [&] {
        EXPECT_EQ(c.call(kPlayer, "Stop").type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitUntil([&] { return p.zakl()->Count() == 2; }, 3000));
    });
    p.commands().N19Click();
    ASSERT_EQ(p.zakl()->Count(), 1);
    EXPECT_EQ(TZakl::PositionText(p.zakl()->Item(0)), QStringLiteral("0,700"));
    EXPECT_TRUE(readFile(p.f.settingsFile()).contains("0,700"));
    EXPECT_FALSE(readFile(p.f.settingsFile()).contains("0,200"));
}

// A stop whose bookmark cannot be saved says so; a stop from the media keys while it does adds
// nothing: the stop under way goes on to its end, the Stop button down.
TEST(MediaControls, AStopWhileAStopsBookmarkIsBeingSavedAddsNothing) {
    REQUIRE_BUS();
    Published p;
    Client& c = *p.client;
    QFile::remove(p.f.settingsFile());
    ASSERT_TRUE(QDir().mkpath(p.f.settingsFile())); // cannot be written over
    p.f.scripted->Force(PlayerState::Playing, 300);
    p.f.dialogs.answer(MbResult::Ok, [&] {
        EXPECT_EQ(c.call(kPlayer, "Stop").type(), QDBusMessage::ReplyMessage);
        p.tick();
        p.tick();
    });
    p.commands().Click(ToolButton::Stop);
    EXPECT_EQ(p.zakl()->Count(), 1);
    ASSERT_EQ(p.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(p.f.dialogs.messages[0].text, texts::CannotSaveBookmarks);
    EXPECT_TRUE(p.f.ui().ToolButton3->isChecked());
    EXPECT_EQ(p.f.backend().Position(), 0);
}

// A program that floods the bus with every transport command, on the real engine and a book of
// short fragments: commands that arrive while a fragment is being opened (the engine serves the
// windows meanwhile) wait for it, so none reaches an engine with nothing open. Afterwards the
// player still plays, and no prompt was raised.
TEST(MediaControls, AFloodOfCommandsLeavesThePlayerPlaying) {
    REQUIRE_BUS();
    TempBook book;
    book.startIni({"short", "Короткая", "start.htm", "mp3"});
    book.pages();
    for (int i = 1; i <= 8; ++i)
        book.mp3(QStringLiteral("mp3/%1/%2.mp3").arg(i <= 4 ? "a" : "b").arg(i),
                 std::pair{QStringLiteral("A"), QString::number(i)});
    FormFixture f([] { return std::make_unique<SlowToOpen>(); });
    f.session().FormCreate();
    ASSERT_TRUE(f.program->PublishMediaControls(QDBusConnection::sessionBus()));
    Client c(f.program->MediaControlsName());
    ASSERT_TRUE(waitUntil([&] { return f.backend().State() == PlayerState::Playing; }, 5000));

    const QString methods[] = {"Play",     "Pause",       "Stop", "Next",
                               "Previous", "SetPosition", "Seek", "OpenUri"};
    constexpr int kCalls = 20000;
    std::vector<QDBusPendingCall> calls;
    calls.reserve(kCalls);
    quint32 seed = 45;
    const auto random = [&seed](quint32 below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int i = 0; i < kCalls; ++i) {
        const QString& method = methods[random(8)];
        QDBusMessage m = QDBusMessage::createMethodCall(c.service(), kPath, kPlayer, method);
        if (method == "SetPosition")
            m.setArguments({QVariant::fromValue(QDBusObjectPath(trackId(int(random(8))))),
                            qlonglong(random(1000)) * 1000});
        else if (method == "Seek")
            m.setArguments({qlonglong(random(2000)) * 1000 - 1000000});
        else if (method == "OpenUri")
            m.setArguments({QStringLiteral("file://%1/mp3/a/1.mp3").arg(book.path())});
        calls.push_back(c.bus().asyncCall(m, 60000));
        // The player goes on meanwhile, as beside a program that floods it.
        if (i % 50 == 49)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(calls.begin(), calls.end(), [](auto& a) { return a.isFinished(); });
        },
        100000));
    calls.clear();
    c.call(kPlayer, "Play");
    ASSERT_TRUE(waitUntil([&] { return f.backend().State() == PlayerState::Playing; }, 10000));
    EXPECT_TRUE(c.get(kPlayer, "CanPlay").toBool());
    EXPECT_NE(c.metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_TRUE(f.ui().ToolBar1->isEnabled());
    for (const ScriptedDialogs::Shown& shown : f.dialogs.messages)
        ADD_FAILURE() << "prompted: " << shown.text.toStdString();
    for (const QString& error : f.dialogs.errors)
        ADD_FAILURE() << "error shown: " << error.toStdString();
}

TEST(MediaControls, TheFileAddressKeepsTheBytesOnDisk) {
    // A Windows-1251 name that is not UTF-8, a blank, a percent sign and a relative path.
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    MediaTrack track;
    track.index = 3;
    track.file = fromNative(QByteArray("./01/\xc3\xeb\xe0\xe2\xe0 1%.mp3"));
    const QVariantMap m = mprisMetadata(track);
    const QByteArray here = toNative(currentDirectory());
    QDir::setCurrent(old);
    EXPECT_EQ(m.value("xesam:url").toString().toStdString(),
              "file://" + here.toPercentEncoding("/").toStdString() +
                  "/01/%C3%EB%E0%E2%E0%201%25.mp3");
    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(), trackId(3));
    EXPECT_FALSE(m.contains("mpris:length")); // not known yet: not said
    EXPECT_EQ(mprisMetadata({}).value("mpris:trackid").value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

#include "test_mpris.moc"
