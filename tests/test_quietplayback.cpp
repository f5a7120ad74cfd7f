// The position timer of the built-in player sleeps between visible changes: the auto-advance still
// follows a fragment's end at once, a display nobody can see is never painted, and one on the
// screen is ticked about as often as it changes.
#include "support.h"

#include "windows/bookmarkswindow.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// The built-in player, watched from outside: when it stopped by itself at a fragment's end, and
// when each fragment was loaded, counted in the position timer's completed ticks.
class EndProbe final : public PlaybackBackend {
public:
    explicit EndProbe(std::unique_ptr<PlaybackBackend> inner) : inner_(std::move(inner)) {}
    void Load(const QString& path) override {
        events.push_back("load@" + std::to_string(ticks));
        command([&] { inner_->Load(path); });
    }
    void Play() override {
        command([&] { inner_->Play(); });
    }
    void Pause() override {
        command([&] { inner_->Pause(); });
    }
    void Stop() override {
        command([&] { inner_->Stop(); });
    }
    void Seek(int ms) override {
        command([&] { inner_->Seek(ms); });
    }
    void PrepareNext(const QString& path) override { inner_->PrepareNext(path); }
    PlayerState State() override { return inner_->State(); }
    int Position() override { return inner_->Position(); }
    int Length() override { return inner_->Length(); }
    bool WatchPosition(std::function<void(int)> listener) override {
        return inner_->WatchPosition(std::move(listener));
    }
    bool SetChangeListener(std::function<void()> listener) override {
        return inner_->SetChangeListener([this, listener = std::move(listener)] {
            const PlayerState now = inner_->State();
            if (!inCommand_ && last_ == PlayerState::Playing && now == PlayerState::Stopped)
                events.push_back("end@" + std::to_string(ticks));
            last_ = now;
            listener();
        });
    }

    std::vector<std::string> events;
    int ticks = 0;

private:
    template <typename F> void command(F run) {
        inCommand_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{inCommand_};
        run();
    }

    std::unique_ptr<PlaybackBackend> inner_;
    bool inCommand_ = false;
    PlayerState last_ = PlayerState::NotReady;
};

// Counts what would cost the machine a wake-up or a repaint.
class Activity : public QObject {
public:
    explicit Activity(QTimer* timer) {
        QObject::connect(timer, &QTimer::timeout, this, [this] { ++ticks; });
        qApp->installEventFilter(this);
    }
    ~Activity() override { qApp->removeEventFilter(this); }
    int ticks = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct HeardBook {
    explicit HeardBook(int fragments, int secondsEach) {
        f = std::make_unique<FormFixture>([this] {
            auto made = std::make_unique<EndProbe>(makeMpv());
            probe = made.get();
            return made;
        });
        book.startIni({"quiet", "Тихо", "start.htm", "mp3"});
        book.pages();
        // A longer fragment is the one-second tone over and over: frames simply follow frames.
        const QByteArray second = readFile(toneMp3());
        for (int i = 1; i <= fragments; ++i)
            book.write(QStringLiteral("mp3/%1.mp3").arg(i), second.repeated(secondsEach));
        // Connected after the program's own handler: counts the ticks that have been handled.
        QObject::connect(f->playback().Timer1, &QTimer::timeout, [p = probe] { ++p->ticks; });
        f->session().FormCreate();
        f->form().show();
    }
    int position() const { return f->backend().Position(); }
    // The test sound server takes a while to start taking sound: from then on, the position moves.
    void awaitSound() {
        ASSERT_TRUE(waitUntil([&] { return position() >= 1000; }, 8000));
    }
    // Lets the sound play on for a while: the book's own time is the clock.
    void listen(int ms) {
        const int until = position() + ms;
        ASSERT_TRUE(waitUntil([&] { return position() >= until; }, 4 * ms + 5000));
    }
    void hideEverything() {
        f->zakl()->hide();
        f->html()->hide();
        f->info()->hide();
        f->form().showMinimized();
        // The last of the windows' own work: the minimised player has nothing due.
        ASSERT_TRUE(waitUntil(
            [&] { return f->form().isMinimized() && !f->playback().Timer1->isActive(); }, 5000));
    }
    TempBook book;
    std::unique_ptr<FormFixture> f;
    EndProbe* probe = nullptr;
};

} // namespace

TEST(QuietPlayback, TheNextFragmentFollowsTheEndAtOnceSeenOrNot) {
    for (const bool seen : {true, false}) {
        HeardBook run(2, 1);
        ASSERT_EQ(run.f->playback().CurrentFragment(), 0);
        if (!seen)
            run.hideEverything();
        ASSERT_TRUE(waitUntil([&] { return run.f->playback().CurrentFragment() == 1; }, 15000))
            << (seen ? "seen" : "minimised");
        // Loaded at the first tick after the end, which the end itself asked for.
        const std::vector<std::string>& events = run.probe->events;
        ASSERT_EQ(events.size(), 3u);
        const std::string at = events[1].substr(events[1].find('@'));
        EXPECT_EQ((std::vector{events[1], events[2]}), (std::vector{"end" + at, "load" + at}))
            << (seen ? "seen" : "minimised");
    }
}

TEST(QuietPlayback, AMinimisedPlayerNeitherTicksNorPaintsWhilePlaying) {
    HeardBook run(1, 10);
    run.awaitSound();
    run.hideEverything();
    ASSERT_EQ(run.f->backend().State(), PlayerState::Playing);
    const QString shown = run.f->ui().Time->text();
    const Activity activity(run.f->playback().Timer1);
    run.listen(3000);
    EXPECT_EQ(run.f->backend().State(), PlayerState::Playing);
    EXPECT_EQ(activity.paints, 0);
    EXPECT_EQ(activity.ticks, 0);
    EXPECT_EQ(run.f->ui().Time->text(), shown);

    // Brought back, it shows where playback is at once (at the first tick, which the showing
    // asks for) and keeps it current.
    int shownAtTick = -1;
    QObject::connect(run.f->ui().Time, &QLineEdit::textChanged,
                     [&] { shownAtTick = shownAtTick < 0 ? activity.ticks : shownAtTick; });
    run.f->form().showNormal();
    ASSERT_TRUE(waitUntil([&] { return run.f->ui().Time->text() > shown; }, 5000));
    EXPECT_EQ(shownAtTick, 0);
    const QString back = run.f->ui().Time->text();
    EXPECT_TRUE(waitUntil([&] { return run.f->ui().Time->text() > back; }, 1500));
}

TEST(QuietPlayback, OnTheScreenItTicksAboutAsOftenAsTheDisplayChanges) {
    HeardBook run(1, 10);
    run.awaitSound();
    ASSERT_EQ(run.f->backend().State(), PlayerState::Playing);
    QStringList times;
    QObject::connect(run.f->ui().Time, &QLineEdit::textChanged,
                     [&](const QString& t) { times.append(t); });
    const Activity activity(run.f->playback().Timer1);
    int barMoves = 0; // the bar's own signal is held while a tick moves it
    QObject::connect(run.f->playback().Timer1, &QTimer::timeout,
                     [&, last = run.f->ui().Track->value()]() mutable {
                         barMoves += run.f->ui().Track->value() != last;
                         last = run.f->ui().Track->value();
                     });
    run.listen(3000);
    // Each second shows once, in order, and the bar moves on.
    ASSERT_GE(times.size(), 2);
    for (qsizetype i = 1; i < times.size(); ++i)
        EXPECT_LT(times[i - 1], times[i]);
    EXPECT_GT(barMoves, 10);
    // A ten-second fragment on a bar some hundreds of pixels wide moves a pixel every few
    // tens of milliseconds: fewer ticks than a 10 ms poll, and few beyond the moves (the sound's
    // clock goes in steps, so a tick may come a little early and look again).
    EXPECT_LT(activity.ticks, 3000 / 10 * 2 / 3);
    EXPECT_LE(activity.ticks, 3 * (barMoves + times.size()) + 6);
}

TEST(QuietPlayback, APausedPlayerSleepsAndWakesForTheNextCommand) {
    HeardBook run(1, 8);
    run.f->commands().ToolButton2Click();
    ASSERT_EQ(run.f->backend().State(), PlayerState::Paused);
    // The tick that shows the pause, and then nothing is due.
    ASSERT_TRUE(waitUntil([&] { return !run.f->playback().Timer1->isActive(); }, 5000));
    const Activity activity(run.f->playback().Timer1);
    QTest::qWait(1500); // a while of nothing: no tick in it
    EXPECT_EQ(activity.ticks, 0);
    EXPECT_TRUE(run.f->ui().ToolButton2->isEnabled());

    run.f->session().ToolButton3Click(); // stop: the Pause button goes off at the next tick
    ASSERT_TRUE(waitUntil([&] { return !run.f->ui().ToolButton2->isEnabled(); }, 5000));
    EXPECT_LE(activity.ticks, 1);
}

TEST(QuietPlayback, StoppedAtTheBooksEndOrAfterAFailedOpenTheTimerSleepsUntilPlayingWakesIt) {
    const struct {
        const char* name;
        int fragments;
        int secondsEach;
        std::function<void(HeardBook&)> halt;   // leaves nothing playing
        std::function<void(HeardBook&)> resume; // plays again
    } cases[] = {
        {"stopped", 1, 8, [](HeardBook& run) { run.f->session().ToolButton3Click(); },
         [](HeardBook& run) { run.f->commands().ToolButton1Click(); }},
        {"at the book's end", 1, 1,
         [](HeardBook& run) {
             ASSERT_TRUE(waitUntil([&] { return run.f->backend().State() == PlayerState::Stopped; },
                                   15000));
             EXPECT_EQ(run.f->playback().PlayRequested(), 1);
         },
         [](HeardBook& run) { run.f->commands().ToolButton1Click(); }},
        {"after a failed open", 2, 1,
         [](HeardBook& run) {
             run.book.write(QStringLiteral("mp3/2.mp3"), QByteArray(4000, 'x'));
             ASSERT_TRUE(waitUntil(
                 [&] {
                     return run.f->playback().CurrentFragment() == 1 &&
                            run.f->backend().State() == PlayerState::NotReady;
                 },
                 15000));
         },
         [](HeardBook& run) { run.f->playback().PreviousFragment(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeardBook run(c.fragments, c.secondsEach);
        c.halt(run);
        ASSERT_TRUE(waitUntil([&] { return !run.f->playback().Timer1->isActive(); }, 5000));
        EXPECT_NE(run.f->backend().State(), PlayerState::Playing);
        const Activity activity(run.f->playback().Timer1);
        c.resume(run);
        EXPECT_EQ(run.f->backend().State(), PlayerState::Playing);
        // Playing, it ticks on by itself as the display moves.
        EXPECT_TRUE(waitUntil([&] { return activity.ticks >= 3; }, 10000));
    }
}
