/*
 * Checks bookmarks and the settings file from the outside: a test drives the windows and handlers,
 * then looks at the list, the file in the home folder and the recorded prompts. Shelf has to come
 * before Session, since it makes the book's folder the current directory. Where a test needs a
 * prepared settings file, a first Session provides the home folder and file name, the file is
 * written there, and a second Session starts on the same folder. The scripted clock stands still
 * here, so positions can be compared exactly.
 */
#include "bookmarks/bookmarktext.h"
#include "bookmarks/settingsfile.h"
#include "platform/windowbounds.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A book of five fragments; settings files for it live in the fixture's home folder.
struct Shelf {
    Shelf() { book(); }
    // Called again by a test, it rewrites start.ini with more lines after the usual four.
    void book(const QStringList& extra = {}) {
        b.startIni(QStringList{"shelf", "Полка", "start.htm", "mp3"} + extra);
        b.pages();
        // Fragments are numbered from 0 in the order listed here: 1/a.mp3 is 0, 2/c.mp3 is 2 and
        // 3/e.mp3 is 4.
        for (const char* f : {"1/a.mp3", "1/b.mp3", "2/c.mp3", "2/d.mp3", "3/e.mp3"})
            b.mp3(QStringLiteral("mp3/") + f);
    }
    TempBook b;
};

// A started program. With home given it keeps its settings there; otherwise in the fixture's own
// temporary folder, which normally goes away with the Session.
struct Session {
    explicit Session(const QString& home = QString()) {
        if (!home.isEmpty())
            f.registry.value = home;
        // The home folder must be set by now, because start-up reads the settings from it.
        f.session().FormCreate();
    }
    FormFixture f;
    TForm1& form() { return f.form(); }
    BookSession& session() { return f.session(); }
    THtml* html() { return f.html(); }
    TInfo* info() { return f.info(); }
    Playback& playback() { return f.playback(); }
    TZakl& zakl() { return *f.zakl(); }
    ScriptedBackend& backend() { return *f.scripted; }
    QByteArray file() { return readFile(f.settingsFile()); }
};

// The lines before the first bookmark, with the same window bounds that a first run lays out.
// Bookmarks follow as pairs of lines, the caption and then "fragment,milliseconds".
const QByteArray kHeader =
    "0,\n0,32,301,371,85\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n";

} // namespace

TEST(Settings, FirstRunLaysOutTheDefaults) {
    Shelf shelf;
    shelf.book({"0", "1"}); // illustrations hidden, information shown
    Session run;
    EXPECT_EQ(run.form().pos(), QPoint(32, 301));
    EXPECT_TRUE(run.zakl().isVisible());
    EXPECT_EQ(outerBounds(&run.zakl()), QRect(30, 401, 359, 80));
    EXPECT_TRUE(run.html()->isVisible());
    EXPECT_EQ(outerBounds(run.html()), QRect(30, 85, 359, 216));
    EXPECT_FALSE(run.info()->isVisible());
    EXPECT_EQ(outerBounds(run.info()), QRect(391, 84, 359, 327));
    EXPECT_EQ(run.session().SoundConfirm(), 0);
    EXPECT_EQ(run.zakl().Count(), 0);
    EXPECT_TRUE(run.file().isEmpty()); // created by the first write
    run.form().close();
    EXPECT_TRUE(run.file().startsWith("0,\n0,32,301,")) << run.file().constData();
}

TEST(Settings, WhatIsWrittenIsReadBack) {
    Shelf shelf;
    QString home;
    {
        Session first;
        home = first.f.home.path();
        // The fixture would delete the folder along with first, before second can read it; the
        // last line of the test removes it.
        first.f.home.setAutoRemove(false);
        // Commas divide the fields of a settings line, so a path holding one must still come back
        // whole.
        first.playback().SetPlayerChoice(0, QStringLiteral("/opt/a,b/player"));
        first.session().SetSoundConfirm(1);
        // Positions off the screen are kept as they are, not moved into view.
        setOuterPosition(&first.form(), QPoint(-50, 4000));
        setOuterBounds(&first.zakl(), QRect(-300, -200, 250, 120));
        first.html()->hide();
        setOuterBounds(first.info(), QRect(900, 10, 300, 400));
        first.zakl().Append("second", "2,3000");
        first.zakl().InsertTop("first", "1,1800");
        first.backend().Force(PlayerState::Stopped, 0); // closing leaves no bookmark then
        first.form().close();
    }
    Session second(home);
    EXPECT_EQ(second.playback().WinampPath(), QStringLiteral("/opt/a,b/player"));
    EXPECT_EQ(second.session().SoundConfirm(), 1);
    // The window has its own copy of the flag, which start-up has to set too.
    EXPECT_EQ(second.zakl().SoundConfirm, 1);
    EXPECT_EQ(second.form().pos(), QPoint(-50, 4000));
    EXPECT_EQ(outerBounds(&second.zakl()), QRect(-300, -200, 250, 120));
    EXPECT_FALSE(second.html()->isVisible());
    EXPECT_TRUE(second.info()->isVisible());
    EXPECT_EQ(outerBounds(second.info()), QRect(900, 10, 300, 400));
    ASSERT_EQ(second.zakl().Count(), 2);
    EXPECT_EQ(TZakl::Caption(second.zakl().Item(0)), QStringLiteral("first"));
    EXPECT_EQ(TZakl::PositionText(second.zakl().Item(1)), QStringLiteral("2,3000"));
    EXPECT_EQ(second.zakl().Selected(), second.zakl().Item(0));
    // ... and start-up went on from the newest bookmark, one second before it.
    EXPECT_EQ(second.playback().CurrentFragment(), 1);
    EXPECT_EQ(second.backend().Position(), 800);
    EXPECT_EQ(second.backend().State(), PlayerState::Playing);
    QDir(home).removeRecursively();
}

TEST(Bookmarks, SetBookmarkCaptionsAndPositions) {
    Shelf shelf;
    Session run;
    // Captions drop the milliseconds and keep counting minutes past an hour: 61234 ms is 61 s, so
    // 01:01, and 6000000 ms is 6000 s, so 100:00.
    struct Case {
        const char* name;
        int fragment;
        int position;
        QString caption;
        QString text;
    } cases[] = {
        {"the title line of an untagged file", 4, 61234, "e.mp3.(01:01)", "4,61234"},
        {"minutes beyond an hour", 0, 6000000, "a.mp3.(100:00)", "0,6000000"},
        {"under a second", 2, 999, "c.mp3.(00:00)", "2,999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.playback().OpenFragment(c.fragment);
        // The real files last about a second, so the length is raised above the largest position;
        // otherwise settle() would stop the device at the end.
        run.backend().Force(PlayerState::Playing, c.position, 7000000);
        run.session().N8Click();
        EXPECT_EQ(TZakl::Caption(run.zakl().Item(0)), c.caption);
        EXPECT_EQ(TZakl::PositionText(run.zakl().Item(0)), c.text);
        EXPECT_EQ(run.zakl().Selected(), run.zakl().Item(0));
        // Read back through the parser after each bookmark: the save happens at once, not at
        // closing.
        const BookSettings stored = parseBookSettings(run.file(), {});
        ASSERT_FALSE(stored.bookmarks.empty());
        EXPECT_EQ(stored.bookmarks[0].caption, c.caption);
        EXPECT_EQ(stored.bookmarks[0].position, c.text);
    }
    EXPECT_EQ(run.zakl().Count(), 3);
    // The caption is the title line and the time, whatever the title.
    EXPECT_EQ(bookmarkCaption("Глава", 61234), "Глава.(01:01)");
    EXPECT_EQ(bookmarkCaption("", 999), ".(00:00)");
}

TEST(Bookmarks, ADoubleClickResumesTheBookmarkOneSecondBack) {
    Shelf shelf;
    Session run;
    // The second insert goes on top, so row 0 is mark and row 1 is older. Going back a second
    // gives 1500 - 1000 = 500 for the first, while 300 - 1000 is held at 0.
    run.zakl().InsertTop("older", "4,300");
    run.zakl().InsertTop("mark", "3,1500");
    // The clicks below need a visible, laid-out list to find the rows' rectangles.
    run.zakl().show();
    QTreeWidget* list = run.zakl().Bookmark();
    for (const auto& [row, fragment, position] : {std::tuple{0, 3, 500}, std::tuple{1, 4, 0}}) {
        QTreeWidgetItem* item = run.zakl().Item(row);
        list->setCurrentItem(item);
        const QPoint at = list->visualItemRect(item).center();
        // The view takes a double click only on the item its first press went to.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at); // the button comes up
        EXPECT_EQ(run.playback().CurrentFragment(), fragment) << row;
        EXPECT_EQ(run.backend().Position(), position) << row;
        EXPECT_EQ(run.backend().State(), PlayerState::Playing) << row;
    }
}

TEST(Bookmarks, StartUpResumesTheNewestOrFallsBackToTheFirstFragment) {
    Shelf shelf;
    // The bookmark counted as newest is the top one in the file. Fragment 99 is not in a book of
    // five, and the older bookmark behind it is not tried: fragment 0 opens from its start.
    struct Case {
        const char* name;
        QByteArray marks;
        int fragment;
        int position;
    } cases[] = {
        {"the newest is resumed", "new\n3,1900\nold\n1,1000\n", 3, 900},
        {"a newest beyond the book opens the first", "gone\n99,9000\nold\n1,1000\n", 0, 0},
        {"no bookmarks", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only lends its home folder and file name; it stays alive to the end of the round, as its
        // end would delete the folder under run.
        Session probe;
        writeFile(probe.f.settingsFile(), kHeader + c.marks);
        Session run(probe.f.home.path());
        EXPECT_EQ(run.playback().CurrentFragment(), c.fragment);
        EXPECT_EQ(run.backend().Position(), c.position);
        EXPECT_EQ(run.playback().PlayRequested(), 1);
        EXPECT_EQ(run.backend().State(), PlayerState::Playing);
    }
}

TEST(Bookmarks, DeleteAsksFirst) {
    Shelf shelf;
    Session run;
    run.zakl().Append("keep", "1,1000");
    run.zakl().InsertTop("drop", "2,2000");
    run.zakl().SelectFirst();
    run.zakl().hide(); // deleting works with the window hidden too

    // Queued before the click, because the handler asks and takes the answer before it returns.
    run.f.dialogs.answer(MbResult::Cancel);
    run.session().N19Click();
    EXPECT_EQ(run.zakl().Count(), 2);
    EXPECT_TRUE(run.file().isEmpty()); // no write
    ASSERT_EQ(run.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(run.f.dialogs.messages[0].text, QStringLiteral("Удалить закладку \"drop\"?"));
    EXPECT_EQ(run.f.dialogs.messages[0].caption, texts::BookmarksCaption);
    EXPECT_EQ(run.f.dialogs.messages[0].icon, MbIcon::Question);
    EXPECT_EQ(run.f.dialogs.messages[0].buttons, MbButtons::OkCancel);

    run.f.dialogs.answer(MbResult::Ok);
    run.session().N19Click();
    ASSERT_EQ(run.zakl().Count(), 1);
    EXPECT_EQ(TZakl::Caption(run.zakl().Item(0)), QStringLiteral("keep"));
    // The selection passes to the bookmark that is left, so the next delete needs no new
    // selecting.
    EXPECT_EQ(run.zakl().Selected(), run.zakl().Item(0));
    EXPECT_TRUE(run.file().endsWith("keep\n1,1000\n"));

    run.f.dialogs.answer(MbResult::Ok);
    run.session().N19Click();
    EXPECT_EQ(run.zakl().Count(), 0);
    EXPECT_EQ(run.zakl().Selected(), nullptr);
    EXPECT_TRUE(run.file().endsWith("391,84,359,327,1\n"));

    run.session().N19Click(); // nothing selected: no question
    EXPECT_EQ(run.f.dialogs.messages.size(), 3u);
}

TEST(Bookmarks, RenameEditsInPlaceAndWritesOnlyWhenAccepted) {
    Shelf shelf;
    Session run;
    run.zakl().InsertTop("old name", "1,1000");
    run.zakl().SelectFirst();
    QTreeWidget* list = run.zakl().Bookmark();
    // Finds the open in-place editor, a child of the list's viewport. A closed one may still be
    // there hidden until its deletion runs, hence the visibility check.
    auto editor = [&]() -> QLineEdit* {
        for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };

    run.zakl().hide();
    run.session().N20Click();
    EXPECT_EQ(editor(), nullptr); // hidden window: nothing happens

    run.zakl().show();
    run.session().N20Click();
    ASSERT_NE(editor(), nullptr);
    editor()->setText("discarded");
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor
    EXPECT_EQ(TZakl::Caption(run.zakl().Item(0)), QStringLiteral("old name"));
    EXPECT_TRUE(run.file().isEmpty());

    // An empty name is accepted too, not taken as a cancelled edit.
    for (const QString& name : {QStringLiteral("Новое имя"), QString()}) {
        run.session().N20Click();
        ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }, 1000));
        editor()->setText(name);
        QTest::keyClick(editor(), Qt::Key_Return);
        // The view commits the edit from its event loop.
        EXPECT_TRUE(waitUntil([&] { return editor() == nullptr; }, 1000));
        // waitUntil() does not run deferred deletions, as no event loop is active, so the closed
        // editor is destroyed by hand before the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TZakl::Caption(run.zakl().Item(0)), name);
        EXPECT_TRUE(run.file().endsWith(name.toUtf8() + "\n1,1000\n"));
    }

    // Pasted text: on one line, cut to what a line of the file holds, the list as the file.
    const struct {
        QString pasted;
        QString kept;
    } pastes[] = {
        {QString(600, 'a'), QString(510, 'a')},
        {QString(400, QChar(0x0436)), QString(255, QChar(0x0436))},
        {QStringLiteral("две\nстроки"), QStringLiteral("две строки")},
    };
    // The limit counts UTF-8 bytes, not characters: 510 one-byte letters fit, but only 255 of the
    // two-byte U+0436. A line break becomes a space, since a caption has one line.
    for (const auto& p : pastes) {
        run.session().N20Click();
        ASSERT_TRUE(waitUntil([&] { return editor() && editor()->isVisible(); }, 1000));
        editor()->setText(p.pasted);
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return editor() == nullptr; }, 1000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TZakl::Caption(run.zakl().Item(0)), p.kept);
        EXPECT_TRUE(run.file().endsWith(p.kept.toUtf8() + "\n1,1000\n"));
    }
}

TEST(Bookmarks, AFileThatCannotBeWrittenIsReportedAndTheListKeepsTheChange) {
    Shelf shelf;
    QTemporaryDir tmp;
    // A regular file stands where a folder would be needed, so creating the home folder fails
    // whatever the user's rights are.
    writeFile(tmp.path() + "/file", "x");
    Session run(tmp.path() + "/file/home"); // a folder that can never exist
    run.f.dialogs.messages.clear();         // start-up could not make the home folder either
    run.session().N8Click();
    EXPECT_EQ(run.zakl().Count(), 1);
    ASSERT_EQ(run.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(run.f.dialogs.messages[0].text, texts::CannotSaveBookmarks);
    EXPECT_EQ(run.f.dialogs.messages[0].caption, texts::SavingBookmarksCaption);
    EXPECT_EQ(run.f.dialogs.messages[0].icon, MbIcon::Error);
}

TEST(Bookmarks, ToolbarButtonTogglesTheWindow) {
    Shelf shelf;
    Session run;
    ASSERT_TRUE(run.zakl().isVisible());
    run.f.ui().ToolButton10->click();
    EXPECT_FALSE(run.zakl().isVisible());
    run.playback().Timer1Timer();
    EXPECT_FALSE(run.f.ui().ToolButton10->isChecked());
    run.f.ui().ToolButton10->click();
    EXPECT_TRUE(run.zakl().isVisible());
    run.playback().Timer1Timer();
    EXPECT_TRUE(run.f.ui().ToolButton10->isChecked());
}

TEST(BookmarksWindow, HintAppearsOnTheSixthTickAndGoesTwoSecondsLater) {
    Shelf shelf;
    Session run;
    TZakl& z = run.zakl();
    // Stopped, so that only the calls below count as ticks.
    z.Timer1->stop();
    z.Append("a rather long caption of a bookmark", "0,1");
    z.Append("b", "1,1");
    z.FormActivate();
    z.Bookmark()->setCurrentItem(z.Item(0));
    EXPECT_EQ(z.HintText(), QStringLiteral("a rather long caption of a bookmark"));
    // Selecting starts the count at 5 and each tick takes one off. The sixth tick brings it to -1
    // and shows the hint; twenty more bring it to -21 and hide it. Twenty ticks in two seconds
    // make a tick 100 ms.
    EXPECT_EQ(z.HintCountdown, 5);
    for (int tick = 1; tick <= 5; ++tick) {
        z.Timer1Timer();
        EXPECT_FALSE(z.HintWindow()->isVisible()) << tick;
    }
    z.Timer1Timer();
    EXPECT_TRUE(z.HintWindow()->isVisible());
    EXPECT_EQ(z.HintWindow()->text(), z.HintText());
    EXPECT_GE(z.HintWindow()->width(),
              z.HintWindow()->fontMetrics().horizontalAdvance(z.HintText()));
    for (int tick = 1; tick <= 19; ++tick)
        z.Timer1Timer();
    EXPECT_TRUE(z.HintWindow()->isVisible());
    z.Timer1Timer();
    EXPECT_FALSE(z.HintWindow()->isVisible());
    EXPECT_EQ(z.HintCountdown, -21);
}

TEST(BookmarksWindow, HintNeedsAnActiveVisibleWindowAndDeactivationHidesIt) {
    Shelf shelf;
    Session run;
    TZakl& z = run.zakl();
    z.Timer1->stop();
    z.Append("a", "0,1");
    z.Append("b", "1,1");
    z.FormDeactivate();
    // A value that starting the countdown would overwrite, so an unchanged -30 proves it was not
    // started.
    z.HintCountdown = -30;
    z.Bookmark()->setCurrentItem(z.Item(1));
    EXPECT_EQ(z.HintText(), QStringLiteral("b")); // the text follows the selection...
    EXPECT_EQ(z.HintCountdown, -30);              // ...but no countdown while inactive
    z.FormActivate();
    // Becoming active does not start the countdown for a selection made before; ten ticks are more
    // than the six it would take.
    for (int tick = 0; tick < 10; ++tick)
        z.Timer1Timer();
    EXPECT_FALSE(z.HintWindow()->isVisible());

    z.Bookmark()->setCurrentItem(z.Item(0));
    for (int tick = 0; tick < 6; ++tick)
        z.Timer1Timer();
    ASSERT_TRUE(z.HintWindow()->isVisible());
    z.FormDeactivate();
    EXPECT_FALSE(z.HintWindow()->isVisible());
}

TEST(BookmarksWindow, BeepsOnlyWithSoundConfirmation) {
    Shelf shelf;
    Session run;
    TZakl& z = run.zakl();
    z.Append("a", "0,1");
    z.Append("b", "1,1");
    run.session().SetSoundConfirm(0);
    z.Bookmark()->setCurrentItem(z.Item(0));
    z.FormActivate();
    EXPECT_EQ(run.f.beeper.beeps, 0);
    run.session().SetSoundConfirm(1);
    z.Bookmark()->setCurrentItem(z.Item(1)); // a selection, the program's own included
    z.SelectFirst();
    z.FormActivate();
    // One for each of the two selections and one for the activation.
    EXPECT_EQ(run.f.beeper.beeps, 3);
}

TEST(BookmarksWindow, RestingTheMouseOnAnItemSelectsIt) {
    Shelf shelf;
    Session run;
    TZakl& z = run.zakl();
    z.Append("a", "0,1");
    z.Append("b", "1,1");
    z.SelectFirst();
    QTreeWidget* list = z.Bookmark();
    const QPoint over = list->visualItemRect(z.Item(1)).center();
    QTest::mouseMove(list->viewport(), over);
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(z.Selected(), z.Item(0)); // not at once
    // The selection comes later, while events run, so the test waits for it; 2000 ms is only the
    // upper limit.
    EXPECT_TRUE(waitUntil([&] { return z.Selected() == z.Item(1); }, 2000));
}

TEST(Bookmarks, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
    Shelf shelf;
    Session probe;
    const QString file = probe.f.settingsFile();
    // A folder under the file's name cannot be read or replaced as a file, and an entry inside
    // keeps it from being removed as an empty folder.
    ASSERT_TRUE(QDir().mkdir(file)); // there, but no file that can be read
    ::mkfifo((file + "/inside").toUtf8().constData(), 0600);
    Session run(probe.f.home.path());
    ASSERT_EQ(run.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(run.f.dialogs.messages[0].text, texts::CannotReadBookmarks);
    EXPECT_EQ(run.f.dialogs.messages[0].caption, texts::SavingBookmarksCaption);
    EXPECT_EQ(run.f.dialogs.messages[0].icon, MbIcon::Error);
    // Both would normally save. After the failed read they neither write nor report again, so
    // whatever lies under that name survives.
    run.session().N8Click();
    run.form().close();
    EXPECT_EQ(run.f.dialogs.messages.size(), 1u); // said once
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(QFileInfo::exists(file + "/inside"));
}

TEST(Bookmarks, AReadOnlySettingsFileIsReportedAndKeptByteForByte) {
    Shelf shelf;
    Session probe;
    const QString file = probe.f.settingsFile();
    writeFile(file, kHeader + "Старая\n1,1000\n");
    // Only the file is read-only; its folder still takes new files, so a save that renames a fresh
    // copy over it would get through. The comparison at the end catches that.
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = readFile(file);
    Session run(probe.f.home.path());
    EXPECT_EQ(run.zakl().Count(), 1); // read as usual
    run.session().N8Click();
    ASSERT_FALSE(run.f.dialogs.messages.empty());
    EXPECT_EQ(run.f.dialogs.messages.back().text, texts::CannotSaveBookmarks);
    EXPECT_EQ(run.zakl().Count(), 2); // the list keeps the change
    run.form().close();
    EXPECT_EQ(readFile(file), before);
}

TEST(Bookmarks, TemporariesLeftByAnInterruptedSaveGoAtTheNextStart) {
    Shelf shelf;
    Session probe;
    const QString file = probe.f.settingsFile();
    // The six-character ending has the form of a Qt temporary file's name and is cleaned up at
    // start; the seven-character one does not and must stay.
    writeFile(file + ".Ab12Cd", "cut short");
    writeFile(file + ".notours", "someone else's");
    Session run(probe.f.home.path());
    EXPECT_FALSE(QFileInfo::exists(file + ".Ab12Cd"));
    EXPECT_TRUE(QFileInfo::exists(file + ".notours"));
}

TEST(BookmarksWindow, TheHintNeverTakesTheMouse) {
    Shelf shelf;
    Session run;
    const QLabel* hint = run.zakl().HintWindow();
    // The attribute works among the program's own widgets and the flag at the window system, so
    // the pointer passes through at both levels.
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(hint->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

TEST(BookmarksWindow, AScreenReaderHearsTheCaptionsOnly) {
    Shelf shelf;
    Session run;
    run.zakl().Append("Первая", "0,62300");
    run.zakl().Append("Вторая", "1,5000");
    run.zakl().show();
    run.zakl().Bookmark()->doItemsLayout(); // as the first paint would
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(run.zakl().Bookmark());
    ASSERT_NE(list, nullptr);
    QStringList heard;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        if (!child)
            continue;
        const QString name = child->text(QAccessible::Name);
        // Applies to hidden children as well: positions must not be readable at all, not just left
        // out of what is heard.
        EXPECT_FALSE(name.contains(QStringLiteral("62300")) ||
                     name.contains(QStringLiteral("5000")))
            << name.toStdString();
        if (!child->state().invisible)
            heard.append(name);
    }
    EXPECT_EQ(heard, (QStringList{"Первая", "Вторая"}));
}
