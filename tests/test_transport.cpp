#include "bookmarks/srcbook.h"
#include "support.h"
#include "ui_main.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Three one-second fragments in two chapters.
struct Book3 {
    explicit Book3(std::function<std::unique_ptr<PlaybackBackend>()> make = {}) : f(make) {
        book.startIni({"three", "Три", "start.htm", "mp3"});
        book.pages();
        book.mp3("mp3/a/1.mp3", std::pair{QStringLiteral("A"), QStringLiteral("one")});
        book.mp3("mp3/a/2.mp3", std::pair{QStringLiteral("A"), QStringLiteral("two")});
        book.mp3("mp3/b/3.mp3", std::pair{QStringLiteral("B"), QStringLiteral("three")});
        f.form->FormCreate();
    }
    TempBook book;
    FormFixture f;
    TForm1& form() { return *f.form; }
    PlaybackBackend& backend() { return form().Backend(); }
};

} // namespace

TEST(Transport, PlaysTheWholeBookOnItsOwnAndStopsAfterTheLast) {
    Book3 b(makeMpv);
    QStringList titles{b.form().form().Glav->text()};
    QObject::connect(b.form().form().Glav, &QLineEdit::textChanged,
                     [&](const QString& t) { titles.append(t); });
    ASSERT_TRUE(waitUntil(
        [&] {
            return b.form().CurrentFragment == 2 && b.backend().State() == PlayerState::Stopped;
        },
        20000)); // the test sound server holds two seconds of each fragment
    EXPECT_EQ(titles, (QStringList{"A - one", "A - two", "B - three"}));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(b.form().CurrentFragment, 2);
    EXPECT_EQ(b.backend().State(), PlayerState::Stopped);
    EXPECT_EQ(b.form().PlayRequested, 1); // asked again on every tick, refused every time
    EXPECT_EQ(b.form().form().Time->text(), QStringLiteral("00:01"));
}

TEST(Transport, AfterThePlainStopTheToggleDoesNotMoveOn) {
    Book3 b(makeMpv);
    b.form().N3Click();
    EXPECT_EQ(b.backend().State(), PlayerState::Stopped);
    EXPECT_EQ(b.backend().Position(), 0);
    EXPECT_EQ(b.form().PlayRequested, 0);
    EXPECT_TRUE(b.form().form().ToolButton3->isChecked());
    EXPECT_EQ(b.form().Zakl->Count(), 0); // no bookmark from the plain stop

    b.form().N2Click();
    EXPECT_EQ(b.backend().State(), PlayerState::Playing);
    EXPECT_TRUE(b.form().form().ToolButton1->isChecked());
    ASSERT_TRUE(waitUntil([&] { return b.backend().State() == PlayerState::Stopped; }, 4000));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(b.form().CurrentFragment, 0);

    b.form().ToolButton1Click(); // the Play button asks for the book to go on
    EXPECT_EQ(b.form().PlayRequested, 1);
    ASSERT_TRUE(waitUntil([&] { return b.form().CurrentFragment == 1; }, 4000));
}

TEST(Transport, ThePositionBarSeeksAndATickMovesItWithoutSeeking) {
    Book3 b(makeMpv);
    b.form().N3Click();
    b.form().TrackChange(500);
    EXPECT_TRUE(b.form().Timer1->isActive());
    EXPECT_EQ(b.form().PlayRequested, 1);
    EXPECT_EQ(b.backend().State(), PlayerState::Playing);
    EXPECT_NEAR(b.backend().Position(), b.backend().Length() / 2, 60);

    b.form().N2Click(); // pause, then let ticks move the bar
    const int position = b.backend().Position();
    waitUntil([] { return false; }, 100);
    EXPECT_NEAR(b.form().form().Track->value(), position * 1000 / b.backend().Length(), 2);
    EXPECT_EQ(b.backend().Position(), position); // the tick's move did not seek
}

TEST(Transport, JumpTargets) {
    struct Case {
        int mode;
        int position;
        bool forward;
        int target;
        std::vector<QString> calls;
    } cases[] = {
        {0, 6000, false, 1000, {"Seek", "Play"}},
        {0, 5000, false, 0, {"Seek", "Play"}},
        {0, 4999, false, 0, {"Seek", "Play"}},
        {0, 900, true, 5900, {"Seek", "Play"}}, // past the 1000 ms length, unchanged
        {1, 6000, false, 1000, {"Pause", "Seek", "Play"}},
        {1, 100, true, 5100, {"Pause", "Seek", "Play"}},
    };
    Book3 b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        b.form().PlayerMode = c.mode;
        b.f.scripted->position = c.position;
        b.f.scripted->calls.clear();
        b.f.scripted->seeks.clear();
        b.form().PlayRequested = 0;
        c.forward ? b.form().ToolButton7Click() : b.form().ToolButton6Click();
        EXPECT_EQ(b.f.scripted->seeks, std::vector<int>{c.target});
        EXPECT_EQ(b.f.scripted->calls, c.calls);
        EXPECT_EQ(b.form().PlayRequested, 0);
    }
}

TEST(Transport, StopWithBookmarkTakesTheBookmarkBeforeRewinding) {
    Book3 b;
    ScriptedBackend& s = *b.f.scripted;
    struct Case {
        int mode;
        PlayerState state;
        std::vector<QString> calls;
        int bookmarks;
    } cases[] = {
        {0, PlayerState::Stopped, {}, 0},
        {0, PlayerState::Playing, {"Stop", "Seek"}, 1},
        {1, PlayerState::Playing, {"Pause", "Stop", "Seek"}, 1},
        {1, PlayerState::Paused, {"Stop", "Seek"}, 1}, // no un-pausing first
    };
    for (const Case& c : cases) {
        b.form().PlayerMode = c.mode;
        s.state = c.state;
        s.position = 61234;
        s.calls.clear();
        s.seeks.clear();
        const int before = b.form().Zakl->Count();
        b.form().PlayRequested = 1;
        b.form().ToolButton3Click();
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(b.form().Zakl->Count() - before, c.bookmarks);
        if (c.bookmarks) {
            EXPECT_EQ(b.form().PlayRequested, 0);
            EXPECT_EQ(TZakl::PositionText(b.form().Zakl->Item(0)), QStringLiteral("0,61234"));
            EXPECT_EQ(s.seeks, std::vector<int>{0});
            EXPECT_TRUE(b.form().form().ToolButton3->isChecked());
        } else {
            EXPECT_EQ(b.form().PlayRequested, 1);
            EXPECT_FALSE(b.form().form().ToolButton3->isChecked());
        }
    }
}

TEST(Transport, PlayAndPauseButtonsOnlyActWhenTheyShould) {
    Book3 b;
    ScriptedBackend& s = *b.f.scripted;
    s.calls.clear();
    b.form().ToolButton1Click(); // already playing
    s.state = PlayerState::Stopped;
    b.form().ToolButton2Click(); // not playing
    EXPECT_TRUE(s.calls.empty());
    s.state = PlayerState::Paused;
    b.form().PlayRequested = 0;
    b.form().ToolButton1Click();
    EXPECT_EQ(s.calls, std::vector<QString>{"Play"});
    EXPECT_EQ(b.form().PlayRequested, 1);
}

TEST(Transport, TickShowsPositionLengthAndButtonStates) {
    Book3 b;
    ScriptedBackend& s = *b.f.scripted;
    b.form().Timer1->stop();
    b.form().PlayRequested = 0;
    struct Case {
        PlayerState state;
        int position;
        int length;
        const char* time;
        const char* len;
        int track;
        bool pauseEnabled;
    } cases[] = {
        {PlayerState::Playing, 61234, 200000, "01:01", "03:20", 306, true},
        {PlayerState::Paused, 4500000, 6000000, "75:00", "100:00", 750, true},
        {PlayerState::Stopped, 0, -1000, "00:00", "00:-1", 0, false},
        {PlayerState::Stopped, 3000000, 2500000, "50:00", "41:40", 1000, false},
    };
    for (const Case& c : cases) {
        s.state = c.state;
        s.position = c.position;
        s.length = c.length;
        b.form().Timer1Timer();
        EXPECT_EQ(b.form().form().Time->text(), QString::fromLatin1(c.time));
        EXPECT_EQ(b.form().form().Len->text(), QString::fromLatin1(c.len));
        EXPECT_EQ(b.form().form().Track->value(), c.track);
        EXPECT_EQ(b.form().form().ToolButton2->isEnabled(), c.pauseEnabled);
        EXPECT_TRUE(b.form().form().ToolBar1->isEnabled());
    }
    EXPECT_TRUE(s.seeks.empty());
    EXPECT_EQ(b.form().form().ToolButton10->isChecked(), b.form().Zakl->isVisible());
}

TEST(Transport, ATickThatSitsInAPromptIsNotRepeated) {
    Book3 b;
    ScriptedBackend& s = *b.f.scripted;
    b.form().Timer1->stop();
    QFile::remove(b.form().FragmentFiles[1]);
    s.state = PlayerState::Stopped;
    b.form().PlayRequested = 1;
    int nested = 0;
    b.f.dialogs.answer(MbResult::Ok, [&] {
        b.form().Timer1Timer(); // a tick arriving while the prompt is open
        ++nested;
    });
    b.f.dialogs.answer(MbResult::Ok, [&] { b.book.mp3("mp3/a/2.mp3"); });
    b.form().Timer1Timer();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(b.f.dialogs.messages.size(), 2u);
    EXPECT_EQ(b.form().CurrentFragment, 1);
}

TEST(Transport, ClosingStopsLeavesABookmarkWhenActiveAndAlwaysWrites) {
    struct Case {
        int mode;
        PlayerState state;
        std::vector<QString> calls;
        bool bookmark;
    } cases[] = {
        {0, PlayerState::Playing, {"Stop"}, true},
        {0, PlayerState::Paused, {"Stop"}, true},
        {0, PlayerState::Stopped, {}, false},
        {1, PlayerState::Playing, {"Pause", "Stop"}, true},
        {1, PlayerState::Paused, {"Stop"}, true},
    };
    for (const Case& c : cases) {
        Book3 b;
        b.form().PlayerMode = c.mode;
        b.f.scripted->state = c.state;
        b.f.scripted->position = 2500;
        b.f.scripted->calls.clear();
        b.form().close();
        EXPECT_EQ(b.f.scripted->calls, c.calls);
        EXPECT_EQ(b.form().PlayRequested, 0);
        const QByteArray written = readFile(b.f.settingsFile());
        EXPECT_FALSE(written.isEmpty());
        EXPECT_EQ(written.contains("A - one.(00:02)\n0,2500\n"), c.bookmark);
    }
}
