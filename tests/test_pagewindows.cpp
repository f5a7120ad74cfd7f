#include "player/besidefragment.h"
#include "player/texts.h"
#include "support.h"
#include "windows/htmlview.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"
#include "windows/pageview.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A book whose information page is a frameset with a fragment index, and whose first fragment
// has an illustration page that links to the last one.
struct LinkedBook {
    explicit LinkedBook(std::function<std::unique_ptr<PlaybackBackend>()> make = {}) : f(make) {
        book.startIni({"linked-book", "Книга", "start.htm", "mp3"});
        book.write("start.htm", R"(<frameset cols="40%,*"><frame src="menu.htm">
                                   <frame src="about.htm"></frameset>)");
        book.write("menu.htm", cp1251(R"(<body>
            <a href="mp3\2 Глава\01.mp3">Глава</a> <a href="nothing.mp3">Нет</a>
            <a href="012.Mp3">Иначе</a> <a href="info.htm">Другая</a>
            <a href="%D0%93%D0%BB%D0%B0%D0%B2%D0%B0.htm">Экранированная</a></body>)"));
        book.write("about.htm", "<body><p>About the book</p></body>");
        book.write("help.htm", "<body><p>Help</p></body>");
        book.mp3("mp3/1 Начало/a.mp3");
        book.write("mp3/1 Начало/a.htm", R"(<body><img src="a.png"><a href="01.MP3">next</a>
                                            </body>)");
        book.mp3("mp3/2 Глава/01.mp3");
        book.write("mp3/2 Глава/01.htm", "<body>Page of the second chapter</body>");
        book.mp3("mp3/2 Глава/02.mp3");
        f.session().FormCreate();
        f.html()->show();
        f.info()->show();
    }
    TempBook book;
    FormFixture f;
    HtmlView* info() { return f.html()->Viewer(); }
    HtmlView* pictures() { return f.info()->Viewer(); }
};

// The mouse passing over a page. (Offscreen windows all lie at one place, so a moved cursor
// would land on whichever is on top.)
void hover(PageView* page) {
    const QPointF at(10, 10);
    QMouseEvent move(QEvent::MouseMove, at, page->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page->viewport(), &move);
}

void clickLink(PageView* page, int index) {
    const auto& link = page->links().at(index);
    QTextCursor inside(page->document());
    inside.setPosition(link.start + 1);
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->cursorRect(inside).center());
}

} // namespace

TEST(PageWindows, ClickingAnMp3LinkPlaysThatFragmentThroughTheBuiltInPlayer) {
    LinkedBook b(makeMpv);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.f.html()));
    ASSERT_EQ(b.f.playback().CurrentFragment(), 0);
    clickLink(b.info()->pages().first(), 0); // "mp3\2 Глава\01.mp3"
    EXPECT_EQ(b.f.playback().CurrentFragment(), 1);
    EXPECT_TRUE(b.f.backend().State() == PlayerState::Playing ||
                b.f.playback().PlayRequested() == 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.f.backend().Position() > 0; }, 5000));
    // The fragment's own page follows; the information page stays as it was.
    EXPECT_TRUE(b.pictures()->currentFile().endsWith("mp3/2 Глава/01.htm"));
    EXPECT_EQ(b.info()->currentFile(), "start.htm");
    EXPECT_TRUE(b.f.shell.opened.isEmpty());
}

TEST(PageWindows, EachLinkGoesWhereItsAddressSays) {
    LinkedBook b;
    PageView* menu = b.info()->pages().first();
    ASSERT_EQ(menu->links().size(), 5);
    const struct {
        const char* name;
        int link;
        int fragment;           // the fragment playing afterwards
        QStringList shellCalls; // what reached the desktop, in all
    } cases[] = {
        {"no fragment holds it: nothing happens", 1, 0, {}},
        {"mixed-case mp3 goes to the desktop", 2, 0, {"012.Mp3"}},
        {"another page goes to the desktop", 3, 0, {"012.Mp3", "info.htm"}},
        {"escaped name decoded", 4, 0, {"012.Mp3", "info.htm", "Глава.htm"}},
        {"fragment link", 0, 1, {"012.Mp3", "info.htm", "Глава.htm"}},
    };
    for (const auto& c : cases) {
        menu->markLink(c.link);
        menu->followMark();
        EXPECT_EQ(b.f.playback().CurrentFragment(), c.fragment) << c.name;
        EXPECT_EQ(b.f.shell.opened, c.shellCalls) << c.name;
    }
}

TEST(PageWindows, AnIllustrationPagesMp3LinkJumpsAndItsPageFollows) {
    LinkedBook b;
    ASSERT_TRUE(b.pictures()->currentFile().endsWith("mp3/1 Начало/a.htm"));
    PageView* page = b.pictures()->pages().first();
    ASSERT_EQ(page->links().size(), 1);
    page->markLink(0);
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(b.f.playback().CurrentFragment(), 1);
    EXPECT_TRUE(b.pictures()->currentFile().endsWith("mp3/2 Глава/01.htm"));
    EXPECT_TRUE(b.pictures()->pages().first()->toPlainText().contains("second chapter"));
}

TEST(PageWindows, TheHelpCommandShowsTheHelpPageUntilTheNextFragment) {
    LinkedBook b;
    TInfo* window = b.f.info();
    window->hide();
    b.f.commands().N33Click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(b.pictures()->currentFile(), kHelpPage);
    EXPECT_TRUE(b.pictures()->pages().first()->toPlainText().contains("Help"));
    b.f.commands().ToolButton8Click();
    EXPECT_TRUE(b.pictures()->currentFile().endsWith("mp3/2 Глава/01.htm"));

    // F1 reaches the command from the main window and from either page window.
    for (QWidget* where : {static_cast<QWidget*>(&b.f.form()), static_cast<QWidget*>(window),
                           static_cast<QWidget*>(b.f.html())}) {
        b.f.playback().OpenFragment(2);
        ASSERT_EQ(b.pictures()->currentFile(), kHelpPage); // no page of its own
        b.f.playback().OpenFragment(0);
        where->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(where));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : where,
                        Qt::Key_F1);
        EXPECT_EQ(b.pictures()->currentFile(), kHelpPage) << where->objectName().toStdString();
    }

    // Without a help page the error is shown and the page stays.
    b.f.playback().OpenFragment(0);
    QFile::remove(b.book.path("help.htm"));
    b.f.form().PopupMenu2->findChild<QAction*>("N33")->trigger();
    ASSERT_EQ(b.f.dialogs.errors.size(), 1u);
    EXPECT_EQ(b.f.dialogs.errors[0], "Can't locate file: help.htm.");
    EXPECT_TRUE(b.pictures()->currentFile().endsWith("mp3/1 Начало/a.htm"));
}

TEST(PageWindows, PagesAndPicturesAreFoundWhateverTheCaseOfTheirNames) {
    TempBook book;
    book.startIni({"cased-book", "Книга", "START.HTM", "MP3"});
    book.write("Start.htm", "<body><p>About</p></body>");
    book.write("HELP.HTM", "<body><p>Help</p></body>");
    book.mp3("MP3/011.mp3");
    book.mp3("MP3/012.mp3");
    book.write("MP3/012.HTM", R"(<body><img src="IMAGES/pic.png"><p>Twelve</p></body>)");
    book.write("MP3/images/PIC.PNG", png(20, 10));
    FormFixture f;
    f.session().FormCreate();
    EXPECT_TRUE(f.dialogs.errors.empty()) << f.dialogs.errors.front().toStdString();
    HtmlView* info = f.html()->Viewer();
    HtmlView* pictures = f.info()->Viewer();
    EXPECT_TRUE(info->pages().first()->toPlainText().contains("About"));
    // A fragment without a page of its own shows the help page, named in capitals.
    EXPECT_TRUE(pictures->pages().first()->toPlainText().contains("Help"));
    f.playback().OpenFragment(1);
    EXPECT_TRUE(pictures->currentFile().endsWith("MP3/012.HTM"));
    EXPECT_TRUE(pictures->pages().first()->toPlainText().contains("Twelve"));
    EXPECT_EQ(pictures->pages().first()->pictures().decoded(), 1);
    f.commands().N33Click();
    EXPECT_TRUE(pictures->pages().first()->toPlainText().contains("Help"));
    EXPECT_TRUE(f.dialogs.errors.empty());
}

TEST(PageWindows, ActivationBeepsWithConfirmationAndTheMouseFocusesWithout) {
    LinkedBook b;
    THtml* html = b.f.html();
    TInfo* pictures = b.f.info();
    QTest::qWait(50); // the showing's own activations are over
    b.f.session().SetSoundConfirm(1);
    // The offscreen platform activates on request only when it pleases; the window system's
    // answer is what the windows react to, so the test gives that answer itself.
    const auto activate = [](QWidget* window) {
        QApplication::setActiveWindow(window);
        return window->isActiveWindow();
    };
    for (QWidget* window : {static_cast<QWidget*>(html), static_cast<QWidget*>(pictures)}) {
        ASSERT_TRUE(activate(&b.f.form()));
        const int before = b.f.beeper.beeps;
        b.f.now += 1000; // the listener's next change, not the same one carried on
        ASSERT_TRUE(activate(window));
        EXPECT_EQ(b.f.beeper.beeps, before + 1);
        EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()));
    }
    // Without confirmation, moving the mouse over a page gives that page the focus.
    b.f.session().SetSoundConfirm(0);
    ASSERT_TRUE(activate(&b.f.form()));
    const int before = b.f.beeper.beeps;
    PageView* about = b.info()->pages().at(1);
    hover(about);
    EXPECT_EQ(html->focusWidget(), about);
    ASSERT_TRUE(activate(html));
    EXPECT_EQ(QApplication::focusWidget(), about); // the frame under the mouse, not the first
    EXPECT_EQ(b.f.beeper.beeps, before);
    // With it on, the mouse leaves the focus where it is.
    b.f.session().SetSoundConfirm(1);
    ASSERT_TRUE(activate(&b.f.form()));
    hover(b.info()->pages().first());
    EXPECT_EQ(html->focusWidget(), about); // not the frame the mouse passed
}

TEST(PageWindows, OnlyTheIllustrationsPageOffersTheMainMenu) {
    LinkedBook b;
    EXPECT_EQ(b.pictures()->pages().first()->contextMenuPolicy(), Qt::CustomContextMenu);
    for (PageView* page : b.info()->pages())
        EXPECT_EQ(page->contextMenuPolicy(), Qt::NoContextMenu);
    // A new page keeps the menu.
    b.f.commands().ToolButton8Click();
    EXPECT_EQ(b.pictures()->pages().first()->contextMenuPolicy(), Qt::CustomContextMenu);
}
