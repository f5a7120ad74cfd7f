/*
 * Checks how HtmlView loads pages and framesets, finds pictures and links, moves through the links
 * by keyboard, and exposes the result to screen readers. Tests write small pages into a TempBook,
 * load one by name, then look at the view through its pages, marked link, signals and
 * accessibility tree. Pages are told apart by their index in the view's list, so the order of
 * frames matters in nearly each check. Clicks and presses are observed through the hotSpotClick
 * signal, which carries the address as the page wrote it.
 */
#include "platform/errors.h"
#include "platform/nativepath.h"
#include "support.h"
#include "windows/htmlview.h"
#include "windows/linkmark.h"
#include "windows/pageview.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QSplitter>
#include <QStringEncoder>
#include <QTest>
#include <QTextDocument>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// What a picture that may not be shown shows: one transparent pixel.
const QSize kNothing(1, 1);

// Encodes text as KOI8-R, where Cyrillic letters have other byte values than in Windows-1251, so a
// frame decoded with its neighbour's charset would show different letters. Qt must have a
// converter of this name, as builds with ICU do.
QByteArray koi8r(const QString& text) {
    QStringEncoder encoder("koi8-r");
    return encoder.encode(text);
}

// A PNG whose header promises width × height but holds no pixels.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    // A PNG starts with an 8-byte signature, a 4-byte chunk length and the 4-byte chunk type, so
    // the width sits at bytes 16 to 19 and the height at 20 to 23. The small valid picture
    // supplies the rest.
    QByteArray bytes = png(1, 1);
    for (int i = 0; i < 4; ++i) {
        // The most significant byte goes first, and the cast keeps the low eight bits of each
        // shift: 30000 is 0x7530, which gives 00 00 75 30.
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    return bytes;
}

// A shown view of a fixed size, so that splitters have room to share out and text has places to
// click.
struct View {
    HtmlView view;
    View() {
        view.resize(600, 400);
        view.show();
    }
    // Gives the plain text of each page in the view's own order; a frame without content
    // contributes an empty string, so the later entries keep their index.
    QStringList texts() const {
        QStringList all;
        for (PageView* page : view.pages())
            all << page->toPlainText().trimmed();
        return all;
    }
};

// Two frames of two links each, the second frame's page in a folder of its own.
void twoFrames(TempBook& book) {
    // The raw string keeps the backslash in the second frame's address as it stands, so loading
    // also needs Windows separators turned into folders.
    book.write("start.htm", R"(<frameset cols="30%,*"><frame src="menu.htm">
                               <frame src="sub\about.htm"></frameset>)");
    // No charset is declared here although the bytes are Windows-1251, so the tests that expect
    // these Cyrillic names also rely on how undeclared text is read.
    book.write("menu.htm", cp1251(R"(<body><a href="mp3\2 Глава\01.mp3">Глава</a>
                                      <a href="help.htm">Справка</a></body>)"));
    book.write("sub/about.htm", R"(<body><p>About <a href="x.htm">x</a>
                                   <a href="https://example.org/">site</a></p></body>)");
}

} // namespace

TEST(HtmlView, AFramesetShowsItsFramesSideBySideEachInItsOwnCharset) {
    TempBook book;
    book.write("start.htm", R"(<html><frameset rows="60,*"><frame src="top.htm">
        <frameset cols="50%,50%"><frame src="koi.htm"><frame src="pages\win.htm"></frameset>
        </frameset></html>)");
    book.write("top.htm", "<body>Top</body>");
    book.write("koi.htm", "<html><head><meta charset=\"koi8-r\"></head><body>" + koi8r("Сказка") +
                              "</body></html>");
    book.write("pages/win.htm", "<html><head><meta http-equiv=\"Content-Type\" "
                                "content=\"text/html; charset=windows-1251\"></head><body>" +
                                    cp1251("Глава") + "</body></html>");
    View v;
    v.view.LoadFromFile("start.htm");
    // The nested frameset is flattened in document order: the top row first, then the left and
    // right columns of the row below.
    EXPECT_EQ(v.texts(), (QStringList{"Top", "Сказка", "Глава"}));
    // The search meets a splitter before the ones nested inside it, so this is the one that holds
    // the rows.
    auto* outer = v.view.findChild<QSplitter*>();
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->orientation(), Qt::Vertical);
    // The nested frameset may be the second row's widget itself or a direct child of a wrapper
    // around it; both layouts are accepted, and the check below takes whichever was found.
    auto* inner = outer->widget(1)->findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    auto* columns = qobject_cast<QSplitter*>(outer->widget(1));
    ASSERT_TRUE(columns || inner);
    EXPECT_EQ((columns ? columns : inner)->orientation(), Qt::Horizontal);
    // Lets the pending layout events run first; the sizes read before that need not be the final
    // ones.
    QTest::qWait(0);
    // A plain number in rows is a height in pixels and the star takes what is left, so the first
    // row should be 60 high, give or take one pixel of rounding.
    EXPECT_NEAR(outer->sizes().at(0), 60, 1);
}

TEST(HtmlView, AMissingPageIsAnErrorAMissingFrameStaysEmpty) {
    TempBook book;
    book.write("start.htm", R"(<frameset cols="*,*"><frame src="gone.htm"><frame src="b.htm">
                               </frameset>)");
    book.write("b.htm", "<body>B</body>");
    // A FIFO has a name on disk but no content of its own. An ordinary blocking open for reading
    // would hang the whole test here, since no process ever opens the other end.
    ASSERT_EQ(mkfifo(book.path("fifo.htm").toLocal8Bit().constData(), 0600), 0);
    View v;
    // Caught by hand because the message counts as well as the type: it has to repeat the name as
    // it was asked for.
    try {
        v.view.LoadFromFile("nothing.htm");
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Can't locate file: nothing.htm");
    }
    EXPECT_THROW(v.view.LoadFromFile("fifo.htm"), AppError); // never waits for a writer
    // The same view is used after two failed loads, so a failure must leave it able to load again.
    // The missing frame keeps its place, which leaves b.htm at index 1.
    v.view.LoadFromFile("start.htm");
    EXPECT_EQ(v.texts(), (QStringList{"", "B"}));
}

TEST(HtmlView, PicturesComeFromThePagesFolderWithinBounds) {
    TempBook book;
    book.write("pages/pic.png", png(40, 30));
    book.write("pages/img/inner.png", png(8, 8));
    // At four bytes a pixel this size would take 3.6 billion bytes, so it has to be turned down on
    // the strength of the header.
    book.write("pages/huge.png", pngHeaderOnly(30000, 30000));
    book.write("pages/broken.png", "not a picture at all");
    book.write("outside.png", png(5, 5));
    book.write("pages/p.htm", "<body><img src=\"pic.png\"></body>");
    View v;
    v.view.LoadFromFile("pages/p.htm");
    QTextDocument* document = v.view.pages().first()->document();
    // Asks the document for a picture the way its layout does, with the address as written in the
    // page. If no image came back, the size would be 0×0, so a refused picture, which is 1×1, is
    // told apart from an unanswered request.
    const auto image = [&](const QString& src) {
        return document->resource(QTextDocument::ImageResource, QUrl(src)).value<QImage>();
    };
    EXPECT_EQ(image("pic.png").size(), QSize(40, 30));
    EXPECT_EQ(image("img\\inner.png").size(), QSize(8, 8));
    EXPECT_EQ(image("img/inner.png").size(), QSize(8, 8));
    // Addresses start from the folder of the page, not of the book, so one step up from pages
    // reaches the picture beside that folder.
    EXPECT_EQ(image("..\\outside.png").size(), QSize(5, 5));
    EXPECT_EQ(image("huge.png").size(), kNothing);
    EXPECT_EQ(image("broken.png").size(), kNothing);
    EXPECT_EQ(image("missing.png").size(), kNothing);
    EXPECT_EQ(image("https://example.org/p.png").size(), kNothing);
}

TEST(HtmlView, APageShownAgainShowsItsPicturesAsTheyAreNow) {
    // The listener replaced a picture while the page was shown: going to the page again shows
    // the new one, not what the last page kept.
    TempBook book;
    book.write("p.htm", "<body><img src=\"pic.png\"></body>");
    book.write("pic.png", png(40, 30));
    View v;
    v.view.LoadFromFile("p.htm");
    // Fetches the page anew at each call, because a second load may replace the page and its
    // document; a pointer kept from the first load could be left dangling.
    const auto shown = [&] {
        return v.view.pages()
            .first()
            ->document()
            ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")))
            .value<QImage>()
            .size();
    };
    EXPECT_EQ(shown(), QSize(40, 30));
    // The first check has already made the document fetch the old picture, so a copy kept from
    // then would show up as 40×30 below.
    book.write("pic.png", png(12, 10));
    v.view.LoadFromFile("p.htm");
    EXPECT_EQ(shown(), QSize(12, 10));
}

TEST(HtmlView, NamesWrittenOnWindowsFindTheirFilesOnDisk) {
    // A folder and files named in Windows-1251 bytes, as copied from a Windows archive; the
    // pages name them in text.
    TempBook book;
    const QByteArray folder = "pages/" + cp1251("Глава");
    // Creates a file through the system call because the name must reach the disk as these exact
    // bytes; a QString path would be encoded for the locale on the way. A failed assertion in here
    // leaves only the lambda, not the test.
    const auto raw = [&](const QByteArray& relative, const QByteArray& bytes) {
        const int fd = ::open((book.path().toLocal8Bit() + "/" + relative).constData(),
                              O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // A short write is a failure too, since a truncated page or picture would make the later
        // checks mislead.
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    // mkdir creates one level at a time, so the parent comes first.
    ASSERT_EQ(::mkdir((book.path().toLocal8Bit() + "/pages").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((book.path().toLocal8Bit() + "/" + folder).constData(), 0755), 0);
    raw(folder + "/" + cp1251("рисунок.png"), png(12, 10));
    raw(folder + "/" + cp1251("меню.htm"), "<body>Menu</body>");
    raw(folder + "/start.htm",
        cp1251(R"(<frameset cols="*,*"><frame src="меню.htm"><frame src="pic.htm"></frameset>)"));
    raw(folder + "/pic.htm", cp1251(R"(<body><img src="рисунок.png"></body>)"));
    View v;
    // The folder's bytes are not valid UTF-8, yet the view takes a QString, so the name has to
    // pass through a form that can lead back to the same bytes.
    const QString start = fromNative(folder + "/start.htm");
    v.view.LoadFromFile(start);
    EXPECT_EQ(v.texts().at(0), "Menu");
    QTextDocument* picture = v.view.pages().at(1)->document();
    EXPECT_EQ(picture->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("рисунок.png")))
                  .value<QImage>()
                  .size(),
              QSize(12, 10));
}

TEST(HtmlView, HostilePagesLoadBoundedAndNeverLoopForever) {
    TempBook book;
    // A frameset that includes itself, and a pair that include each other.
    book.write("self.htm", R"(<frameset rows="*,*"><frame src="self.htm"><frame src="self.htm">
                              </frameset>)");
    // Unlike the page above, which doubles its frames at each level, this pair adds one frame per
    // level, so a limit on the number of pages alone would be slow to stop it and the depth has to
    // be bounded too.
    book.write("ping.htm", R"(<frameset cols="*"><frame src="pong.htm"></frameset>)");
    book.write("pong.htm", R"(<frameset cols="*"><frame src="ping.htm"></frameset>)");
    // Ten mebibytes without a single space: one word that tests both the cut at the page limit and
    // the breaking of long words.
    book.write("huge.htm", "<body>" + QByteArray(10 << 20, 'x') + "</body>");
    QByteArray binary(1 << 20, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) & 0xff);
    book.write("binary.htm", binary);
    // Fifty framesets, each opened inside the one before and none closed, with one leaf frame at
    // every level.
    QString deep;
    for (int i = 0; i < 50; ++i)
        deep += "<frameset rows=\"*,*\"><frame src=\"leaf.htm\">";
    book.write("deep.htm", deep.toUtf8());
    book.write("leaf.htm", "<body>leaf</body>");
    View v;
    // One view takes all the pages in turn, so each load also has to clear away the one before.
    // The last name matters: the count after the loop looks at deep.htm.
    for (const char* name : {"self.htm", "ping.htm", "huge.htm", "binary.htm", "deep.htm"}) {
        v.view.LoadFromFile(name);
        EXPECT_LE(v.view.pages().size(), 64) << name;
        // Allows for the text kept, one break character per kLongWord letters of it, and the
        // paragraph end that QTextDocument counts even when empty.
        for (PageView* page : v.view.pages())
            EXPECT_LE(page->document()->characterCount(), kPageLimit + kPageLimit / kLongWord + 1)
                << name;
    }
    // Of the fifty levels written, eight show their leaf.
    EXPECT_EQ(v.texts().count("leaf"), 8); // the nesting stops at its limit
}

TEST(HtmlView, EndlessWordsGetBreakOpportunitiesOutsideTagsAndEntities) {
    // The zero-width space allows a line break without showing anything.
    const QString zw(QChar(0x200B));
    const QString longHref = "<a href=\"" + QString(300, 'h') + "\">";
    // Breaks fall between runs of 100 characters and not after the last: 250 letters become 100,
    // 100 and 50. A tag does not count, however long its address. An entity counts as one
    // character, so after 99 letters &nbsp; is the hundredth and the break goes behind its
    // semicolon, never inside it.
    const struct {
        const char* name;
        QString html;
        QString shown;
    } cases[] = {
        {"ordinary text", "<p>Глава вторая</p>", "<p>Глава вторая</p>"},
        {"a long word", QString(250, 'x'),
         QString(100, 'x') + zw + QString(100, 'x') + zw + QString(50, 'x')},
        {"tags are never split", longHref + "x</a>", longHref + "x</a>"},
        {"an entity stays whole", QString(99, 'x') + "&nbsp;y",
         QString(99, 'x') + "&nbsp;" + zw + "y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(breakLongWords(c.html), c.shown) << c.name;
}

TEST(HtmlView, GoNextURLMarksEachLinkInTurnAcrossFramesAndWraps) {
    TempBook book;
    twoFrames(book);
    View v;
    v.view.LoadFromFile("start.htm");
    QStringList forward;
    // There are four links, two in each frame, so the fifth step has to come back to the first.
    for (int i = 0; i < 5; ++i) {
        v.view.GoNextURL(true);
        forward << v.view.markedLink();
    }
    EXPECT_EQ(forward, (QStringList{"mp3\\2 Глава\\01.mp3", "help.htm", "x.htm",
                                    "https://example.org/", "mp3\\2 Глава\\01.mp3"}));
    QStringList backward;
    // Starts from the first link, where the forward run ended: one step back wraps to the last
    // link of the second frame, the next stays in that frame, and the third crosses back into the
    // first.
    for (int i = 0; i < 3; ++i) {
        v.view.GoNextURL(false);
        backward << v.view.markedLink();
    }
    EXPECT_EQ(backward, (QStringList{"https://example.org/", "x.htm", "help.htm"}));
    // The mark is the link's text selected, and a focused item named by the link's text.
    PageView* menu = v.view.pages().first();
    EXPECT_EQ(menu->textCursor().selectedText(), "Справка");
    // Focus is split in two: the view hands its focus to the page that holds the mark, while the
    // widget that really has it is the mark itself, which is what a screen reader announces.
    EXPECT_EQ(v.view.focusProxy(), menu);
    EXPECT_EQ(v.view.window()->focusWidget(), menu->mark());
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu->mark());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->role(), QAccessible::Link);
    EXPECT_EQ(item->text(QAccessible::Name), "Справка");
    QSignalSpy clicks(&v.view, &HtmlView::hotSpotClick);
    // Presses the link as assistive software would, without a key or a mouse event; it must end in
    // the same signal as they do.
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), "help.htm");
    // Enter on the focused mark follows it as well.
    QTest::keyClick(menu->mark(), Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(HtmlView, EnterAndClicksReportTheAddressAsWritten) {
    TempBook book;
    twoFrames(book);
    View v;
    // The click further down is aimed at a point computed from the layout, so the window has to be
    // on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.view));
    v.view.LoadFromFile("start.htm");
    QSignalSpy clicks(&v.view, &HtmlView::hotSpotClick);
    PageView* menu = v.view.pages().first();
    QTest::keyClick(menu, Qt::Key_Return); // nothing marked, the caret in no link
    EXPECT_EQ(clicks.count(), 0);
    QTextCursor caret(menu->document());
    // Two characters into the second link's text, so that the caret is clearly inside it and not
    // on its edge.
    caret.setPosition(menu->links().at(1).start + 2);
    menu->setTextCursor(caret);
    QTest::keyClick(menu, Qt::Key_Return); // the caret inside a link
    ASSERT_EQ(clicks.count(), 1);
    // Taking the entry out empties the spy, so each later check can expect a count of one again.
    EXPECT_EQ(clicks.takeFirst().at(0).toString(), "help.htm");
    v.view.GoNextURL(false); // from the link the caret is in, to the one before it
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toString(), "mp3\\2 Глава\\01.mp3");

    PageView* about = v.view.pages().at(1);
    const auto& link = about->links().at(0);
    QTextCursor inside(about->document());
    inside.setPosition(link.start + 1);
    // cursorRect answers in the viewport's coordinates, so the click is sent to the viewport and
    // not to the page widget.
    const QPoint at = about->cursorRect(inside).center();
    QTest::mouseClick(about->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toString(), "x.htm");
    // The view only reports the address; opening it is left to whoever listens to the signal, so
    // the start page and its frames stay as they were.
    EXPECT_EQ(v.view.currentFile(), "start.htm"); // nothing was followed
    EXPECT_EQ(v.texts().at(1).left(5), "About");
}

TEST(HtmlView, TheLinkKeysGoOnFromTheFrameAndThePlaceClicked) {
    TempBook book;
    book.write("start.htm", R"(<frameset cols="50%,*"><frame src="left.htm">
                               <frame src="right.htm"></frameset>)");
    book.write("left.htm", R"(<body><p><a href="a1.htm">a1</a> one <a href="a2.htm">a2</a> two
                              <a href="a3.htm">a3</a></p></body>)");
    book.write("right.htm", R"(<body><p>Before <a href="b1.htm">b1</a> middle
                               <a href="b2.htm">b2</a> after <a href="b3.htm">b3</a> end</p></body>)");
    View v;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.view));
    v.view.LoadFromFile("start.htm");
    ASSERT_EQ(v.view.pages().size(), 2);
    // Turns a position in the text into a point on screen and clicks there, so the caret gets its
    // place from the mouse and not from code.
    const auto clickAt = [](PageView* page, int position) {
        QTextCursor at(page->document());
        at.setPosition(position);
        QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->cursorRect(at).center());
    };
    using Where = std::function<int(PageView*)>;
    const Where inLink1 = [](PageView* p) { return p->links().at(1).start + 1; };
    const Where afterLink1 = [](PageView* p) { return p->links().at(1).end + 2; };
    // Fits only the right page, where seven characters, "Before" and a space, come before the
    // first link, giving position 4. The left page begins with its first link, so the result there
    // would be negative.
    const Where beforeLink0 = [](PageView* p) { return p->links().at(0).start - 3; };
    // In the text after b2, Up goes to b2 itself, while inside b2 it goes to b1: the link the
    // caret is in counts as the current one and is stepped away from.
    const struct {
        const char* name;
        int frame;
        Where where;
        bool next;
        QString marked;
    } cases[] = {
        {"a link in the second frame, Down: the next link there", 1, inLink1, true, "b3.htm"},
        {"a link in the second frame, Up: the one before it", 1, inLink1, false, "b1.htm"},
        {"the text after a link, Down", 1, afterLink1, true, "b3.htm"},
        {"the text after a link, Up", 1, afterLink1, false, "b2.htm"},
        {"the text before the first link, Down", 1, beforeLink0, true, "b1.htm"},
        {"a link in the first frame, Down", 0, inLink1, true, "a3.htm"},
    };
    for (const auto& c : cases) {
        // A mark left in the other frame from the keyboard does not hold the keys there.
        v.view.pages().at(1 - c.frame)->markLink(0);
        // The frame index is 0 or 1, so one minus it, as used above, names the other frame.
        PageView* page = v.view.pages().at(c.frame);
        clickAt(page, c.where(page));
        v.view.GoNextURL(c.next);
        EXPECT_EQ(v.view.markedLink(), c.marked) << c.name;
        // Removes the mark this case has set, so the next one starts from its own click.
        page->clearMark();
    }
}

namespace {

// The accessible tree under `node`, depth first, as a screen reader walks it.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit,
          int depth = 0) {
    // The depth limit keeps the walk finite even if a node were its own descendant; a null child
    // is passed over.
    if (!node || depth > 20)
        return;
    // The parent is visited before its children, so the order of visits is the order in which a
    // reader meets the nodes.
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit, depth + 1);
}

} // namespace

TEST(HtmlView, ScreenReadersMeetEachFrameAsANamedDocumentInReadingOrderWithItsLinks) {
    TempBook book;
    // Top left, top right, bottom: named by name, by title, by the page's own title.
    book.write("start.htm", R"(<frameset rows="50%,*"><frameset cols="40%,*">
        <frame name="index" src="index.htm"><frame title="Текст" src="text.htm"></frameset>
        <frame src="notes.htm"></frameset>)");
    // Four links, each with a different source for its name: its own text, the picture's alt, the
    // picture's title, and, with neither of these, the file name without its folder.
    book.write("index.htm", R"(<body><p>Книга: <a href="a.htm">Первая</a>
        <a href="b.htm"><img src="pic/one.png" alt="Обложка"></a>
        <a href="c.htm"><img src="two.png" title="Карта"></a>
        <a href="d.htm"><img src="pic\three.png"></a></p></body>)");
    book.write("pic/one.png", png(4, 4));
    book.write("two.png", png(4, 4));
    book.write("pic/three.png", png(4, 4));
    book.write("text.htm", "<body><p>Текст главы</p></body>");
    book.write("notes.htm", "<html><head><title>Примечания</title></head><body>Нет</body></html>");
    View v;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.view));
    v.view.LoadFromFile("start.htm");

    QStringList documents;
    QList<QAccessibleInterface*> pages;
    // Only nodes with the document role are kept; splitters and other containers on the way are
    // walked through but not listed.
    walk(QAccessible::queryAccessibleInterface(&v.view), [&](QAccessibleInterface* node) {
        if (node->role() == QAccessible::Document) {
            documents << node->text(QAccessible::Name);
            pages << node;
        }
    });
    EXPECT_EQ(documents, (QStringList{"index", "Текст", "Примечания"}));
    ASSERT_EQ(pages.size(), 3);

    QAccessibleInterface* index = pages.first();
    QAccessibleTextInterface* text = index->textInterface();
    ASSERT_TRUE(text);
    const QString all = text->text(0, text->characterCount());
    EXPECT_TRUE(all.startsWith("Книга: Первая")) << all.toStdString();
    // QTextDocument holds this character in place of each picture; passed on, it would be read out
    // as an unknown sign where the picture's name belongs.
    EXPECT_FALSE(all.contains(QChar::ObjectReplacementCharacter));
    text->setCursorPosition(3);
    EXPECT_EQ(text->cursorPosition(), 3);

    QStringList names;
    QStringList targets;
    QList<QAccessibleInterface*> links;
    // The page may have children that are not links, so i is the index among all children and
    // links.size() the count of links alone.
    for (int i = 0; i < index->childCount(); ++i) {
        QAccessibleInterface* child = index->child(i);
        if (child->role() != QAccessible::Link)
            continue;
        EXPECT_EQ(child->parent(), index);
        EXPECT_EQ(index->indexOfChild(child), i);
        links << child;
        names << child->text(QAccessible::Name).trimmed();
        // interface_cast returns an untyped pointer, so the cast has to name exactly the interface
        // that was asked for.
        auto* hyperlink = static_cast<QAccessibleHyperlinkInterface*>(
            child->interface_cast(QAccessible::HyperlinkInterface));
        ASSERT_TRUE(hyperlink);
        targets << hyperlink->anchorTarget();
        // Checked for the text link alone, whose name is also what the page shows. The end index
        // is one past the last letter, so the difference is the length.
        if (links.size() == 1) { // the link's place in the page's text
            EXPECT_EQ(
                all.mid(hyperlink->startIndex(), hyperlink->endIndex() - hyperlink->startIndex()),
                "Первая");
        }
    }
    EXPECT_EQ(names, (QStringList{"Первая", "Обложка", "Карта", "three.png"}));
    EXPECT_EQ(targets, (QStringList{"a.htm", "b.htm", "c.htm", "d.htm"}));
    // The keyboard's mark names a picture link the same way.
    v.view.GoNextURL(true);
    // The second step lands on the link that holds only a picture, so there is no text of its own
    // to name the mark by.
    v.view.GoNextURL(true);
    EXPECT_EQ(v.view.pages().first()->mark()->accessibleName().trimmed(), "Обложка");

    QSignalSpy clicks(&v.view, &HtmlView::hotSpotClick);
    ASSERT_EQ(links.size(), 4);
    ASSERT_TRUE(links.at(2)->actionInterface());
    EXPECT_EQ(links.at(2)->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    // Uses an interface collected before the keyboard moved the mark, so marking links must leave
    // the earlier link objects alive. Index 2 is the third link.
    links.at(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), "c.htm");
}

TEST(HtmlView, APagesAccessibleTextIsItsWholeTextToTheLastLetter) {
    struct Case {
        const char* page;
        QString text;
    };
    // The paragraph break counts as one character and reads as a newline: "Один.\nДва!" is 5 + 1 +
    // 4 = 10. The end mark that QTextDocument adds must not be counted, so the single letter gives
    // 1 and not 2.
    const Case cases[] = {
        {"<body><p>О книге заглавными</p></body>", QStringLiteral("О книге заглавными")},
        {"<body><p>Один.</p><p>Два!</p></body>", QStringLiteral("Один.\nДва!")},
        {"<body>x</body>", QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        TempBook book;
        book.write("page.htm", c.page);
        View v;
        v.view.LoadFromFile("page.htm");
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(v.view.pages().first());
        ASSERT_TRUE(page && page->textInterface());
        QAccessibleTextInterface* text = page->textInterface();
        EXPECT_EQ(text->characterCount(), c.text.size()) << c.page;
        EXPECT_EQ(text->text(0, text->characterCount()), c.text) << c.page;
        // An end of -1 stands for the end of the text and must give the same as the full count.
        EXPECT_EQ(text->text(0, -1), c.text) << c.page;
        // The caret goes to every place the text names, the one after its last letter included.
        text->setCursorPosition(text->characterCount());
        EXPECT_EQ(text->cursorPosition(), c.text.size()) << c.page;
    }
}
