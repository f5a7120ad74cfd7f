// The book's session without a window: start-up, the settings file and the bookmark commands
// over a list in memory and windows that only record what they are told.
#include "bookmarks/bookmarklist.h"
#include "bookmarks/settingsfile.h"
#include "player/booksession.h"
#include "player/texts.h"
#include "player/volume.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Keeps the list's own rules in memory: index 0 is the top and the newest, and a selection of -1
// means none. The tests read its fields directly to see what the session did.
class MemoryBookmarks : public BookmarkList {
public:
    std::vector<std::pair<QString, QString>> items; // caption, position; newest first
    int selected = -1;
    int edits = 0;
    int Count() const override { return int(items.size()); }
    // at() throws for an index outside the list, and -1 becomes a huge size_t and throws too, so a
    // wrong index fails the test instead of reading stray memory.
    QString Caption(int i) const override { return items.at(size_t(i)).first; }
    QString Position(int i) const override { return items.at(size_t(i)).second; }
    // The selection is not moved along with the items: after an insert the same index means
    // another bookmark until SelectFirst is called.
    void InsertTop(const QString& c, const QString& p) override {
        items.insert(items.begin(), {c, p});
    }
    void Append(const QString& c, const QString& p) override { items.push_back({c, p}); }
    // Deleting drops the selection, which is what lets the deletion test click again with nothing
    // selected. The index must be a valid one, as erase does not check it.
    void Delete(int i) override {
        items.erase(items.begin() + i);
        selected = -1;
    }
    int Selected() const override { return selected; }
    void SelectFirst() override { selected = items.empty() ? -1 : 0; }
    void Refit() override {}
    // Adds 1 only when something is selected, so a rename with no selection leaves the count as it
    // was.
    void EditSelected() override { edits += selected >= 0; }
};

// Windows as far as the session and playback reach them: what they were told, and places that
// stand for the windows' bounds.
class RecordingWindows : public BookWindows, public PlaybackView {
public:
    QString caption = QStringLiteral("Form1");
    QStringList folders;
    QStringList infoPages;
    QString title;
    BookSettings places; // what StorePlaces reports; ApplyPlaces takes it over
    TransportButton transport = TransportButton::None;
    // Set by a test to make the session close through the window instead of by itself.
    bool shown = false;
    int closes = 0;

    QWidget* DialogParent() override { return nullptr; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString& c) override { caption = c; }
    void SetBookFolders(const QStringList& f) override { folders = f; }
    void LoadInfoPage(const QString& page) override { infoPages << page; }
    // Only the four windows' places are taken over. Together with StorePlaces this makes a round
    // trip: what the session applied at the start is what it gets back when it saves, unless a
    // test changes it in between.
    void ApplyPlaces(const BookSettings& s) override {
        places.main = s.main;
        places.zakl = s.zakl;
        places.html = s.html;
        places.info = s.info;
    }
    // Writes into the caller's settings and leaves their other fields, such as the bookmarks, as
    // they are.
    void StorePlaces(BookSettings& s) const override {
        s.main = places.main;
        s.zakl = places.zakl;
        s.html = places.html;
        s.info = places.info;
    }
    void ShowTransport(TransportButton down) override { transport = down; }
    bool IsShown() const override { return shown; }
    // Only counts. It does not run the session's Close, as a real window's close box would, so the
    // closing test calls that itself.
    void Close() override { ++closes; }

    void ShowTitle(const QString& t) override { title = t; }
    void ShowFragmentOpened() override { transport = TransportButton::Play; }
    void ShowPauseEnabled(bool) override {}
    void ShowNotReady() override {}
    void ShowTick(const TickInfo&) override {}
    int NextVisibleChange(const TickInfo&) override { return -1; }
    void ShowIllustrations(const QString&) override {}
};

// A session on the three-fragment book, its home folder in a temporary directory.
struct Desk {
    explicit Desk(const QString& homePath = QString()) {
        // With no path each Desk has a home folder of its own; passing the same path to two of
        // them lets the second start from what the first one saved.
        registry.value = homePath.isEmpty() ? home.path() : homePath;
        auto media = std::make_unique<ScriptedBackend>([this] { return now; });
        // Taken before the move, after which media is empty. Playback owns the device, so this
        // pointer is good only while playback lives.
        device = media.get();
        playback = std::make_unique<Playback>(std::move(media), ExternalPlayerFactory{});
        volume = std::make_unique<Volume>(nullptr, *playback);
        session = std::make_unique<BookSession>(
            *playback, *volume, bookmarks, windows, dialogs, registry,
            [this](int item, const QString& path) {
                // Notes which player choice was stored when the session asked, -1 for none, so an
                // empty list means that the dialog never came up.
                asked.push_back(item);
                return PlayerSettingsAnswer{true, 1, path}; // the built-in player
            });
        // Playback is made first because the session needs it, so its view and host can be set
        // only now that both exist.
        playback->SetView(&windows);
        playback->SetHost(session.get());
    }
    ~Desk() {
        // The members go in reverse order, the session before playback. Without this, playback
        // would be left with a pointer to a destroyed host.
        playback->SetHost(nullptr);
        playback->SetView(nullptr);
    }
    QByteArray file() { return readFile(session->SettingsFileName()); }

    QTemporaryDir home;
    // The scripted device's clock, in milliseconds. No test here moves it: places in a fragment
    // are set with Force.
    qint64 now = 0;
    ScriptedDialogs dialogs;
    MemoryRegistry registry;
    MemoryBookmarks bookmarks;
    RecordingWindows windows;
    std::vector<int> asked;
    ScriptedBackend* device = nullptr;
    // Playback, volume and session stay in this order, after the dialogs, list and windows: each
    // is built on those above it and must be destroyed before them.
    std::unique_ptr<Playback> playback;
    std::unique_ptr<Volume> volume;
    std::unique_ptr<BookSession> session;
};

} // namespace

TEST(BookSession, AFirstStartReadsTheBookAsksForThePlayerAndPlaysFromTheStart) {
    TempBook book;
    book.threeFragments();
    Desk d;
    d.session->FormCreate();
    EXPECT_FALSE(d.session->Terminated());
    EXPECT_EQ(d.windows.caption, QStringLiteral("Три"));
    EXPECT_EQ(d.windows.infoPages, QStringList{"start.htm"});
    EXPECT_TRUE(d.windows.folders.value(1).endsWith(QStringLiteral("/mp3")));
    EXPECT_EQ(d.session->Book().BookId, QStringLiteral("three"));
    EXPECT_EQ(d.asked, std::vector<int>{-1}); // no choice stored: the dialog, as stored
    // The dialog is answered with 1 and the mode reads 0: the two are not the same numbering.
    EXPECT_EQ(d.playback->PlayerMode(), 0);
    EXPECT_EQ(d.playback->CurrentFragment(), 0);
    EXPECT_EQ(d.windows.title, QStringLiteral("A - one"));
    EXPECT_EQ(d.bookmarks.Count(), 0);
    EXPECT_TRUE(d.file().isEmpty()); // nothing written yet
    // The first-run layout went to the windows, and comes back from them into the file.
    EXPECT_EQ(d.windows.places.main.left, 32);
    // The first-run top of this window, found again as the second number of its line,
    // 30,401,359,80,1, in the file of the next test.
    EXPECT_EQ(d.windows.places.zakl.top, 401);
}

TEST(BookSession, BookmarksAreWrittenNewestFirstAndResumedAtTheNextStart) {
    TempBook book;
    book.threeFragments();
    // Outlives both desks, so the second one finds the file that the first one wrote.
    QTemporaryDir keep;
    {
        Desk d(keep.path());
        d.session->FormCreate();
        QSignalSpy set(d.session.get(), &BookSession::bookmarkSet);
        d.playback->OpenFragment(1);
        // 61234 ms is cut to whole seconds, 61, for the caption's 01:01, while the position keeps
        // the fragment's index and the exact milliseconds: 1,61234.
        d.device->Force(PlayerState::Playing, 61234, 90000);
        d.session->N8Click();
        d.playback->OpenFragment(2);
        d.device->Force(PlayerState::Playing, 1800, 90000);
        d.session->N8Click();
        EXPECT_EQ(set.count(), 2);
        ASSERT_EQ(d.bookmarks.Count(), 2);
        EXPECT_EQ(d.bookmarks.Caption(0), QStringLiteral("B - three.(00:01)"));
        EXPECT_EQ(d.bookmarks.Position(1), QStringLiteral("1,61234"));
        EXPECT_EQ(d.bookmarks.Selected(), 0);
        // Moved away from the first-run place, left 32, so the next start can show that it read
        // the file and did not fall back on the defaults.
        d.windows.places.main = {5, 6, 0, 0, 1};
        d.session->SetSoundConfirm(1);
        d.session->WriteBookSettings();
        // Five lines of settings come first, then two for each bookmark, its caption and its
        // position, in the order of the list.
        EXPECT_EQ(d.file(), QByteArray("0,\n1,5,6,0,0\n30,401,359,80,1\n30,85,359,216,1\n"
                                       "391,84,359,327,1\nB - three.(00:01)\n2,1800\n"
                                       "A - two.(01:01)\n1,61234\n"));
    }
    Desk again(keep.path());
    // Resuming happens inside FormCreate, so a spy connected after it would miss the signal.
    QSignalSpy resumed(again.session.get(), &BookSession::bookmarkResumed);
    again.session->FormCreate();
    EXPECT_TRUE(again.asked.empty()); // the choice was stored
    EXPECT_EQ(again.session->SoundConfirm(), 1);
    EXPECT_EQ(again.windows.places.main.left, 5);
    ASSERT_EQ(again.bookmarks.Count(), 2);
    EXPECT_EQ(again.bookmarks.Caption(1), QStringLiteral("A - two.(01:01)"));
    // The newest, one second before its place.
    EXPECT_EQ(again.playback->CurrentFragment(), 2);
    // Stored at 1800 ms and resumed 1000 ms earlier, hence 800.
    EXPECT_EQ(again.device->Position(), 800);
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(resumed.at(0).at(0).toString(), QStringLiteral("B - three.(00:01)"));
}

TEST(BookSession, DeletingAsksAndRenamingEditsTheSelectedOne) {
    TempBook book;
    book.threeFragments();
    Desk d;
    d.session->FormCreate();
    d.device->Force(PlayerState::Playing, 4000, 90000);
    d.session->N8Click();
    QSignalSpy deleted(d.session.get(), &BookSession::bookmarkDeleted);

    // Given before the click, because the question is asked and answered within it.
    d.dialogs.answer(MbResult::Cancel);
    d.session->N19Click();
    EXPECT_EQ(d.bookmarks.Count(), 1);
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_EQ(d.dialogs.messages.back().text,
              texts::DeleteBookmarkQuestion.arg(QStringLiteral("A - one.(00:04)")));

    // The refused deletion must leave the bookmark selected as well as in the list, or this rename
    // would count nothing.
    d.session->N20Click();
    EXPECT_EQ(d.bookmarks.edits, 1);

    d.dialogs.answer(MbResult::Ok);
    d.session->N19Click();
    EXPECT_EQ(d.bookmarks.Count(), 0);
    EXPECT_EQ(deleted.count(), 1);
    // Nothing here asks for a save, so the click on its own must leave the file without the
    // bookmark.
    EXPECT_EQ(parseBookSettings(d.file(), {}).bookmarks.size(), 0u);
    // Nothing selected: nothing to ask about, delete or rename.
    d.session->N19Click();
    d.session->N20Click();
    EXPECT_EQ(d.bookmarks.edits, 1);
    EXPECT_EQ(deleted.count(), 1);
}

TEST(BookSession, TheStopButtonsBookmarkIsReportedOnlyWhenOneWasSet) {
    TempBook book;
    book.threeFragments();
    Desk d;
    d.session->FormCreate();
    // The signal is counted next to the list, so a report without a bookmark and a bookmark
    // without a report both fail.
    QSignalSpy set(d.session.get(), &BookSession::bookmarkSet);
    d.device->Force(PlayerState::Playing, 700, 90000);
    d.session->ToolButton3Click();
    EXPECT_EQ(d.bookmarks.Count(), 1);
    EXPECT_EQ(set.count(), 1);
    d.session->ToolButton3Click(); // stopped already: nothing to mark
    EXPECT_EQ(d.bookmarks.Count(), 1);
    EXPECT_EQ(set.count(), 1);
}

TEST(BookSession, AnUnreadableFileIsReportedAndNeverWrittenOver) {
    TempBook book;
    book.threeFragments();
    Desk d;
    const QString path = settingsFilePath(d.home.path(), QStringLiteral("three"));
    // A folder cannot be opened as a file whoever runs the test, which taking away permissions
    // would not ensure.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    d.session->FormCreate();
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_EQ(d.dialogs.messages.front().text, texts::CannotReadBookmarks);
    d.device->Force(PlayerState::Playing, 700, 90000);
    d.session->N8Click(); // kept in the list, not written
    // Closing sets a bookmark of its own where playback is, the second in the list, and it too
    // must stay off the disk.
    d.session->FormClose();
    EXPECT_EQ(d.bookmarks.Count(), 2); // the close left one too
    // Still a folder: the path was not removed or replaced to make room for a new file.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(d.dialogs.messages.size(), 1u); // no failed save was reported either
}

TEST(BookSession, ClosingRunsOnceAndGoesThroughAShownWindow) {
    TempBook book;
    book.threeFragments();
    Desk d;
    d.session->FormCreate();
    d.device->Force(PlayerState::Playing, 1200, 90000);
    // With the window shown, CloseProgram asks it to close and leaves the rest to what its close
    // box runs.
    d.windows.shown = true;
    d.session->CloseProgram(); // through the window's close box
    EXPECT_EQ(d.windows.closes, 1);
    // Already true before Close has run, so whoever checks it in between sees that the program is
    // ending.
    EXPECT_TRUE(d.session->Terminated());
    d.session->Close(); // what the close box runs
    // A second run would set another bookmark at the same place; the counts of 1 in the list and
    // in the file show that it does nothing.
    d.session->Close();
    EXPECT_EQ(d.bookmarks.Count(), 1); // one bookmark where playback was
    EXPECT_EQ(parseBookSettings(d.file(), {}).bookmarks.size(), 1u);
}
