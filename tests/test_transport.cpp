#include "support.h"
#include "windows/bookmarkswindow.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Three one-second fragments in two chapters.
struct Book3 {
    explicit Book3(std::function<std::unique_ptr<PlaybackBackend>()> make = {}) : f(make) {
        book.threeFragments();
        f.session().FormCreate();
    }
    TempBook book;
    FormFixture f;
    TForm1& form() { return f.form(); }
    Commands& commands() { return f.commands(); }
    TZakl* zakl() { return f.zakl(); }
    Playback& playback() { return f.playback(); }
    PlaybackBackend& backend() { return f.backend(); }
};

} // namespace

TEST(Transport, PlaysTheWholeBookOnItsOwnAndStopsAfterTheLast) {
    Book3 b(makeMpv);
    QStringList titles{b.f.ui().Glav->text()};
    QObject::connect(b.f.ui().Glav, &QLineEdit::textChanged,
                     [&](const QString& t) { titles.append(t); });
    ASSERT_TRUE(waitUntil(
        [&] {
            return b.playback().CurrentFragment() == 2 &&
                   b.backend().State() == PlayerState::Stopped;
        },
        40000)); // the test sound server holds two seconds of each fragment; a busy machine more
    EXPECT_EQ(titles, (QStringList{"A - one", "A - two", "B - three"}));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(b.playback().CurrentFragment(), 2);
    EXPECT_EQ(b.backend().State(), PlayerState::Stopped);
    EXPECT_EQ(b.playback().PlayRequested(), 1); // asked again on every tick, refused every time
    EXPECT_EQ(b.f.ui().Time->text(), QStringLiteral("00:01"));
}

TEST(Transport, AfterThePlainStopTheToggleDoesNotMoveOn) {
    Book3 b(makeMpv);
    b.commands().N3Click();
    EXPECT_EQ(b.backend().State(), PlayerState::Stopped);
    EXPECT_EQ(b.backend().Position(), 0);
    EXPECT_EQ(b.playback().PlayRequested(), 0);
    EXPECT_TRUE(b.f.ui().ToolButton3->isChecked());
    EXPECT_EQ(b.zakl()->Count(), 0); // no bookmark from the plain stop

    b.commands().N2Click();
    EXPECT_EQ(b.backend().State(), PlayerState::Playing);
    EXPECT_TRUE(b.f.ui().ToolButton1->isChecked());
    ASSERT_TRUE(waitUntil([&] { return b.backend().State() == PlayerState::Stopped; }, 4000));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(b.playback().CurrentFragment(), 0);

    b.commands().ToolButton1Click(); // the Play button asks for the book to go on
    EXPECT_EQ(b.playback().PlayRequested(), 1);
    ASSERT_TRUE(waitUntil([&] { return b.playback().CurrentFragment() == 1; }, 4000));
}

TEST(Transport, ForwardOrTheBarPastTheEndMovesOnToTheNextFragment) {
    // One-second fragments: forward at once lands past the end, as does the bar at its end.
    for (const bool bar : {false, true}) {
        SCOPED_TRACE(bar ? "the bar" : "forward");
        Book3 b(makeMpv);
        bar ? b.commands().TrackChange(1000) : b.commands().ToolButton7Click();
        // The fragment ended there: it does not start again from its beginning.
        EXPECT_EQ(b.backend().State(), PlayerState::Stopped);
        EXPECT_EQ(b.backend().Position(), b.backend().Length());
        ASSERT_TRUE(waitUntil([&] { return b.playback().CurrentFragment() == 1; }, 4000));
        EXPECT_EQ(b.backend().State(), PlayerState::Playing);
        EXPECT_EQ(b.f.ui().Glav->text(), QStringLiteral("A - two"));
    }
}

TEST(Transport, ThePositionBarSeeksAndATickMovesItWithoutSeeking) {
    Book3 b(makeMpv);
    b.commands().N3Click();
    b.commands().TrackChange(500);
    EXPECT_TRUE(b.playback().Timer1->isActive());
    EXPECT_EQ(b.playback().PlayRequested(), 1);
    EXPECT_EQ(b.backend().State(), PlayerState::Playing);
    EXPECT_NEAR(b.backend().Position(), b.backend().Length() / 2, 60);

    b.commands().N2Click(); // pause, then let ticks move the bar
    const int position = b.backend().Position();
    waitUntil([] { return false; }, 100);
    EXPECT_NEAR(b.f.ui().Track->value(), position * 1000 / b.backend().Length(), 2);
    EXPECT_EQ(b.backend().Position(), position); // the tick's move did not seek
}

TEST(Transport, ClosingLeavesABookmarkWhenActiveAndAlwaysWritesTheFile) {
    const struct {
        const char* name;
        PlayerState state;
        bool bookmark;
    } cases[] = {
        {"playing", PlayerState::Playing, true},
        {"paused", PlayerState::Paused, true},
        {"stopped", PlayerState::Stopped, false},
    };
    for (const auto& c : cases) {
        Book3 b;
        b.f.scripted->Force(c.state, 2500, 60000);
        b.form().close();
        EXPECT_EQ(b.backend().State(), PlayerState::Stopped) << c.name;
        EXPECT_EQ(b.playback().PlayRequested(), 0) << c.name;
        const QByteArray written = readFile(b.f.settingsFile());
        EXPECT_FALSE(written.isEmpty()) << c.name;
        EXPECT_EQ(written.contains("A - one.(00:02)\n0,2500\n"), c.bookmark) << c.name;
    }
}
