// Pages from strangers: whatever a page names or nests, it loads and lays out at once, in
// bounded memory, and shows only what its book carries.
#include "player/texts.h"
#include "support.h"
#include "windows/htmlview.h"
#include "windows/pagebounds.h"
#include "windows/pageview.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// What a picture that may not be shown shows: one transparent pixel.
const QSize kNothing(1, 1);

QString repeat(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A second of processor time, allowing for the sanitizers' own cost (their allocator serves
// every allocation of the layout too).
constexpr qint64 kSecond = kAddressSanitizer ? 3000 : 1000;

// The processor time this thread has taken, in ms: what a page costs, whatever else the
// machine is doing.
qint64 threadMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Loads the page into a shown view and lays the whole of it out; the milliseconds of processor
// time it took.
qint64 loadAndLayOut(HtmlView& view, const QString& file) {
    const qint64 start = threadMs();
    view.LoadFromFile(file);
    for (PageView* page : view.pages()) {
        page->document()->size(); // the whole document, not just what shows
        page->grab();
    }
    return threadMs() - start;
}

} // namespace

TEST(HostilePages, PicturesAreRegularFilesInsideTheBookOnly) {
    TempBook book;
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + "/outside.png", png(7, 7));
    book.write("pages/in.png", png(9, 9));
    ASSERT_EQ(::mkfifo("pages/fifo.png", 0600), 0);
    ASSERT_EQ(
        ::symlink((elsewhere.path() + "/outside.png").toLocal8Bit().constData(), "pages/link.png"),
        0);
    const QString outside = elsewhere.path() + "/outside.png";
    // A picture too large to read, beside the page and in the current directory.
    const int fd = ::open("big.png", O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 400 << 20), 0);
    ::close(fd);
    ASSERT_EQ(::mkfifo("fifo.png", 0600), 0);
    book.write("big.htm", "<body><img src=\"big.png\"><img src=\"fifo.png\"></body>");
    book.write("pages/p.htm", ("<body><img src=\"/dev/zero\"><img src=\"fifo.png\">"
                               "<img src=\"file:///dev/zero\"><img src=\"" +
                               outside + "\"><img src=\"in.png\"></body>")
                                  .toUtf8());
    HtmlView view;
    view.resize(400, 300);
    view.show();
    const long before = peakKb();
    EXPECT_LT(loadAndLayOut(view, "pages/p.htm"), 3000);
    EXPECT_LT(peakKb() - before, 100 * 1024);
    QTextDocument* document = view.pages().first()->document();
    const auto image = [&](const QString& src) {
        return document->resource(QTextDocument::ImageResource, QUrl(src)).value<QImage>();
    };
    EXPECT_EQ(image("in.png").size(), QSize(9, 9));
    EXPECT_EQ(image("/dev/zero").size(), kNothing);
    EXPECT_EQ(image("fifo.png").size(), kNothing);
    EXPECT_EQ(image(outside).size(), kNothing);             // another folder of the machine
    EXPECT_EQ(image("link.png").size(), kNothing);          // a link out of the book
    EXPECT_EQ(image("file://" + outside).size(), kNothing); // the same as an address
    EXPECT_EQ(image("../../../../../../../../dev/zero").size(), kNothing);
    EXPECT_LT(loadAndLayOut(view, "big.htm"), 3000);
    EXPECT_EQ(view.pages()
                  .first()
                  ->document()
                  ->resource(QTextDocument::ImageResource, QUrl("big.png"))
                  .value<QImage>()
                  .size(),
              kNothing);
    EXPECT_LT(peakKb() - before, 100 * 1024);
    // The program lets the pages reach the fragments' folder as well, wherever line 4 put it.
    view.setBookFolders({book.path(), elsewhere.path()});
    EXPECT_EQ(image(outside).size(), QSize(7, 7));
}

TEST(HostilePages, FramesComeFromTheBookOnly) {
    TempBook book;
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + "/secret.htm", "<body>secret</body>");
    ASSERT_EQ(::mkfifo("fifo.htm", 0600), 0);
    book.write("in.htm", "<body>inside</body>");
    book.write("start.htm", ("<frameset cols=\"*,*,*,*\"><frame src=\"in.htm\"><frame src=\"" +
                             elsewhere.path() +
                             "/secret.htm\"><frame src=\"fifo.htm\">"
                             "<frame src=\"/dev/zero\"></frameset>")
                                .toUtf8());
    HtmlView view;
    view.resize(400, 300);
    view.show();
    EXPECT_LT(loadAndLayOut(view, "start.htm"), 3000);
    QStringList texts;
    for (PageView* page : view.pages())
        texts << page->toPlainText();
    EXPECT_EQ(texts, (QStringList{"inside", "", "", ""}));
}

TEST(HostilePages, StyleSheetsFollowTheSameRules) {
    TempBook book;
    ASSERT_EQ(::mkfifo("fifo.css", 0600), 0);
    book.write("ok.css", "p { color: red }");
    HtmlView view;
    view.resize(400, 300);
    view.show();
    book.write("p.htm", R"(<head><link rel="stylesheet" href="fifo.css">
                           <link rel="stylesheet" href="/dev/zero">
                           <link rel="stylesheet" href="ok.css"></head><body><p>x</p></body>)");
    EXPECT_LT(loadAndLayOut(view, "p.htm"), 3000);
    EXPECT_EQ(view.pages().first()->toPlainText(), "x");
}

TEST(HostilePages, DeepNestingLaysOutWellUnderASecond) {
    TempBook book;
    const struct {
        const char* name;
        QString html;
    } cases[] = {
        {"40 nested tables",
         repeat("<table border=1><tr><td>x", 40) + "deep" + repeat("</td></tr></table>", 40)},
        {"40 tables never closed", repeat("<table><tr><td>", 40) + "deep"},
        {"50,000 nested lists", repeat("<ul><li>", 50000) + "deep" + repeat("</li></ul>", 50000)},
        {"50,000 nested blocks", repeat("<blockquote><div>", 25000) + "deep"},
        {"mixed", repeat("<table><tr><td><ol><li><div>", 3000) + "deep"},
        {"a row of 100,000 cells", "<table><tr>" + repeat("<td>x", 100000) + "<td>deep</table>"},
        {"100,000 paragraphs", repeat("<p>x", 100000) + "deep"},
        {"100,000 nested inline tags", repeat("<b><i><font size=7>", 33000) + "deep"},
        {"300 × 300 cells",
         "<table>" + repeat("<tr>" + repeat("<td>x", 300), 300) + "<tr><td>deep"},
    };
    HtmlView view;
    view.resize(400, 300);
    view.show();
    for (const auto& c : cases) {
        book.write("p.htm", c.html.toUtf8());
        EXPECT_LT(loadAndLayOut(view, "p.htm"), kSecond) << c.name;
        EXPECT_TRUE(view.pages().first()->toPlainText().contains("deep")) << c.name;
    }
}

TEST(HostilePages, NestingWithinBoundsIsLeftAlone) {
    const QString tables = repeat("<table><tr><td>", kMaxTableDepth) + "x" +
                           repeat("</td></tr></table>", kMaxTableDepth);
    EXPECT_EQ(boundNesting(tables), tables);
    const QString lists =
        repeat("<ul><li>", kMaxListDepth) + "x" + repeat("</li></ul>", kMaxListDepth);
    EXPECT_EQ(boundNesting(lists), lists);
    EXPECT_EQ(boundNesting("<p>a<br>b<img src=x></p>"), "<p>a<br>b<img src=x></p>");
    // One level too deep: the innermost table's tags go, its text stays, the rest is intact.
    const QString deeper = repeat("<table><tr><td>", kMaxTableDepth + 1) + "x" +
                           repeat("</td></tr></table>", kMaxTableDepth + 1);
    const QString bounded = boundNesting(deeper);
    EXPECT_EQ(bounded.count("<table>"), kMaxTableDepth);
    EXPECT_EQ(bounded.count("</table>"), kMaxTableDepth);
    EXPECT_TRUE(bounded.contains("x"));
}

TEST(HostilePages, AnOversizedPageShowsANoteInsteadAndCostsLittle) {
    TempBook book;
    // 100 MB, most of it a hole in the file: only what is read costs memory.
    const int fd = ::open("huge.htm", O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray start = "<html><body><p>" + QByteArray(1000, 'x');
    ASSERT_EQ(::write(fd, start.constData(), size_t(start.size())), start.size());
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);
    book.write("exact.htm", "<body>" + QByteArray(kPageLimit - 13, 'y') + "</body>");
    HtmlView view;
    view.resize(400, 300);
    view.show();
    const long before = peakKb();
    EXPECT_LT(loadAndLayOut(view, "huge.htm"), 3000);
    EXPECT_LT(peakKb() - before, 100 * 1024);
    EXPECT_EQ(view.pages().first()->toPlainText(), texts::PageTooLarge.arg("huge.htm"));
    // A page of exactly the limit is still shown.
    view.LoadFromFile("exact.htm");
    EXPECT_TRUE(view.pages().first()->toPlainText().startsWith("yyy"));
}

TEST(HostilePages, ManyPicturesOfOneFileCostItOnce) {
    TempBook book;
    book.write("s.png", png(50, 50));
    book.write("p.htm", ("<body>" + repeat("<img src='s.png'>", 20000) + "end</body>").toUtf8());
    HtmlView view;
    view.resize(400, 300);
    view.show();
    const long before = peakKb();
    EXPECT_LT(loadAndLayOut(view, "p.htm"), kSecond);
    EXPECT_LT(peakKb() - before, 100 * 1024);
    PageView* page = view.pages().first();
    EXPECT_TRUE(page->toPlainText().endsWith("end"));
    // The first pictures are laid out, the rest left out.
    EXPECT_EQ(page->toPlainText().count(QChar::ObjectReplacementCharacter), kMaxPictures);
    EXPECT_EQ(page->document()
                  ->resource(QTextDocument::ImageResource, QUrl("s.png"))
                  .value<QPixmap>()
                  .size(),
              QSize(50, 50));
}

TEST(HostilePages, OnePictureNamedManyWaysIsDecodedOnce) {
    TempBook book;
    book.write("pages/p.png", png(2000, 2000));
    QString html = "<body>";
    const QStringList ways = {"p.png",    "./p.png",        "a/../p.png", "./a/../p.png",
                              ".//p.png", "../pages/p.png", "file:p.png", "P.png/../p.png"};
    QDir().mkpath("pages/a");
    for (int i = 0; i < 60; ++i)
        html += "<img width=10 height=10 src='" + QString("./").repeated(i / ways.size()) +
                ways[i % ways.size()] + "'>";
    book.write("pages/p.htm", (html + "</body>").toUtf8());
    HtmlView view;
    view.resize(400, 300);
    view.show();
    const long before = peakKb();
    EXPECT_LT(loadAndLayOut(view, "pages/p.htm"), 3 * kSecond);
    // One picture of 16 MB, decoded once (60 times would be nearly a gigabyte).
    EXPECT_LT(peakKb() - before, 100 * 1024);
    EXPECT_EQ(view.pages()
                  .first()
                  ->document()
                  ->resource(QTextDocument::ImageResource, QUrl("a/../p.png"))
                  .value<QPixmap>()
                  .size(),
              QSize(2000, 2000));
}

TEST(HostilePages, APageDecodesABoundedNumberOfPixelsInAll) {
    TempBook book;
    // Each a little over a third of what a page may decode: the third one is past its share.
    const int side = 3300;
    static_assert(3 * qint64(side) * side > kPagePixels && 2 * qint64(side) * side < kPagePixels);
    for (const char* name : {"a.png", "b.png", "c.png"})
        book.write(name, png(side, side));
    book.write("p.htm", "<body><img src='a.png'><img src='b.png'><img src='c.png'></body>");
    book.write("frame.htm", "<body><img src='c.png'><img src='./b.png'><img src='a.png'></body>");
    book.write("f.htm",
               "<frameset cols='*,*'><frame src='p.htm'><frame src='frame.htm'></frameset>");
    HtmlView view;
    view.resize(400, 300);
    view.show();
    const auto shown = [&](int page, const char* src) {
        const QSize size = view.pages()
                               .at(page)
                               ->document()
                               ->resource(QTextDocument::ImageResource, QUrl(src))
                               .value<QPixmap>()
                               .size();
        EXPECT_TRUE(size == QSize(side, side) || size == kNothing) << src;
        return size == QSize(side, side);
    };
    loadAndLayOut(view, "p.htm");
    EXPECT_TRUE(shown(0, "a.png"));
    EXPECT_TRUE(shown(0, "b.png"));
    EXPECT_FALSE(shown(0, "c.png"));
    EXPECT_EQ(view.pages().first()->pictures().decoded(), 2);
    // The frames of a page share its share: two of the three in all, each the same in both.
    loadAndLayOut(view, "f.htm");
    ASSERT_EQ(view.pages().size(), 2);
    EXPECT_EQ(shown(0, "a.png") + shown(0, "b.png") + shown(0, "c.png"), 2);
    EXPECT_EQ(shown(1, "a.png"), shown(0, "a.png"));
    EXPECT_EQ(shown(1, "./b.png"), shown(0, "b.png"));
    EXPECT_EQ(shown(1, "c.png"), shown(0, "c.png"));
    EXPECT_EQ(view.pages().at(1)->pictures().pixels(), 2 * side * side);
}

TEST(HostilePages, LengthsAPageGivesAreBounded) {
    TempBook book;
    const struct {
        const char* name;
        QByteArray html;
    } cases[] = {
        // What a fuzzer found: a missing picture 9999999 pixels wide, then a list.
        {"a fuzzer's page",
         QByteArray::fromHex("73657420723c696d67207372633d78702e226e67222077696474683d393939393939"
                             "393e6f69c8d28dddc1000005efffffffffff000000000000003c756c3e3e") +
             "deep"},
        {"a value in quotes that holds a '>'",
         "<img src=\"x.png >zz\" width=9999999>oi<img \"a>b\" width=9999999><ul><li>deep</ul>"},
        {"a word the reader ends at '=', before what looks like a quote",
         "<img src=a=\"x<img src=b>t<img src=\"y >c\" width=9999999><ul><li>deep</ul>"},
        {"a picture's width and height",
         "<img src=missing.png width=9999999 height=9999999><ul><li>deep</ul>"},
        {"a picture's width alone", "<p><img src=s.png width=99999999>deep"},
        {"a table's width", "<table width=9999999 border=1><tr><td>x<td>deep</table>"},
        {"a table in per cent", "<table width=9999999%><tr><td>x<td>deep</table>"},
        {"cell spans", "<table><tr><td colspan=9999999 rowspan=9999999>x<td>deep</table>"},
        {"cell padding and spacing",
         "<table cellpadding=9999999 cellspacing=9999999 border=9999999><tr><td>deep</table>"},
        {"font sizes", "<font size=9999999>x</font><p style='font-size:9999999px'>deep"},
        {"margins in a style",
         "<p style='margin-left:9999999px; margin-top:9999999pt; text-indent:9999999em'>deep"},
        {"a name that is empty quotes ends a tag's words, as the page's reader ends them",
         "<b a=\"x\" \"\" c=\"><img src=m.png width=9999999>\"><ul><li>deep</ul>"},
        {"lengths in a style sheet",
         "<style>p { margin: 9999999px; padding: 9999999px; font-size: 99999999pt }</style>"
         "<p>deep"},
    };
    // And what the fuzzer found next: a quote that the first '>' does not end.
    QFile found(sourceDir() + "/fuzz/corpus/page/quoted-wide-picture.htm");
    ASSERT_TRUE(found.open(QIODevice::ReadOnly));
    const QByteArray second = found.readAll() + "deep";
    book.write("s.png", png(4, 4));
    HtmlView view;
    view.resize(400, 300);
    view.show();
    std::vector<std::pair<const char*, QByteArray>> all;
    for (const auto& c : cases)
        all.emplace_back(c.name, c.html);
    all.emplace_back("the fuzzer's second page", second);
    // And its third: a word that ends at '=' before a quote, so the tag runs to the next '>'.
    QFile third(sourceDir() + "/fuzz/corpus/page/word-before-a-quote.htm");
    ASSERT_TRUE(third.open(QIODevice::ReadOnly));
    all.emplace_back("the fuzzer's third page", third.readAll() + "deep");
    // And its fourth: a tag whose words stop at a name in empty quotes.
    QFile fourth(sourceDir() + "/fuzz/corpus/page/empty-quoted-name.htm");
    ASSERT_TRUE(fourth.open(QIODevice::ReadOnly));
    all.emplace_back("the fuzzer's fourth page", fourth.readAll() + "deep");
    // And its fifth: a name in quotes with the width right after it, a word the reader takes
    // as the next name. It ends inside a tag.
    QFile fifth(sourceDir() + "/fuzz/corpus/page/quoted-name-then-width.htm");
    ASSERT_TRUE(fifth.open(QIODevice::ReadOnly));
    all.emplace_back("the fuzzer's fifth page", fifth.readAll() + ">deep");
    for (const auto& c : all) {
        book.write("p.htm", c.second);
        EXPECT_LT(loadAndLayOut(view, "p.htm"), kSecond) << c.first;
        EXPECT_TRUE(view.pages().first()->toPlainText().contains("deep")) << c.first;
        const QSizeF size = view.pages().first()->document()->size();
        EXPECT_LT(size.width(), 100000) << c.first;
        EXPECT_LT(size.height(), 100000) << c.first;
    }
}
namespace {

// The widest picture of a page as the page's reader takes it, without laying it out.
double widestPicture(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    double widest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                widest = std::max(widest, format.toImageFormat().width());
        }
    }
    return widest;
}

int pictureCount(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            count += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    }
    return count;
}

int frameDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, frameDepth(child));
    return deepest + 1;
}

} // namespace

TEST(HostilePages, LengthsAreBoundedHoweverTheTagIsWritten) {
    // Each is read by the page's reader as a picture 9,999,999 pixels wide.
    const struct {
        const char* name;
        const char* html;
    } cases[] = {
        {"a name in quotes, the next right after it", "<img src=m.png 'a'width=9999999>"},
        {"the name in double quotes", "<img src=m.png \"width\"=9999999>"},
        {"the name in single quotes", "<img src=m.png 'width'=9999999>"},
        {"the name in capitals", "<img src=m.png WIDTH=9999999>"},
        {"the name with a character by its number", "<img src=m.png wi&#100;th=9999999>"},
        {"the number in characters by their numbers",
         "<img src=m.png width=&#57;&#57;&#57;&#57;&#57;&#57;&#57;>"},
        {"the same in double quotes", "<img src=m.png width=\"&#57;999999\">"},
        {"a digit by its hexadecimal number", "<img src=m.png width=&#x39;999999>"},
        {"a space before the number, by name", "<img src=m.png width=&nbsp;9999999>"},
        {"a space before the number, by number", "<img src=m.png width=&#32;9999999>"},
        {"a wide space before it, by number", "<img src=m.png width=&#12288;9999999>"},
        {"a space past ASCII before it, by number", "<img src=m.png width=&#160;9999999>"},
        {"a single quote escaped in a value", "<img src=m.png x='\\' y='  width=9999999>"},
    };
    for (const auto& c : cases) {
        const QString html = QString::fromUtf8(c.html);
        EXPECT_GT(widestPicture(html), kMaxLength)
            << c.name << ": not as the page's reader reads it";
        EXPECT_LE(widestPicture(boundNesting(html)), kMaxLength) << c.name;
    }
    // A value in single quotes keeps its entities as written: no number, nothing to bound.
    const QString quoted = QStringLiteral("<img src=m.png width='&#57;999999'>");
    EXPECT_EQ(boundNesting(quoted), quoted);
}

TEST(HostilePages, ElementsAreCountedHoweverTheirNamesAreWritten) {
    // Pictures named with a character by its number are pictures all the same.
    const QString pictures = repeat(QStringLiteral("<i&#109;g src=m.png />"), kMaxPictures + 50);
    EXPECT_GT(pictureCount(pictures), kMaxPictures);
    EXPECT_LE(pictureCount(boundNesting(pictures)), kMaxPictures);
    // A closing tag with a space before its name closes nothing: the tables still nest.
    const QString tables = repeat(QStringLiteral("<t&#97;ble><tr><td>x</ table>"), 40);
    QTextDocument raw;
    raw.setHtml(tables);
    EXPECT_GT(frameDepth(raw.rootFrame()), kMaxTableDepth * 2);
    QTextDocument bounded;
    bounded.setHtml(boundNesting(tables));
    // The root frame, and a table's cells, nested no deeper than the bound allows.
    EXPECT_LE(frameDepth(bounded.rootFrame()), kMaxTableDepth + 1);
}
