/*
 * Checks how the bytes of a start.ini become a BookDescription. A table feeds parseStartIni
 * directly, with a fixed current directory, so those rows need no file; other tests call
 * splitIniLines for the length limit and readStartIni for a missing file and for the read limit.
 * The difference between an absent and an empty line runs through the expectations: an absent line
 * leaves the default in its field, an empty one replaces it.
 */
#include "player/startini.h"

#include "support.h"

#include <gtest/gtest.h>

using namespace ortavina;
using ortavina::test::cp1251;

namespace {

const QString kCwd = QStringLiteral("/media/disc");

// One row of the table: the raw bytes and the fields expected from them. A caption of nullopt
// means the file had no second line, which is not the same as an empty caption.
struct IniCase {
    const char* name;
    QByteArray bytes;
    QString bookId;
    std::optional<QString> caption;
    QString infoPage;
    QString bookFolder;
    bool showIllustrations;
    bool showInfo;
};

} // namespace

// The lines are, in order, book id, caption, info page, folder and the two window flags. A flag is
// read as a leading number: "  -3xyz" gives -3, which is not zero, so the illustrations are shown,
// while "abc" has no digits, counts as zero and hides the information window.
TEST(StartIni, ReadsItsLinesByTheRules) {
    // 400 characters split into 254 and 146: the rest becomes the caption and "T" moves down to
    // the info page, leaving no fourth line for the folder.
    const QString long400 = QString(400, QLatin1Char('x'));
    const IniCase cases[] = {
        {"six CR LF lines in Windows-1251",
         cp1251(QStringLiteral("book1\r\nКнига первая\r\ninfo.htm\r\nmp3\r\n0\r\n1\r\n")), "book1",
         QStringLiteral("Книга первая"), "info.htm", "/media/disc/mp3", false, true},
        {"four lines: both windows shown", "b\nT\np.htm\naudio\n", "b", QStringLiteral("T"),
         "p.htm", "/media/disc/audio", true, true},
        {"empty line 4 is the current directory", "b\nT\np.htm\n\n", "b", QStringLiteral("T"),
         "p.htm", "/media/disc/", true, true},
        {"two lines keep page and folder", "b\nT\n", "b", QStringLiteral("T"), "start.htm",
         "/media/disc/.", true, true},
        {"one line", "only", "only", std::nullopt, "start.htm", "/media/disc/.", true, true},
        {"empty file", "", "", std::nullopt, "start.htm", "/media/disc/.", true, true},
        {"last line without a line end is whole", "b\nT\np.htm\nmp3\n1\n0", "b",
         QStringLiteral("T"), "p.htm", "/media/disc/mp3", true, false},
        {"backslashes are separators; an absolute line 4 is still appended",
         "b\nT\ndocs\\info.htm\nD:\\mp3\\x\n", "b", QStringLiteral("T"), "docs/info.htm",
         "/media/disc/D:/mp3/x", true, true},
        {"numbers: blanks, sign, trailing junk, no digits", "b\nT\np\nm\n  -3xyz\nabc\n", "b",
         QStringLiteral("T"), "p", "/media/disc/m", true, false},
        {"a 400-character line goes on as the next line", long400.toLatin1() + "\nT\n",
         long400.left(254), long400.mid(254), "T", "/media/disc/.", true, true},
        {"lines after the sixth are ignored", "b\nT\np\nm\n1\n1\n0\n0\n", "b", QStringLiteral("T"),
         "p", "/media/disc/m", true, true},
        {"UTF-8 text is read as UTF-8", QStringLiteral("б\nЗаголовок\np\nm\n").toUtf8(),
         QStringLiteral("б"), QStringLiteral("Заголовок"), "p", "/media/disc/m", true, true},
        {"a zero byte ends the line's text", QByteArray("bo\0ok\nT\n", 8), "bo",
         QStringLiteral("T"), "start.htm", "/media/disc/.", true, true},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BookDescription book = parseStartIni(c.bytes, kCwd);
        // Holds for the empty row too: found says that there was a file to read, not that it said
        // anything.
        EXPECT_TRUE(book.found);
        EXPECT_EQ(book.bookId, c.bookId);
        EXPECT_EQ(book.caption, c.caption);
        EXPECT_EQ(book.infoPage, c.infoPage);
        EXPECT_EQ(book.bookFolder, c.bookFolder);
        EXPECT_EQ(book.showIllustrationsDefault, c.showIllustrations);
        EXPECT_EQ(book.showInfoDefault, c.showInfo);
    }
}

// The limit is reached before the line end is seen, so that line end closes a second, empty line,
// and what follows moves down by one.
TEST(StartIni, A254CharacterLineLeavesAnEmptyLineBehindIt) {
    const QString line(254, QLatin1Char('a'));
    const QStringList lines = splitIniLines(line + "\nnext\n", 6);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], line);
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("next"));
}

// found tells this case from an empty file, whose folder would come out as "/media/disc/." instead
// of the bare default.
TEST(StartIni, MissingFileKeepsEveryDefault) {
    const BookDescription book = readStartIni(QStringLiteral("/nonexistent/start.ini"), kCwd);
    EXPECT_FALSE(book.found);
    EXPECT_FALSE(book.caption.has_value());
    EXPECT_EQ(book.infoPage, QStringLiteral("start.htm"));
    EXPECT_EQ(book.bookFolder, QStringLiteral(".")); // not made absolute
    EXPECT_TRUE(book.showIllustrationsDefault);
    EXPECT_TRUE(book.showInfoDefault);
}

TEST(StartIni, BinaryGarbageReadsWithoutHarm) {
    QByteArray garbage;
    // 7919 is odd, so the low byte takes each of the 256 values once before repeating; zero bytes,
    // line ends and bytes above 0x7F all occur.
    for (int i = 0; i < 5000; ++i)
        garbage.append(static_cast<char>((i * 7919) & 0xFF));
    const BookDescription book = parseStartIni(garbage, kCwd);
    EXPECT_TRUE(book.found);
    EXPECT_LE(book.bookId.size(), 254);
    // The current directory is put in front whatever the fourth line holds, so the prefix is
    // certain even here.
    EXPECT_TRUE(book.bookFolder.startsWith(kCwd + QLatin1Char('/')));
}

TEST(StartIni, TheEncodingIsDecidedOverTheLinesInUseOnly) {
    const QByteArray utf8 =
        QStringLiteral("книга\r\nЗаголовок\r\nstart.htm\r\nmp3\r\n1\r\n1\r\n").toUtf8();
    // A Windows-1251 seventh line is never read.
    const BookDescription withTail = parseStartIni(utf8 + cp1251("хвост\r\n"), kCwd);
    EXPECT_EQ(withTail.bookId, QStringLiteral("книга"));
    EXPECT_EQ(withTail.caption, QStringLiteral("Заголовок"));

    // A UTF-8 character cut by the read limit does not turn the book into mojibake.
    ortavina::test::TempBook book;
    QByteArray longLast =
        QStringLiteral("книга\r\nЗаголовок\r\nstart.htm\r\nmp3\r\n1\r\n").toUtf8();
    // The five lines before take 51 bytes and each letter two, so letters begin at odd offsets and
    // a read limit at an even size cuts one in half.
    while (longLast.size() < 7000)
        longLast += QStringLiteral("ж").toUtf8();
    book.write("start.ini", longLast);
    const BookDescription cut = readStartIni("start.ini", kCwd);
    EXPECT_EQ(cut.bookId, QStringLiteral("книга"));
    EXPECT_EQ(cut.caption, QStringLiteral("Заголовок"));

    // Nor does a Windows-1251 letter at the read limit, which looks like a cut UTF-8 lead.
    QByteArray cp = cp1251("книга\r\nЗаголовок\r\nstart.htm\r\nmp3\r\n1\r\n");
    // Here the letter is the single byte 0xE6, which in UTF-8 would open a three-byte character.
    // Forgiving a cut character at the end must not outweigh the earlier bytes, which are not
    // UTF-8.
    while (cp.size() < 7000)
        cp += cp1251("ж");
    book.write("start.ini", cp);
    const BookDescription whole = readStartIni("start.ini", kCwd);
    EXPECT_EQ(whole.bookId, QStringLiteral("книга"));
    EXPECT_EQ(whole.caption, QStringLiteral("Заголовок"));
}
