// The playback logic without any window: what it shows, asks and plays.
#include "platform/errors.h"
#include "player/playback.h"
#include "support.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Records what the playback logic shows and asks.
struct RecordingHost : PlaybackHost, PlaybackView {
    // Not owned. Bench sets it once the Playback exists; SetBookmark and CloseProgram go through
    // it, so a host without it must not be asked for either.
    Playback* playback = nullptr;
    QString title;
    int opened = 0;
    TransportButton transport = TransportButton::None;
    bool pauseEnabled = false;
    int notReady = 0;
    std::optional<TickInfo> tick;
    QStringList pages;
    std::deque<bool> discAnswers; // OK when it runs out
    int discPrompts = 0;
    int closes = 0;
    // Where the device stood at each bookmark.
    std::vector<std::pair<PlayerState, int>> bookmarks;
    // Runs inside AskForDisc before the answer is taken, so a test can bring a file back or call
    // into the playback logic while the prompt is open.
    std::function<void()> duringPrompt;

    void ShowTitle(const QString& t) override { title = t; }
    void ShowFragmentOpened() override {
        ++opened;
        transport = TransportButton::Play;
    }
    void ShowTransport(TransportButton down) override { transport = down; }
    void ShowPauseEnabled(bool enabled) override { pauseEnabled = enabled; }
    void ShowNotReady() override { ++notReady; }
    void ShowTick(const TickInfo& t) override { tick = t; }
    // A display of whole seconds.
    int NextVisibleChange(const TickInfo& t) override { return (t.position / 1000 + 1) * 1000; }
    // Throws on a page that is not on disk, so a wrong name is not recorded as shown. A bare name
    // such as help.htm is looked up in the working directory.
    void ShowIllustrations(const QString& page) override {
        if (!QFile::exists(page))
            throw AppError("Can't locate file: " + page);
        pages.append(page);
    }
    // Counts the prompt, runs the hook, then takes the next scripted answer. Because the hook
    // comes first, a prompt opened from within it is counted and answered before the outer one.
    bool AskForDisc() override {
        ++discPrompts;
        if (duringPrompt)
            duringPrompt();
        if (discAnswers.empty())
            return true;
        const bool ok = discAnswers.front();
        discAnswers.pop_front();
        return ok;
    }
    void CloseProgram() override {
        ++closes;
        playback->HaltForClose();
    }
    // Reads the device at the moment of the call, so the recorded state and place show what had
    // been done to it before the bookmark was asked for.
    void SetBookmark() override {
        PlaybackBackend& b = playback->Backend();
        bookmarks.emplace_back(b.State(), b.Position());
    }
    int peerLost = 0;
    void PeerLost() override { ++peerLost; }
};

// A book of one-second fragments in two chapters, played on the scripted clock.
struct Bench {
    // Leaves fragment 0 of three open and playing, with PlayRequested at 1. Fragments 0 and 1 lie
    // in folder a, 2 in folder b. The files must exist before the catalogue is built, and the
    // choice of player must be set before ConnectBackend acts on it.
    explicit Bench(bool external = false) {
        book.pages();
        // Character 6 of the path is the file's digit, so mp3/a/2.mp3 gets the title 2 and is
        // shown as "A - 2".
        for (const char* f : {"mp3/a/1.mp3", "mp3/a/2.mp3", "mp3/b/3.mp3"})
            book.mp3(f, std::pair{QStringLiteral("A"), QString::fromLatin1(f).mid(6, 1)});
        // The clock is read through this, so a Bench must stay where it was built. The raw pointer
        // is taken before the move hands the backend over.
        auto media = std::make_unique<ScriptedBackend>([this] { return now; });
        builtin = media.get();
        // Each connection makes a new backend and points outside at it; a reference taken from
        // device() earlier then no longer means the current player.
        playback = std::make_unique<Playback>(std::move(media), [this](const QString&) {
            auto other = std::make_unique<ScriptedBackend>([this] { return now; }, true);
            outside = other.get();
            return other;
        });
        host.playback = playback.get();
        playback->SetHost(&host);
        playback->SetView(&host);
        playback->SetPlayerChoice(external ? 1 : 0, "/usr/bin/player");
        playback->ConnectBackend();
        EXPECT_TRUE(playback->BuildCatalogue("mp3"));
        EXPECT_TRUE(playback->OpenFragment(0));
        device().Force(PlayerState::Playing, 0, 60000); // long enough to jump around in
    }
    ScriptedBackend& device() { return playback->PlayerMode() == 1 ? *outside : *builtin; }
    // Moves the scripted clock and then calls the timer's handler directly, so no event loop is
    // needed and one call is one tick. With 0 the handler runs while time stands still.
    void tick(int ms = 0) {
        now += ms;
        playback->Timer1Timer();
    }
    TempBook book;
    qint64 now = 0;
    RecordingHost host;
    ScriptedBackend* builtin = nullptr;
    ScriptedBackend* outside = nullptr;
    // Declared last and therefore destroyed first, while the host, the clock and the book still
    // exist.
    std::unique_ptr<Playback> playback;
};

} // namespace

TEST(Playback, OpeningShowsTheTitleAndTheIllustrationPageAndPlays) {
    Bench b;
    b.book.write("mp3/a/2.htm", "<p>two</p>");
    ASSERT_TRUE(b.playback->OpenFragment(1));
    EXPECT_EQ(b.host.title, QStringLiteral("A - 2"));
    EXPECT_EQ(b.playback->CurrentFragment(), 1);
    EXPECT_EQ(b.playback->PlayRequested(), 1);
    EXPECT_EQ(b.builtin->State(), PlayerState::Playing);
    EXPECT_TRUE(b.builtin->loaded.endsWith("mp3/a/2.mp3"));
    EXPECT_TRUE(b.playback->Timer1->isActive());
    EXPECT_TRUE(b.host.pages.last().endsWith("mp3/a/2.htm"));
    ASSERT_TRUE(b.playback->OpenFragment(2)); // no page beside it: the help page
    EXPECT_EQ(b.host.pages.last(), QStringLiteral("help.htm"));
}

// The catalogue holds 0 to 2, so -1 and 3 are the nearest wrong values on each side. A refusal
// asks for no disc and leaves the fragment Bench opened current.
TEST(Playback, IndicesOutsideTheCatalogueAreRefused) {
    Bench b;
    const int opened = b.host.opened;
    for (int index : {-1, 3, 1000})
        EXPECT_FALSE(b.playback->OpenFragment(index)) << index;
    EXPECT_EQ(b.host.opened, opened);
    EXPECT_EQ(b.playback->CurrentFragment(), 0);
    EXPECT_EQ(b.host.discPrompts, 0);
}

TEST(Playback, AMissingFileIsAskedForUntilItIsBackOrTheUserGivesUp) {
    Bench b;
    const QString path = b.playback->FragmentFiles()[2];
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    // Both prompts are answered OK, but the file returns only during the second. After the first
    // it is still missing, so the playback logic asks again; after the second it opens fragment 2.
    b.host.discAnswers = {true, true};
    int prompts = 0;
    b.host.duringPrompt = [&] {
        if (++prompts == 2)
            writeFile(path, bytes);
    };
    EXPECT_TRUE(b.playback->OpenFragment(2));
    EXPECT_EQ(b.host.discPrompts, 2);
    EXPECT_EQ(b.playback->CurrentFragment(), 2);

    QFile::remove(b.playback->FragmentFiles()[1]);
    b.host.duringPrompt = nullptr;
    // A refusal ends the asking, closes the program and leaves the last fragment opened, 2, as the
    // current one.
    b.host.discAnswers = {false};
    EXPECT_FALSE(b.playback->OpenFragment(1));
    EXPECT_EQ(b.host.closes, 1);
    EXPECT_EQ(b.playback->CurrentFragment(), 2);
    EXPECT_EQ(b.playback->PlayRequested(), 0);
}

TEST(Playback, JumpsMoveFiveSecondsAndLeavePlayRequestedAlone) {
    // A jump adds or takes 5000 ms. Back from 6000 gives 1000, from 5000 gives 0, and from 4999
    // the result of -1 is raised to 0.
    const struct {
        const char* name;
        bool external;
        int from;
        bool forward;
        int to;
    } cases[] = {
        {"back from 6 s", false, 6000, false, 1000},
        {"back from exactly 5 s", false, 5000, false, 0},
        {"back from below 5 s", false, 4999, false, 0},
        {"forward", false, 900, true, 5900},
        {"external back", true, 6000, false, 1000},
        {"external forward", true, 100, true, 5100},
    };
    for (const auto& c : cases) {
        Bench b(c.external);
        b.playback->PlainStop(); // PlayRequested 0, and it must stay so
        // PlainStop has halted and rewound the device, so the starting place is set after it.
        b.device().Force(PlayerState::Playing, c.from);
        c.forward ? b.playback->JumpForward() : b.playback->JumpBack();
        EXPECT_EQ(b.device().Position(), c.to) << c.name;
        EXPECT_EQ(b.device().State(), PlayerState::Playing) << c.name;
        EXPECT_EQ(b.playback->PlayRequested(), 0) << c.name;
    }
}

// From 57000 of 60000 a jump forward would reach 62000, SeekBar(1000) means the whole length, and
// SeekTo asks for 70000; each lands on 60000. The device stops there, and the next tick takes that
// as the end of the fragment.
TEST(Playback, AJumpToOrPastTheEndEndsTheFragmentAndTheBookMovesOn) {
    const struct {
        const char* name;
        bool external;
        std::function<void(Playback&)> jump;
    } cases[] = {
        {"forward within the last five seconds", false, [](Playback& p) { p.JumpForward(); }},
        {"external forward within the last five seconds", true,
         [](Playback& p) { p.JumpForward(); }},
        {"the bar dragged to its end", false, [](Playback& p) { p.SeekBar(1000); }},
        {"external bar dragged to its end", true, [](Playback& p) { p.SeekBar(1000); }},
        {"a seek past the end", false, [](Playback& p) { p.SeekTo(70000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(c.external);
        b.device().Force(PlayerState::Playing, 57000, 60000);
        c.jump(*b.playback);
        EXPECT_EQ(b.device().State(), PlayerState::Stopped);
        EXPECT_EQ(b.device().Position(), 60000); // not back at its start
        // PlayRequested is still 1, so this tick opens fragment 1. The clock moves before the
        // handler runs, hence the position of 0 afterwards.
        b.tick(10);
        EXPECT_EQ(b.playback->CurrentFragment(), 1);
        EXPECT_EQ(b.device().State(), PlayerState::Playing);
        EXPECT_EQ(b.device().Position(), 0);
    }
    // When the book is not to go on (a fragment started by the toggle after a plain stop), the
    // fragment stays at its end as at a natural end.
    Bench b;
    // PlainStop clears PlayRequested, and TogglePlay starts the device without setting it again.
    // With the request at 0 the tick finds the same stop at 60000 but opens nothing.
    b.playback->PlainStop();
    b.playback->TogglePlay();
    b.device().Force(PlayerState::Playing, 57000, 60000);
    b.playback->JumpForward();
    b.tick(10);
    EXPECT_EQ(b.playback->CurrentFragment(), 0);
    EXPECT_EQ(b.device().State(), PlayerState::Stopped);
    EXPECT_EQ(b.device().Position(), 60000);
}

// A loss is handled once per connection: the first tick after it takes the bookmark, clears
// PlayRequested and reports it, and the ticks that follow add nothing.
TEST(Playback, AnExternalPlayerThatLeftKeepsThePlaceMarksItAndIsToldOfOnce) {
    Bench b(true);
    ASSERT_TRUE(b.playback->OpenFragment(1));
    b.device().Force(PlayerState::Playing, 2500, 60000);
    // Lets the playback logic see the device active before it goes. A player that was idle at its
    // last tick gets no bookmark when it is lost.
    b.tick(10);
    // Gone: it stands stopped where it was last known to be.
    b.device().gone = true;
    b.device().Force(PlayerState::Stopped, 2600, 60000);
    for (int i = 0; i < 5; ++i)
        b.tick(10);
    EXPECT_EQ(b.playback->CurrentFragment(), 1); // nothing moved on
    EXPECT_EQ(b.playback->PlayRequested(), 0);
    EXPECT_EQ(b.host.transport, TransportButton::Stop);
    ASSERT_EQ(b.host.bookmarks.size(), 1u);
    EXPECT_EQ(b.host.bookmarks[0], std::pair(PlayerState::Stopped, 2600));
    EXPECT_EQ(b.host.peerLost, 1);
    // A player connected afresh may be lost again, and is told of again.
    b.playback->ConnectBackend();
    ASSERT_TRUE(b.playback->OpenFragment(1));
    b.device().gone = true;
    b.tick(10);
    EXPECT_EQ(b.host.peerLost, 2);
}

// Both ways of playing must notice that the backend is gone, connect a new one through the
// factory, load the fragment that was current and go to the place kept, here 600.
TEST(Playback, AfterTheExternalPlayerLeftPlayStartsItAgainWhereTheBookWasHeard) {
    const struct {
        const char* name;
        std::function<void(Playback&)> play;
    } cases[] = {
        {"the Play button", [](Playback& p) { p.Play(); }},
        {"the menu's play/pause", [](Playback& p) { p.TogglePlay(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(true);
        ASSERT_TRUE(b.playback->OpenFragment(1));
        b.device().Force(PlayerState::Playing, 500);
        b.tick(10);
        b.device().gone = true;
        b.device().Force(PlayerState::Stopped, 600);
        b.tick(10);
        ASSERT_EQ(b.host.peerLost, 1);
        c.play(*b.playback);
        // A player started afresh, on the fragment that was lost, from the place kept.
        ASSERT_FALSE(b.outside->gone);
        EXPECT_EQ(&b.playback->Backend(), b.outside);
        EXPECT_TRUE(b.outside->loaded.endsWith("mp3/a/2.mp3"));
        EXPECT_EQ(b.outside->State(), PlayerState::Playing);
        EXPECT_EQ(b.outside->Position(), 600);
        // Five ticks of 10 ms lead from 600 to 650, short of the one-second end, so no advance is
        // due.
        for (int i = 0; i < 5; ++i)
            b.tick(10);
        EXPECT_EQ(b.playback->CurrentFragment(), 1); // nothing raced on meanwhile
        EXPECT_EQ(b.host.bookmarks.size(), 1u);
        EXPECT_EQ(b.host.peerLost, 1);
    }
}

TEST(Playback, AnExternalPlayerLostWhileNothingPlayedLeavesNoBookmark) {
    Bench b(true);
    ASSERT_TRUE(b.playback->OpenFragment(1));
    b.device().Force(PlayerState::Stopped, 0, 60000);
    // Opening the fragment had set the device playing, so the playback logic needs this tick to
    // see it stopped before the loss.
    b.tick(10);
    b.device().gone = true;
    b.tick(10);
    EXPECT_EQ(b.host.peerLost, 1);
    EXPECT_TRUE(b.host.bookmarks.empty());
}

// The bookmark must be taken between halting and rewinding: earlier the place could still move,
// later it would be 0. The built-in player is halted by a stop that keeps its position; the
// external one is paused, and stopped only after the bookmark.
TEST(Playback, StopWithBookmarkTakesItWhereThePlayerHaltedThenRewinds) {
    const struct {
        const char* name;
        bool external;
        PlayerState state;
        PlayerState heldAt; // the device's state when the bookmark was taken
    } cases[] = {
        {"built-in playing: stopped first", false, PlayerState::Playing, PlayerState::Stopped},
        {"built-in paused", false, PlayerState::Paused, PlayerState::Stopped},
        {"external playing: paused first", true, PlayerState::Playing, PlayerState::Paused},
        {"external paused: not un-paused", true, PlayerState::Paused, PlayerState::Paused},
    };
    for (const auto& c : cases) {
        Bench b(c.external);
        b.device().Force(c.state, 61234, 200000);
        b.playback->StopWithBookmark();
        ASSERT_EQ(b.host.bookmarks.size(), 1u) << c.name;
        EXPECT_EQ(b.host.bookmarks[0], std::pair(c.heldAt, 61234)) << c.name;
        EXPECT_EQ(b.device().State(), PlayerState::Stopped) << c.name;
        EXPECT_EQ(b.device().Position(), 0) << c.name;
        EXPECT_EQ(b.playback->PlayRequested(), 0) << c.name;
        EXPECT_EQ(b.host.transport, TransportButton::Stop) << c.name;
    }
}

// With nothing active both kinds of stop leave the place at 3000 and PlayRequested at 1, as Bench
// set it.
TEST(Playback, StoppingWhileNothingIsActiveOnlyReleasesTheButton) {
    for (bool withBookmark : {true, false}) {
        Bench b;
        b.device().Force(PlayerState::Stopped, 3000);
        b.host.transport = TransportButton::Stop;
        withBookmark ? b.playback->StopWithBookmark() : b.playback->PlainStop();
        EXPECT_EQ(b.host.transport, TransportButton::None);
        EXPECT_TRUE(b.host.bookmarks.empty());
        EXPECT_EQ(b.playback->PlayRequested(), 1);
        EXPECT_EQ(b.device().Position(), 3000);
    }
}

// PlainStop takes PlayRequested to 0. TogglePlay leaves it there, so the end of the fragment is
// final; Play sets it to 1, so the next end opens fragment 1.
TEST(Playback, AfterThePlainStopTheToggleDoesNotMoveOnButThePlayButtonDoes) {
    Bench b;
    b.device().Force(PlayerState::Playing, 500, 1000);
    b.playback->PlainStop();
    EXPECT_EQ(b.device().State(), PlayerState::Stopped);
    EXPECT_EQ(b.device().Position(), 0);
    EXPECT_TRUE(b.host.bookmarks.empty());

    b.playback->TogglePlay();
    EXPECT_EQ(b.host.transport, TransportButton::Play);
    b.tick(1500); // the fragment ends
    b.tick(10);
    EXPECT_EQ(b.playback->CurrentFragment(), 0);
    EXPECT_EQ(b.device().State(), PlayerState::Stopped);

    b.playback->Play();
    EXPECT_EQ(b.playback->PlayRequested(), 1);
    b.tick(2000);
    EXPECT_EQ(b.playback->CurrentFragment(), 1);
}

// Pause acts only on a playing device: a second Pause does not set a paused one going again. Play
// is what resumes it.
TEST(Playback, PlayAndPauseButtonsActOnlyWhenTheyShould) {
    Bench b;
    b.device().Force(PlayerState::Stopped, 1000);
    b.playback->Pause();
    EXPECT_EQ(b.device().State(), PlayerState::Stopped);
    b.playback->PlainStop(); // nothing active: PlayRequested stays
    b.device().Force(PlayerState::Paused, 1000);
    b.playback->Pause(); // a paused fragment stays paused
    EXPECT_EQ(b.device().State(), PlayerState::Paused);
    b.playback->Play();
    EXPECT_EQ(b.device().State(), PlayerState::Playing);
    b.playback->Pause();
    EXPECT_EQ(b.device().State(), PlayerState::Paused);
}

// The bar counts in thousandths: 500 on a length of 60000 gives 30000. Seeking by the bar also
// starts a stopped device and sets PlayRequested, unlike the jumps.
TEST(Playback, TheBarSeeksToItsShareOfTheLength) {
    Bench b;
    b.playback->PlainStop();
    b.playback->SeekBar(500);
    EXPECT_EQ(b.device().Position(), 30000);
    EXPECT_EQ(b.device().State(), PlayerState::Playing);
    EXPECT_EQ(b.playback->PlayRequested(), 1);
    EXPECT_TRUE(b.playback->Timer1->isActive());
    b.device().Force(PlayerState::Playing, 0, 3000000); // 64-bit intermediate
    // 999 times 3000000 is 2997000000, above the signed 32-bit limit of 2147483647; the result
    // fits again only after the division by 1000.
    b.playback->SeekBar(999);
    EXPECT_EQ(b.device().Position(), 2997000);
}

TEST(Playback, TicksShowTheDeviceAndAdvanceAtTheEndUntilTheLastFragment) {
    Bench b;
    b.device().Force(PlayerState::Playing, 200, 1000);
    b.tick(300);
    ASSERT_TRUE(b.host.tick);
    EXPECT_EQ(b.host.tick->position, 500);
    EXPECT_EQ(b.host.tick->length, 1000);
    EXPECT_TRUE(b.host.pauseEnabled);
    b.tick(600); // ends: the next fragment opens on the same tick
    EXPECT_EQ(b.playback->CurrentFragment(), 1);
    // The fragments last one second, so the first tick of 2000 ms ends fragment 1 and opens 2, the
    // second ends 2, and the third finds it ended. Index 3 is refused, so fragment 2 stays open
    // and stopped.
    for (int i = 0; i < 3; ++i)
        b.tick(2000);
    EXPECT_EQ(b.playback->CurrentFragment(), 2);
    EXPECT_EQ(b.device().State(), PlayerState::Stopped);
    EXPECT_FALSE(b.host.pauseEnabled);
    EXPECT_EQ(b.playback->PlayRequested(), 1); // asked again on every tick, refused each time
}

TEST(Playback, ANotReadyDeviceIsShownAndNothingElseIsAsked) {
    Bench b;
    // The file still exists, so no disc is asked for, but the device cannot load these bytes. The
    // catalogue was built earlier from the good file.
    b.book.write("mp3/a/2.mp3", QByteArray(5000, 'j'));
    EXPECT_THROW(b.playback->OpenFragment(1), AppError);
    // The index has moved although the loading failed, so NextFragment below goes on from 1.
    EXPECT_EQ(b.playback->CurrentFragment(), 1);
    b.host.tick.reset();
    b.tick(10);
    b.tick(10);
    EXPECT_EQ(b.host.notReady, 2);
    EXPECT_FALSE(b.host.tick);
    EXPECT_EQ(b.host.discPrompts, 0);
    b.playback->NextFragment(); // and the player is still usable
    EXPECT_EQ(b.device().State(), PlayerState::Playing);
}

TEST(Playback, ATickThatSitsInAPromptIsNotRepeated) {
    Bench b;
    QFile::remove(b.playback->FragmentFiles()[1]);
    // Stopped at 1000 of 1000 with PlayRequested at 1 counts as a finished fragment, so the
    // handler tries to open fragment 1, whose file is gone, and waits in the prompt.
    b.device().Force(PlayerState::Stopped, 1000, 1000);
    int nested = 0;
    b.host.duringPrompt = [&] {
        // The counter goes up before the nested call, so a hook reached from inside that call
        // would take the other branch and restore the file, which bounds the recursion.
        if (nested++ == 0)
            b.playback->Timer1Timer(); // a tick arriving while the prompt is open
        else
            b.book.mp3("mp3/a/2.mp3");
    };
    b.playback->Timer1Timer();
    EXPECT_EQ(b.host.discPrompts, 2);
    EXPECT_EQ(b.playback->CurrentFragment(), 1);
}

// HaltForClose halts as StopWithBookmark does, with a stop for the built-in player and a pause for
// the external one before the bookmark, but the place stays at 2500 instead of going back to 0.
TEST(Playback, ClosingHaltsAndBookmarksOnlyWhatWasActive) {
    const struct {
        const char* name;
        bool external;
        PlayerState state;
        // The device's state at the bookmark; nullopt means that none may be taken.
        std::optional<PlayerState> heldAt;
    } cases[] = {
        {"built-in playing", false, PlayerState::Playing, PlayerState::Stopped},
        {"built-in paused", false, PlayerState::Paused, PlayerState::Stopped},
        {"built-in stopped", false, PlayerState::Stopped, std::nullopt},
        {"external playing", true, PlayerState::Playing, PlayerState::Paused},
        {"external paused", true, PlayerState::Paused, PlayerState::Paused},
    };
    for (const auto& c : cases) {
        Bench b(c.external);
        b.device().Force(c.state, 2500);
        b.playback->HaltForClose();
        EXPECT_EQ(b.playback->PlayRequested(), 0) << c.name;
        EXPECT_EQ(b.device().State(), PlayerState::Stopped) << c.name;
        EXPECT_EQ(b.device().Position(), 2500) << c.name; // no rewind on closing
        if (c.heldAt) {
            ASSERT_EQ(b.host.bookmarks.size(), 1u) << c.name;
            EXPECT_EQ(b.host.bookmarks[0].first, *c.heldAt) << c.name;
        } else {
            EXPECT_TRUE(b.host.bookmarks.empty()) << c.name;
        }
    }
}

// The text is the fragment, a comma and the milliseconds. 1000 is taken off and the result does
// not go below 0: 1900 gives 900, 500 gives 0. The place is read after the last comma, so 2,x,1800
// gives fragment 2 at 800, and an empty place counts as 0.
TEST(Playback, ResumeGoesOneSecondBackInTheStoredFragment) {
    const struct {
        const char* name;
        QString text;
        int fragment; // -1: nothing opened
        int position;
    } cases[] = {
        {"ordinary", "1,1900", 1, 900},
        {"under a second", "2,500", 2, 0},
        {"exactly a second", "2,1000", 2, 0},
        {"the last comma counts", "2,x,1800", 2, 800},
        {"beyond the catalogue", "9,1000", -1, 0},
        {"negative", "-1,1000", -1, 0},
        {"no comma", "nothing", -1, 0},
        {"nothing after the comma", "0,", 0, 0},
    };
    for (const auto& c : cases) {
        Bench b;
        b.playback->PlainStop();
        b.device().Force(PlayerState::Playing, 7000);
        b.playback->ResumeBookmark(c.text);
        if (c.fragment < 0) {
            // Fragment 0 was open before, so this alone would not prove a refusal; PlayRequested
            // left at 0 and the halted device do.
            EXPECT_EQ(b.playback->CurrentFragment(), 0) << c.name;
            EXPECT_EQ(b.playback->PlayRequested(), 0) << c.name;
            EXPECT_EQ(b.device().State(), PlayerState::Stopped) << c.name; // halted all the same
        } else {
            EXPECT_EQ(b.playback->CurrentFragment(), c.fragment) << c.name;
            EXPECT_EQ(b.device().Position(), c.position) << c.name;
            EXPECT_EQ(b.device().State(), PlayerState::Playing) << c.name;
            EXPECT_EQ(b.playback->PlayRequested(), 1) << c.name;
        }
        EXPECT_TRUE(b.playback->Timer1->isActive()) << c.name;
    }
}

// Fragments 0 and 1 form the first chapter, 2 the second. The previous chapter from 2 leads to
// that chapter's first fragment, 0, not to 1. In the first chapter the same step does nothing, so
// 1 is not taken back to the chapter's start.
TEST(Playback, FragmentAndChapterStepsStopAtTheEnds) {
    Bench b;
    const struct {
        const char* name;
        int from;
        void (Playback::*step)();
        int to;
    } cases[] = {
        {"next fragment", 0, &Playback::NextFragment, 1},
        {"next fragment at the end", 2, &Playback::NextFragment, 2},
        {"previous fragment", 1, &Playback::PreviousFragment, 0},
        {"previous fragment at the start", 0, &Playback::PreviousFragment, 0},
        {"next chapter", 0, &Playback::NextChapter, 2},
        {"next chapter in the last", 2, &Playback::NextChapter, 2},
        {"previous chapter", 2, &Playback::PreviousChapter, 0},
        {"previous chapter in the first", 1, &Playback::PreviousChapter, 1},
    };
    for (const auto& c : cases) {
        b.playback->OpenFragment(c.from);
        (b.playback.get()->*c.step)();
        EXPECT_EQ(b.playback->CurrentFragment(), c.to) << c.name;
    }
}

TEST(Playback, TheChoiceOfBackEndIsMadeInOnePlace) {
    Bench b(true);
    EXPECT_EQ(b.playback->PlayerMode(), 1);
    EXPECT_TRUE(b.playback->Backend().External());
    EXPECT_EQ(&b.playback->Backend(), b.outside);

    // A controller that does not connect leaves the built-in player, silently.
    TempBook book;
    book.mp3("a.mp3");
    RecordingHost host;
    // This factory returns no backend, so ConnectBackend has to fall back: the mode goes to 0
    // although 1 was chosen, while the chosen path is kept.
    Playback lone(std::make_unique<ScriptedBackend>(),
                  [](const QString&) { return std::unique_ptr<PlaybackBackend>(); });
    lone.SetHost(&host);
    lone.SetView(&host);
    lone.SetPlayerChoice(1, "/nowhere/player");
    lone.ConnectBackend();
    EXPECT_EQ(lone.PlayerMode(), 0);
    EXPECT_FALSE(lone.Backend().External());
    EXPECT_EQ(lone.WinampPath(), QStringLiteral("/nowhere/player"));
}

// The setting reaches the backend in use, if that one can do it. With an external player it is
// dropped, and is not passed on to the idle built-in one either.
TEST(Playback, TheEvenVoiceGoesToThePlayerThatCanAndNoOther) {
    Bench inside;
    EXPECT_TRUE(inside.playback->CanEvenVoice());
    inside.playback->SetEvenVoice(true);
    EXPECT_TRUE(inside.builtin->evenVoice);
    inside.playback->SetEvenVoice(false);
    EXPECT_FALSE(inside.builtin->evenVoice);

    Bench outside(true);
    ASSERT_EQ(outside.playback->PlayerMode(), 1);
    EXPECT_FALSE(outside.playback->CanEvenVoice());
    outside.playback->SetEvenVoice(true);
    EXPECT_FALSE(outside.outside->evenVoice);
    EXPECT_FALSE(outside.builtin->evenVoice); // not playing: the book as it is
}
