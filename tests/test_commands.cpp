/*
 * Tests the player's commands from their table up to real key presses in shown windows. The table
 * tests compare names, keys and handlers with the expected design, and try the pure functions that
 * choose the keys and the next window. The later tests build a Desk, with a small book on disk and
 * four windows open, activate a window, press a key and look at the playback, the bookmarks or the
 * count of beeps. Sound, dialogs, the clock and the presence of a tray come from the fixture, so
 * the tests can set or count them. Activation is asynchronous, so it is waited for before a key is
 * sent.
 */
#include "platform/commandline.h"
#include "player/besidefragment.h"
#include "player/commandkeys.h"
#include "support.h"
#include "windows/aboutbox.h"
#include "windows/bookmarkswindow.h"
#include "windows/htmlview.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

// The player on the sample-sized book of three fragments, started without its windows shown.
struct Started {
    Started() {
        book.threeFragments();
        f.session().FormCreate();
    }
    TempBook book;
    // Destroyed before the book above it, so the player lets go before its folder is removed.
    FormFixture f;
};

// Turns the table into two lines of text, visible and hidden, and compares them whole. A moved
// item, a lost separator or a changed key therefore all show up as a difference in one string.
TEST(CommandTable, TheMenuAsDesignedWithItsKeys) {
    Started s;
    const std::vector<CommandEntry>& entries = s.f.commands().Entries();
    QStringList shown;
    QStringList hidden;
    for (const CommandEntry& e : entries) {
        // An entry with the name "N2" and its key gives "N2 Ctrl+P". A separator has no name and
        // becomes "-", so the groups are compared too.
        const QString item =
            e.name ? QString::fromLatin1(e.name) + " " + shortcutKey(e.shortcut).toString()
                   : QStringLiteral("-");
        (e.visible ? shown : hidden) << item;
    }
    EXPECT_EQ(
        shown.join(", "),
        "N2 Ctrl+P, N3 Ctrl+S, N7 Ctrl+Z, -, N17 Ctrl+H, N18 Ctrl+L, -, N11 Ctrl+N, "
        "N12 Ctrl+B, -, N4 PgDown, N5 PgUp, -, N14 Ctrl+PgDown, N15 Ctrl+PgUp, -, "
        "N8 Ctrl+M, N19 Ctrl+Del, N20 Ctrl+R, -, N22 F3, N23 F4, N24 F5, N25 Tab, -, "
        "N27 Ctrl+F1, -, N33 F1, -, N34 F6, N35 F7, N36 F8, N37 F9, N38 Ctrl+F2, N39 F11, N40 F12, "
        "N41 Ctrl+T");
    EXPECT_EQ(hidden.join(", "), "N1 Ctrl+Alt+D, N28 Down, N29 Up, N30 Left, N31 Right");
    // The Cyrillic letter of the same shape looks identical on screen but is another character, so
    // this comparison would fail with it.
    EXPECT_EQ(s.f.commands().Entry("N28")->caption.at(0), QLatin1Char('C')); // a Latin C
}

// Checks both directions: each named entry must be in the map with the same handler, and the map
// must hold no name that the table lacks. Left shares the handler of Up, and Right that of Down.
TEST(CommandTable, EveryItemRunsItsOwnHandler) {
    Started s;
    using H = void (Commands::*)();
    // Items that do what a toolbar button does run that button's handler.
    const std::map<std::string, H> expected = {
        {"N1", &Commands::N1Click},
        {"N2", &Commands::N2Click},
        {"N3", &Commands::N3Click},
        {"N4", &Commands::ToolButton8Click},
        {"N5", &Commands::ToolButton5Click},
        {"N7", &Commands::ToolButton3Click},
        {"N8", &Commands::N8Click},
        {"N11", &Commands::ToolButton7Click},
        {"N12", &Commands::ToolButton6Click},
        {"N14", &Commands::ToolButton13Click},
        {"N15", &Commands::ToolButton14Click},
        {"N17", &Commands::N17Click},
        {"N18", &Commands::N18Click},
        {"N19", &Commands::N19Click},
        {"N20", &Commands::N20Click},
        {"N22", &Commands::N22Click},
        {"N23", &Commands::N23Click},
        {"N24", &Commands::N24Click},
        {"N25", &Commands::N25Click},
        {"N27", &Commands::N27Click},
        {"N28", &Commands::N28Click},
        {"N29", &Commands::N29Click},
        {"N30", &Commands::N29Click},
        {"N31", &Commands::N28Click},
        {"N33", &Commands::N33Click},
        {"N34", &Commands::N34Click},
        {"N35", &Commands::N35Click},
        {"N36", &Commands::N36Click},
        {"N37", &Commands::N37Click},
        {"N38", &Commands::N38Click},
        {"N39", &Commands::N39Click},
        {"N40", &Commands::N40Click},
        {"N41", &Commands::ToolButton16Click},
    };
    // Collects the names met, to catch a name used twice and to compare the totals at the end.
    std::set<std::string> seen;
    for (const CommandEntry& e : s.f.commands().Entries()) {
        if (!e.name) {
            EXPECT_EQ(e.handler, nullptr) << "a separator runs nothing";
            continue;
        }
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(seen.insert(e.name).second) << "named once";
        // Fatal, because at() on the next line would throw for a name that is not in the map.
        ASSERT_TRUE(expected.count(e.name)) << "an item nobody expects";
        EXPECT_TRUE(e.handler == expected.at(e.name));
        // The window has the item, with its key, and it reaches the commands.
        QAction* action = s.f.form().command(e.name);
        // The table alone is not enough: the window must have built an action that can be found
        // under the same name.
        ASSERT_NE(action, nullptr);
    }
    // Every name seen was in the map and none came twice, so equal sizes mean that no expected
    // item is missing.
    EXPECT_EQ(seen.size(), expected.size());
}

// Both signals write into one list, which therefore shows their order: the command is announced
// first and then does its work.
TEST(CommandTable, AnItemIsAGivenCommandBeforeItRuns) {
    Started s;
    Commands& commands = s.f.commands();
    QStringList order;
    QObject::connect(&commands, &Commands::commandGiven, [&] { order << "given"; });
    QObject::connect(&s.f.session(), &BookSession::bookmarkSet, [&] { order << "bookmark"; });
    s.f.form().command("N8")->trigger();
    EXPECT_EQ(order.join(' '), "given bookmark");
    EXPECT_EQ(s.f.zakl()->Count(), 1);
}

TEST(CommandTable, KeysFollowTheActiveWindow) {
    // Makes the switched keys readable. "N4=PgDown" means that the item gets this key, "N4=" that
    // its key is taken away, and "unchanged" that the function returned no list at all.
    const auto keys = [](ActiveWindow active) {
        const auto switched = switchedKeys(active);
        if (!switched)
            return QString("unchanged");
        // An empty list would give an empty text, which stays distinct from the "unchanged" above.
        QStringList out;
        for (const SwitchedKey& k : *switched)
            out << QString::fromLatin1(k.name) + "=" + shortcutKey(k.shortcut).toString();
        return out.join(' ');
    };
    // PgUp and PgDn belong to the items just in the main window, and the arrows just in the two
    // page windows. The bookmarks window gets neither, which leaves these keys to its list.
    const struct {
        const char* name;
        ActiveWindow active;
        QString keys;
    } cases[] = {
        {"main window", ActiveWindow::Main,
         "N4=PgDown N5=PgUp N14=Ctrl+PgDown N15=Ctrl+PgUp N28= N29= N30= N31="},
        {"bookmarks window", ActiveWindow::Bookmarks, "N4= N5= N14= N15= N28= N29= N30= N31="},
        {"information window", ActiveWindow::Information,
         "N4= N5= N14= N15= N28=Down N29=Up N30=Left N31=Right"},
        {"illustrations window", ActiveWindow::Illustrations,
         "N4= N5= N14= N15= N28=Down N29=Up N30=Left N31=Right"},
        {"none of the four", ActiveWindow::None, "unchanged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys(c.active), c.keys) << c.name;
}

TEST(CommandTable, TabCyclesThroughTheVisibleWindowsInOrder) {
    const struct {
        const char* name;
        int active;
        // Indexed like the active window: 0 main, 1 bookmarks, 2 information, 3 illustrations.
        bool visible[4];
        // From 3 with {false, true, false, true} the search wraps round to 0, finds it hidden and
        // stops at 1. If no other window is visible, it comes back to where it began.
        int next;
    } cases[] = {
        {"main to bookmarks", 0, {true, true, true, true}, 1},
        {"illustrations round to main", 3, {true, true, true, true}, 0},
        {"hidden ones are passed over", 0, {true, false, false, true}, 3},
        {"alone: stays", 2, {false, false, true, false}, 2},
        {"main hidden is passed over too", 3, {false, true, false, true}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextWindow(c.active, c.visible), c.next) << c.name;
}

namespace {

// The player on a small book, its four windows shown.
struct Desk {
    // The files are written first, then the session opens the book, and the windows are shown
    // last. Each window is waited for until it is exposed, since activation in the tests needs
    // windows that are really on screen.
    Desk() {
        book.startIni({"keys-book", "Книга", "start.htm", "mp3"});
        // The two links are what the arrow keys step through in the tests. The first leads to the
        // second fragment of the book, so playing it can be told from staying at the start.
        book.write("start.htm", R"(<body><a href="01/b.mp3">b</a> <a href="x.htm">x</a></body>)");
        book.write("help.htm", "<body>Help</body>");
        book.mp3("mp3/01/a.mp3");
        book.mp3("mp3/01/b.mp3");
        book.mp3("mp3/02/c.mp3");
        f.session().FormCreate();
        f.form().show();
        for (QWidget* w : windows()) {
            w->show();
            (void)QTest::qWaitForWindowExposed(w);
        }
    }
    TempBook book;
    FormFixture f;
    TForm1& form() { return f.form(); }
    BookSession& session() { return f.session(); }
    Commands& commands() { return f.commands(); }
    THtml* html() { return f.html(); }
    TInfo* info() { return f.info(); }
    TZakl* zakl() { return f.zakl(); }
    // The order is the one the tables below use as an index: main, bookmarks, information,
    // illustrations. Note that html() is the information window and info() the illustrations.
    std::vector<QWidget*> windows() { return {&f.form(), f.zakl(), f.html(), f.info()}; }
    // Activation as the window system answers it.
    static bool activate(QWidget* window) {
        // This is just a request to the window system, so the result is waited for. False after
        // two seconds means that the window never became active.
        window->activateWindow();
        return QTest::qWaitFor([window] { return window->isActiveWindow(); }, 2000);
    }
    // Empty text when the item has no key at the moment.
    QString key(const char* item) { return form().command(item)->shortcut().toString(); }
    // Sends the key where a real press would go: to the focused widget if it lies inside the
    // window, otherwise to the window itself. A list or an editor with the focus can thus take the
    // key before the menu does.
    void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target =
            QApplication::focusWidget() && window->isAncestorOf(QApplication::focusWidget())
                ? QApplication::focusWidget()
                : window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
};

} // namespace

// The keys are read directly after the activation with no further waiting, so the switch has to be
// done by the time the window reports itself active.
TEST(Commands, TheSwitchedKeysFollowActivationWithoutATimer) {
    Desk d;
    const struct {
        const char* name;
        // An index into windows().
        int window;
        QString pgDown, down;
    } cases[] = {
        {"main", 0, "PgDown", ""},       {"bookmarks", 1, "", ""},
        {"information", 2, "", "Down"},  {"illustrations", 3, "", "Down"},
        {"main again", 0, "PgDown", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Desk::activate(d.windows()[c.window])) << c.name;
        EXPECT_EQ(d.key("N4"), c.pgDown) << c.name;
        EXPECT_EQ(d.key("N28"), c.down) << c.name;
    }
    // A window of another kind leaves them as they were.
    QWidget other;
    // Comes after the main window was active, so the keys that must stay are those of the main
    // window.
    other.show();
    ASSERT_TRUE(Desk::activate(&other));
    EXPECT_EQ(d.key("N4"), "PgDown");
}

// The book has the fragments a and b in the first chapter and c in the second, numbered 0 to 2.
// The steps build on each other, so the fragment number expected at each point depends on the keys
// before it.
TEST(Commands, KeysActInEveryProgramWindowAndOnlyWhereDesigned) {
    Desk d;
    Playback& playback = d.f.playback();
    ASSERT_EQ(playback.CurrentFragment(), 0);
    // PgDn in the main window moves on a fragment; in the bookmarks window it is the list's.
    ASSERT_TRUE(Desk::activate(&d.form()));
    d.press(&d.form(), Qt::Key_PageDown);
    EXPECT_EQ(playback.CurrentFragment(), 1);
    // Two bookmarks, so that PgDn has somewhere to move in the list.
    d.session().N8Click();
    d.session().N8Click();
    ASSERT_EQ(d.zakl()->Count(), 2);
    ASSERT_TRUE(Desk::activate(d.zakl()));
    // press() goes to the focused widget, so without this the list would not be sure to get the
    // key.
    d.zakl()->Bookmark()->setFocus();
    d.zakl()->SelectFirst();
    d.press(d.zakl(), Qt::Key_PageDown);
    // Still 1: the key moved the list's selection and did not reach the fragment command.
    EXPECT_EQ(playback.CurrentFragment(), 1);
    EXPECT_EQ(d.zakl()->Bookmark()->currentItem(), d.zakl()->Item(1));
    // Ctrl+PgDn in the main window: the next chapter.
    ASSERT_TRUE(Desk::activate(&d.form()));
    d.press(&d.form(), Qt::Key_PageDown, Qt::ControlModifier);
    // From b in the first chapter this goes to c, the start of the second.
    EXPECT_EQ(playback.CurrentFragment(), 2);
    // Ctrl+P toggles playing from a page window.
    ASSERT_TRUE(Desk::activate(d.info()));
    const int before = d.f.scripted->State() == PlayerState::Playing;
    d.press(d.info(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_NE(d.f.scripted->State() == PlayerState::Playing, before);
    // The arrows step through the links of a page window, with a beep when confirming.
    d.session().SetSoundConfirm(1);
    ASSERT_TRUE(Desk::activate(d.html()));
    // Taken after the activation, which may itself beep, so just the three arrow steps are
    // counted.
    const int beeps = d.f.beeper.beeps;
    d.press(d.html(), Qt::Key_Down);
    EXPECT_EQ(d.html()->Viewer()->markedLink(), "01/b.mp3");
    d.press(d.html(), Qt::Key_Right);
    EXPECT_EQ(d.html()->Viewer()->markedLink(), "x.htm");
    // Down and Right go forward, Up goes back, so the mark returns to the first link.
    d.press(d.html(), Qt::Key_Up);
    EXPECT_EQ(d.html()->Viewer()->markedLink(), "01/b.mp3");
    EXPECT_EQ(d.f.beeper.beeps, beeps + 3);
    // Enter on the marked link plays it.
    d.press(d.html(), Qt::Key_Return);
    EXPECT_EQ(playback.CurrentFragment(), 1);
    // The hidden About item still answers its key.
    d.press(d.html(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(d.f.dialogs.executed.empty());
    EXPECT_EQ(d.f.dialogs.executed.back(), "Ортавина " + programVersion());
}

// Both page windows start hidden, so the function keys must show them and not merely raise them.
TEST(Commands, WindowCommandsShowAndActivate) {
    Desk d;
    TInfo* info = d.info();
    THtml* html = d.html();
    info->hide();
    html->hide();
    ASSERT_TRUE(Desk::activate(&d.form()));
    d.press(&d.form(), Qt::Key_F5);
    EXPECT_TRUE(info->isVisible());
    d.press(&d.form(), Qt::Key_F3);
    EXPECT_TRUE(html->isVisible());

    EXPECT_TRUE(QTest::qWaitFor([&] { return html->isActiveWindow(); }, 2000));
    // Tab: the next visible window.
    d.zakl()->hide();
    ASSERT_TRUE(Desk::activate(&d.form()));
    d.press(&d.form(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return html->isActiveWindow(); }, 2000));
    // The toolbar's toggles.
    d.commands().ToolButton11Click();
    EXPECT_FALSE(html->isVisible());
    d.commands().ToolButton12Click();
    EXPECT_FALSE(info->isVisible());
    d.commands().ToolButton12Click();
    EXPECT_TRUE(info->isVisible());
}

// Qt counts a minimised window as visible, so the Tab cycle lands on it and must restore it as
// well. The table covers both ways, the window's own key and Tab.
TEST(Commands, AMinimisedWindowComesBackForItsKeyAndForTheCycle) {
    const struct {
        const char* name;
        int minimised; // in the order main, bookmarks, information, illustrations
        // The window that has the focus when the key is pressed. For Tab it is the one just before
        // the target: from 3, the last, the cycle wraps to 0.
        int from;
        int key;
    } cases[] = {
        {"F4, the bookmarks", 1, 0, Qt::Key_F4},
        {"F3, the information", 2, 0, Qt::Key_F3},
        {"F5, the illustrations", 3, 1, Qt::Key_F5},
        {"Tab onto the bookmarks", 1, 0, Qt::Key_Tab},
        {"Tab onto the main window", 0, 3, Qt::Key_Tab},
    };
    for (const auto& c : cases) {
        // A new desk for each row, so that a window restored by one case does not affect the next.
        Desk d;
        QWidget* minimised = d.windows()[c.minimised];
        QWidget* from = d.windows()[c.from];
        minimised->showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return minimised->isMinimized(); }, 2000)) << c.name;
        ASSERT_TRUE(Desk::activate(from)) << c.name;
        d.press(from, c.key);
        // Both conditions are needed: a window can be restored without getting the focus.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !minimised->isMinimized() && minimised->isActiveWindow(); }, 2000))
            << c.name;
    }
}

TEST(Commands, SoundConfirmationTogglesBeepsAndMouseFocus) {
    Desk d;
    ASSERT_TRUE(Desk::activate(&d.form()));
    ASSERT_EQ(d.session().SoundConfirm(), 0);
    d.press(&d.form(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(d.session().SoundConfirm(), 1);
    // The bookmarks window keeps a value of its own, which has to follow the session's.
    EXPECT_EQ(d.zakl()->SoundConfirm, 1);
    const int beeps = d.f.beeper.beeps;
    ASSERT_TRUE(Desk::activate(d.zakl()));
    // Moves the fixture's clock, not real time. Activations close together on this clock count as
    // one change and would give a single beep.
    d.f.now += 1000; // the listener's next change, not the same one carried on
    ASSERT_TRUE(Desk::activate(&d.form()));
    EXPECT_EQ(d.f.beeper.beeps, beeps + 2); // each activation beeps
    d.press(&d.form(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(d.session().SoundConfirm(), 0);
    ASSERT_TRUE(Desk::activate(d.zakl()));
    // The same activation as above, now with confirmation off, adds nothing.
    EXPECT_EQ(d.f.beeper.beeps, beeps + 2);
}

// Beeps are tied to what the listener does and not to each activation event. The test plays a
// burst on the fixture's clock, then a key press, then a late activation, and expects one beep for
// each of the three.
TEST(Commands, ABurstOfActivationsFromOneChangeBeepsOnce) {
    Desk d;
    d.session().SetSoundConfirm(1);
    ASSERT_TRUE(Desk::activate(d.zakl()));
    // The About box, closed with Esc: the window manager activates its owner, then the window
    // that was active before it, with the toolkit's own steps between.
    d.press(d.zakl(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    const int beeps = d.f.beeper.beeps;
    for (QWidget* window : std::vector<QWidget*>{&d.form(), d.zakl(), &d.form(), d.zakl()}) {
        // Sets the active window inside the toolkit directly, so the four changes come in a fixed
        // order without waiting for the window manager.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(window->isActiveWindow());
        // Four steps of 5 keep the whole burst within 20 on the clock.
        d.f.now += 5;
    }
    EXPECT_EQ(d.f.beeper.beeps, beeps + 1);
    // The listener's Tab is a change of its own, however soon it comes.
    d.press(d.zakl(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.html()->isActiveWindow(); }, 2000));
    EXPECT_EQ(d.f.beeper.beeps, beeps + 2);
    // So is an activation by the window manager a while later.
    d.f.now += 1000;
    QApplication::setActiveWindow(&d.form());
    EXPECT_EQ(d.f.beeper.beeps, beeps + 3);
}

// Runs once with a tray and once without. With one, the windows vanish behind the icon and come
// back as they were. Without one, the main window must stay an ordinary minimised window, as
// nothing else would lead back to it.
TEST(Commands, MinimisingGoesToTheTrayWhereThereIsOne) {
    for (const bool tray : {true, false}) {
        Desk d;
        d.f.trayPresent = tray;
        // Hidden by the listener beforehand, so it must stay hidden on return and be saved as
        // hidden.
        d.html()->hide();
        // As the window manager does: the windows the main window owns go down with it.
        d.zakl()->showMinimized();
        d.info()->showMinimized();
        d.form().showMinimized();
        // The two cases end differently: hidden with a tray, minimised without.
        ASSERT_TRUE(
            waitUntil([&] { return tray ? !d.form().isVisible() : d.form().isMinimized(); }, 5000));
        if (!tray) {
            EXPECT_TRUE(d.form().isVisible()); // the taskbar entry is the way back
            EXPECT_FALSE(d.form().Tray->isVisible());
            // The rest concerns the way back from the tray.
            continue;
        }
        EXPECT_FALSE(d.form().isVisible());
        EXPECT_TRUE(d.form().Tray->isVisible());
        EXPECT_FALSE(d.info()->isVisible());
        EXPECT_EQ(d.form().Tray->toolTip(), d.f.ui().Glav->text());
        // Written while in the tray, the layout is the one the user left.
        d.session().WriteBookSettings();
        const QStringList lines = QString::fromUtf8(readFile(d.f.settingsFile())).split('\n');
        EXPECT_TRUE(lines.at(3).endsWith(",0")) << lines.at(3).toStdString(); // Html hidden
        EXPECT_TRUE(lines.at(4).endsWith(",1")) << lines.at(4).toStdString(); // Info shown
        d.form().TrayDblClick();
        EXPECT_TRUE(d.form().isVisible());
        EXPECT_TRUE(d.info()->isVisible());
        EXPECT_TRUE(d.zakl()->isVisible());
        // Back as they were before, not minimised: a window mapped minimised would take its
        // group back down.
        EXPECT_FALSE(d.form().isMinimized());
        EXPECT_FALSE(d.info()->isMinimized());
        EXPECT_FALSE(d.zakl()->isMinimized());
        // Still hidden, because it was hidden before the tray and not by it.
        EXPECT_FALSE(d.html()->isVisible());
        EXPECT_FALSE(d.form().Tray->isVisible());
    }
}

// With confirmation on, a hover must not move the focus, since that would beep without a key
// press. With it off, one hover gives exactly one activation.
TEST(Commands, TheMainWindowTakesTheFocusFromTheMouseOnlyWithoutBeeps) {
    Desk d;
    QWidget* panel = d.form().findChild<QWidget*>("Panel2");
    ASSERT_TRUE(panel);
    // The event is sent straight to the panel, so the real pointer and its position play no part.
    const auto hover = [panel] {
        const QPointF at(5, 5);
        QMouseEvent move(QEvent::MouseMove, at, panel->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
    };
    // The window system answers activations in order: once the information window, activated
    // after the hover, is active, any activation the hover asked for has come first.
    int mainActivations = 0;
    // Counts the activation events that reach the main window for as long as it lives.
    const EventCounter counter(&d.form(), QEvent::WindowActivate, &mainActivations);
    for (const int confirm : {1, 0}) {
        d.session().SetSoundConfirm(confirm);
        ASSERT_TRUE(Desk::activate(d.zakl()));
        // Reset just before the hover, so that activations from earlier steps are not counted.
        mainActivations = 0;
        hover();
        ASSERT_TRUE(Desk::activate(d.info()));
        // The activation of the information window serves as a fence. Without it a count of 0
        // could merely mean that the event had not come yet.
        EXPECT_EQ(mainActivations, confirm == 0 ? 1 : 0) << "sound confirmation " << confirm;
    }
}

// Each row leaves the open editor in another way. In each case the editor must be gone, the typed
// text must be the caption, and the settings file must already contain it.
TEST(Commands, TheCaptionEditorEndsWithItsWindowsFocusKeepingTheEdit) {
    Desk d;
    d.session().N8Click();
    ASSERT_EQ(d.zakl()->Count(), 1);
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"another window activated", [&] { Desk::activate(&d.form()); }},
        {"the window hidden by its button", [&] { d.commands().ToolButton10Click(); }},
        {"the window closed", [&] { d.zakl()->close(); }},
    };
    for (const auto& c : cases) {
        // Two of the ways hide the bookmarks window, so it is shown again before each round.
        d.zakl()->show();
        ASSERT_TRUE(Desk::activate(&d.form())) << c.name;
        // Ctrl+R from the main window: the editor opens where the listener can type.
        d.press(&d.form(), Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.zakl()->isActiveWindow(); }, 2000)) << c.name;
        QWidget* editor = d.zakl()->Editor();
        ASSERT_TRUE(editor) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), editor) << c.name;
        // The row's own name serves as the caption, so a caption kept from an earlier round can't
        // pass for this one.
        QTest::keyClicks(editor, QString::fromUtf8(c.name));
        c.leave();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.zakl()->Editor(); }, 2000)) << c.name;
        // The caption equals the typed text exactly, so the typing replaced the old caption and
        // was not added to it.
        EXPECT_EQ(TZakl::Caption(d.zakl()->Item(0)), c.name);
        EXPECT_TRUE(readFile(d.f.settingsFile()).contains(c.name)) << c.name;
    }
    // No editor is left to take Ctrl+Z as its undo: the stop leaves its bookmark.
    d.zakl()->show();
    ASSERT_TRUE(Desk::activate(d.zakl()));
    const int count = d.zakl()->Count();
    // An open editor would take Ctrl+Z as undo and the count would stay the same. One more
    // bookmark shows that the key reached the command.
    d.press(d.zakl(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.zakl()->Count(), count + 1);
}

// Setting a bookmark also changes the bookmarks list, which could add a beep of its own. The
// second pass hides that window and expects the same single beep.
TEST(Commands, SettingABookmarkBeepsOnceInEveryWindow) {
    Desk d;
    d.session().SetSoundConfirm(1);
    for (const bool bookmarksShown : {true, false}) {
        d.zakl()->setVisible(bookmarksShown);
        for (QWidget* window : d.windows()) {
            // In the second pass the bookmarks window can't be activated.
            if (!window->isVisible())
                continue;
            ASSERT_TRUE(Desk::activate(window));
            // Read after the activation, which may beep itself.
            const int beeps = d.f.beeper.beeps;
            const int count = d.zakl()->Count();
            d.press(window, Qt::Key_M, Qt::ControlModifier);
            ASSERT_EQ(d.zakl()->Count(), count + 1) << window->objectName().toStdString();
            EXPECT_EQ(d.f.beeper.beeps, beeps + 1)
                << window->objectName().toStdString() << " shown " << bookmarksShown;
        }
    }
}

TEST(Commands, FromTheTrayAnyActivationItsFirstItemOrItsEndBringTheWindowsBack) {
    const struct {
        const char* name;
        // Takes the desk as an argument because each row gets a new one.
        std::function<void(Desk&)> back;
    } cases[] = {
        {"a click, or a StatusNotifier's Activate",
         [](Desk& d) { emit d.form().Tray->activated(QSystemTrayIcon::Trigger); }},
        {"a double click",
         [](Desk& d) { emit d.form().Tray->activated(QSystemTrayIcon::DoubleClick); }},
        {"a middle click, or SecondaryActivate",
         [](Desk& d) { emit d.form().Tray->activated(QSystemTrayIcon::MiddleClick); }},
        {"the tray menu's first item",
         [](Desk& d) { d.form().TrayMenu->actions().first()->trigger(); }},
        {"the tray going away", [](Desk& d) { d.f.trayPresent = false; }},
    };
    for (const auto& c : cases) {
        Desk d;
        d.f.trayPresent = true;
        d.form().showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.form().isVisible(); }, 2000)) << c.name;
        ASSERT_FALSE(d.info()->isVisible()) << c.name;
        // Opening the icon's menu is no way back.
        emit d.form().Tray->activated(QSystemTrayIcon::Context);
        ASSERT_FALSE(d.form().isVisible()) << c.name;
        c.back(d);
        // One wait for the three windows together, which also gives the vanished tray time to be
        // noticed.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return d.form().isVisible() && d.info()->isVisible() && d.zakl()->isVisible(); },
            5000))
            << c.name;
        EXPECT_FALSE(d.form().Tray->isVisible()) << c.name;
    }
    // The menu is the command menu after its way back.
    Desk d;
    const QList<QAction*> items = d.form().TrayMenu->actions();
    // Fatal, since the first two items are looked at by position.
    ASSERT_GT(items.size(), 2);
    EXPECT_EQ(items.first()->text(), "Восстановить");
    EXPECT_TRUE(items.at(1)->isSeparator());
    // The lists hold pointers, so both menus must share the very same actions and not copies with
    // equal texts.
    EXPECT_EQ(items.mid(2), d.form().PopupMenu2->actions());
}
