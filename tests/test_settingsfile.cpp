/*
 * Checks how the settings of a book are kept in a text file: five header lines of comma-separated
 * fields, then two lines for each bookmark, its caption and its position. The first tests work on
 * bytes in memory, passing BookSettings through formatBookSettings and back through
 * parseBookSettings, whose second argument supplies the values that the text lacks. The later ones
 * use real files in temporary folders, where writeFileAtomically must leave either the old content
 * or the new, and readBookSettingsFile returns a status along with the settings. Limits on line
 * length, window places and file size are tested at their edges.
 */
#include "bookmarks/settingsfile.h"
#include "platform/safefile.h"

#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Values that are easy to lose on the way: a path with commas, which may be split from the mode at
// the first comma only, places left of and above the screen, a Cyrillic caption and an empty one.
// The second number of a position is in milliseconds: 100:00 is 6000 seconds, hence 6000000.
BookSettings sample() {
    BookSettings s;
    s.playerMode = 1;
    s.winampPath = QStringLiteral("/opt/players/a,b,c/player");
    s.soundConfirm = 1;
    s.main = {-40, 5000, 371, 85, 1};
    s.zakl = {32, 411, 359, 80, 1};
    s.html = {30, 85, 359, 216, 0};
    s.info = {-391, -84, 359, 327, 1};
    s.bookmarks = {{QStringLiteral("02_01.mp3.(03:25)"), QStringLiteral("4,205120")},
                   {QStringLiteral("Глава.(100:00)"), QStringLiteral("0,6000000")},
                   {QString(), QStringLiteral("1,0")}};
    return s;
}

// Compares what the file can hold. The visibility of main is left out because its line has no
// field for it, so a difference there would not be an error of the round trip.
void expectSame(const BookSettings& a, const BookSettings& b) {
    EXPECT_EQ(a.playerMode, b.playerMode);
    EXPECT_EQ(a.winampPath, b.winampPath);
    EXPECT_EQ(a.soundConfirm, b.soundConfirm);
    for (auto [x, y] :
         {std::pair{a.main, b.main}, {a.zakl, b.zakl}, {a.html, b.html}, {a.info, b.info}}) {
        EXPECT_EQ(x.left, y.left);
        EXPECT_EQ(x.top, y.top);
        EXPECT_EQ(x.width, y.width);
        EXPECT_EQ(x.height, y.height);
    }
    EXPECT_EQ(a.zakl.visible, b.zakl.visible);
    EXPECT_EQ(a.html.visible, b.html.visible);
    EXPECT_EQ(a.info.visible, b.info.visible);
    // The loop below indexes both lists, so unequal sizes must end the function here. An ASSERT
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(a.bookmarks.size(), b.bookmarks.size());
    for (size_t i = 0; i < a.bookmarks.size(); ++i) {
        EXPECT_EQ(a.bookmarks[i].caption, b.bookmarks[i].caption);
        EXPECT_EQ(a.bookmarks[i].position, b.bookmarks[i].position);
    }
}

} // namespace

TEST(SettingsFile, WritesTheDocumentedLines) {
    BookSettings s = sample();
    s.bookmarks.resize(1);
    // The second line differs from the three after it: it begins with soundConfirm and ends with
    // the height, while the others begin with the left edge and end with the visibility.
    EXPECT_EQ(formatBookSettings(s), QByteArray("1,/opt/players/a,b,c/player\n"
                                                "1,-40,5000,371,85\n"
                                                "32,411,359,80,1\n"
                                                "30,85,359,216,0\n"
                                                "-391,-84,359,327,1\n"
                                                "02_01.mp3.(03:25)\n"
                                                "4,205120\n"));
}

TEST(SettingsFile, RoundTripKeepsEveryField) {
    const BookSettings s = sample();
    // The base holds plain defaults, so a field that was not written or not read shows up as a
    // default instead of the sample's value.
    expectSame(parseBookSettings(formatBookSettings(s), BookSettings{}), s);
}

TEST(SettingsFile, AnyNonZeroVisibilityReadsAsShownAndIsWrittenAsOne) {
    const BookSettings read =
        parseBookSettings("0,\n0,1,2,3,4\n1,2,3,4,2\n1,2,3,4,-1\n1,2,3,4,0\n", BookSettings{});
    EXPECT_EQ(read.zakl.visible, 2);
    EXPECT_EQ(read.html.visible, -1);
    // The numbers 2 and -1 are kept as read and become 1 only on writing, so a check for
    // visibility must compare with zero and not with 1.
    EXPECT_TRUE(formatBookSettings(read).contains("1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,0\n"));
}

TEST(SettingsFile, FiveLinesMeanNoBookmarksAndCrLfIsALineEnd) {
    const BookSettings read =
        parseBookSettings("0,\r\n0,1,2,3,4\r\n1,2,3,4,1\r\n1,2,3,4,1\r\n1,2,3,4,1\r\n", {});
    EXPECT_EQ(read.playerMode, 0);
    // With the carriage return taken for part of the line, the path would hold one character and
    // not be empty.
    EXPECT_TRUE(read.winampPath.isEmpty());
    EXPECT_TRUE(read.bookmarks.empty());
}

TEST(SettingsFile, EveryLineReadLosesItsLastCharacter) {
    // The last character is dropped whatever it is. It is normally the line end, but the text
    // stops right after 3,1500, so the final 0 goes and 3,150 remains.
    const BookSettings read =
        parseBookSettings("0,\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\nName\n3,1500", {});
    ASSERT_EQ(read.bookmarks.size(), 1u);
    EXPECT_EQ(read.bookmarks[0].caption, QStringLiteral("Name"));
    EXPECT_EQ(read.bookmarks[0].position, QStringLiteral("3,150")); // no final line end
}

TEST(SettingsFile, MalformedFilesReadWithoutLosingBookmarks) {
    // Supplies the values for whatever a case leaves out. The -1 and the 401 expected for the
    // empty file are the defaults it carries.
    BookSettings base;
    struct Case {
        const char* name;
        // Where a case contains a zero byte, its length is given explicitly, since a plain literal
        // would end at that byte.
        QByteArray bytes;
        int playerMode;
        QString winampPath;
        // The second field of the third line, or the base's 401 if it is missing or, like "six",
        // does not parse.
        int zaklTop;
        // A caption at the end of the file counts even without its position line: A, 1,2 and Lone
        // make two bookmarks.
        size_t bookmarks;
    } cases[] = {
        {"empty file", "", -1, QString(), 401, 0},
        {"first line without a comma", "1\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\nA\n1,2\n", 1,
         QString(), 2, 1},
        {"three header lines", "0,x\n0,1,2,3,4\n7,8,9,10,1\n", 0, "x", 8, 0},
        {"fields that do not parse keep their values",
         "zz,p\nq,1\n5,six,7,8,1\n1,2,3,4,1\n1,2,3,4,1\nA\n1,2\nB\n2,3\n", 0, "p", 401, 2},
        {"a caption without its position line",
         "0,\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\nA\n1,2\nLone\n", 0, QString(), 2, 2},
        {"a 2000-character caption",
         "0,\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\n" + QByteArray(2000, 'c') + "\n1,2\n", 0,
         QString(), 2, 1},
        {"invalid UTF-8 is Windows-1251, and zero bytes are kept out",
         QByteArray("0,\xff\xfe\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\n") +
             QByteArray("\0\xc3\n", 3) + "1,2\n",
         0, QStringLiteral("яю"), 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BookSettings read = parseBookSettings(c.bytes, base);
        EXPECT_EQ(read.playerMode, c.playerMode);
        EXPECT_EQ(read.winampPath, c.winampPath);
        EXPECT_EQ(read.zakl.top, c.zaklTop);
        EXPECT_EQ(read.bookmarks.size(), c.bookmarks);
        // What was read writes back, a caption cut to what a line holds, and reads again the
        // same.
        const BookSettings again = parseBookSettings(formatBookSettings(read), base);
        // Captions are compared through settingsLine because the first writing may shorten them:
        // the one of 2000 characters comes back with 510. From then on nothing more may change, so
        // the full comparison is made one round later.
        ASSERT_EQ(again.bookmarks.size(), read.bookmarks.size());
        for (size_t i = 0; i < read.bookmarks.size(); ++i)
            EXPECT_EQ(again.bookmarks[i].caption, settingsLine(read.bookmarks[i].caption));
        expectSame(parseBookSettings(formatBookSettings(again), base), again);
    }
}

TEST(SettingsFile, LineBreaksInACaptionCannotSplitTheFile) {
    BookSettings s;
    // Written as it stands, this caption would take three lines, and "lines" would be read as the
    // position. Each break becomes one space, and a carriage return with its line feed counts as
    // one break.
    s.bookmarks = {{QStringLiteral("two\nlines\r\nhere"), QStringLiteral("1,2")}};
    const BookSettings read = parseBookSettings(formatBookSettings(s), {});
    ASSERT_EQ(read.bookmarks.size(), 1u);
    EXPECT_EQ(read.bookmarks[0].caption, QStringLiteral("two lines here"));
    EXPECT_EQ(read.bookmarks[0].position, QStringLiteral("1,2"));
}

// A line holds at most 510 bytes of UTF-8, counted in bytes and not in characters: 400 Cyrillic
// letters take 800 bytes, and 255 of them fill the line exactly. A character that would cross the
// limit is dropped whole, so 509 letters and a three-byte dash, 512 bytes together, leave the 509.
TEST(SettingsFile, ALongCaptionIsCutByWholeCharactersToFitItsLine) {
    // After 507 letters the base letter alone would still fit, at 509 bytes, but with its accent
    // it reaches 511, so both go. Cutting between them would change the letter that the reader
    // sees.
    const QString accented = QStringLiteral("е\u0301"); // a letter and its accent, 4 bytes
    const struct {
        const char* name;
        QString caption;
        QString kept;
    } cases[] = {
        {"600 ASCII characters", QString(600, 'a'), QString(510, 'a')},
        {"400 Cyrillic letters", QString(400, QChar(0x0436)), QString(255, QChar(0x0436))},
        {"a three-byte letter across the limit", QString(509, 'a') + QStringLiteral("—b"),
         QString(509, 'a')},
        {"a letter outside the basic plane across it", QString(508, 'a') + QStringLiteral("😀"),
         QString(508, 'a')},
        {"an accent stays with its letter", QString(507, 'a') + accented, QString(507, 'a')},
        {"pasted line breaks", QStringLiteral("a\nb\r\nc") + QString(600, 'd'),
         QStringLiteral("a b c") + QString(505, 'd')},
        {"what fits stays whole", QString(255, QChar(0x0436)), QString(255, QChar(0x0436))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settingsLine(c.caption), c.kept);
        BookSettings s;
        // The position is too long as well, so the check on every line of the file covers more
        // than captions.
        s.bookmarks = {{c.caption, QString(600, '7')}};
        const QByteArray file = formatBookSettings(s);
        for (const QByteArray& line : file.split('\n'))
            EXPECT_LE(line.size(), 510);
        const BookSettings read = parseBookSettings(file, {});
        ASSERT_EQ(read.bookmarks.size(), 1u);
        EXPECT_EQ(read.bookmarks[0].caption, c.kept);
    }
}

TEST(SettingsFile, TheBookIdCannotLeadOutOfTheHomeFolder) {
    EXPECT_EQ(settingsFilePath("/home/u/murkel", "book1"),
              QStringLiteral("/home/u/murkel/book1.ini"));
    // Slashes and backslashes in the id become underscores. The dots may stay: without a separator
    // they are just part of one file name. A slash already at the end of the folder is not
    // doubled.
    EXPECT_EQ(settingsFilePath("/home/u/murkel/", "../../.profile"),
              QStringLiteral("/home/u/murkel/.._.._.profile.ini"));
    EXPECT_EQ(settingsFilePath("/h", "a\\b"), QStringLiteral("/h/a_b.ini"));
}

TEST(SettingsFile, AtomicWriteReplacesWholeAndKeepsNoTemporaries) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/book.ini";
    ASSERT_TRUE(writeFileAtomically(file, "first\n"));
    ASSERT_TRUE(writeFileAtomically(file, "second\n"));
    EXPECT_EQ(readFile(file), QByteArray("second\n"));
    // Only the book itself may be there: a temporary left by either write would make the count 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // A folder that does not exist is a failure reported to the caller; it is not created.
    EXPECT_FALSE(writeFileAtomically(dir.path() + "/missing/book.ini", "x"));
}

TEST(SettingsFile, ThroughALinkTheFileItNamesIsReplacedAndTheLinkStays) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("kept"));
    const QString target = dir.path() + "/kept/murkel.ini";
    const QString link = dir.path() + "/murkel.ini";
    writeFile(target, "old\n");
    ASSERT_TRUE(QFile::link(target, link));
    // Renaming a new file over the link's own name would turn the link into a plain file and leave
    // the target old, so the writer has to work on the file that the link names.
    ASSERT_TRUE(writeFileAtomically(link, "new\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), QByteArray("new\n"));
    // A link to nothing yet: the link itself is replaced, as a file of our own.
    const QString dangling = dir.path() + "/dangling.ini";
    // The folder in the link's target does not exist either, so nothing could be written there.
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere/x.ini", dangling));
    ASSERT_TRUE(writeFileAtomically(dangling, "x\n"));
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readFile(dangling), QByteArray("x\n"));
}

TEST(SettingsFile, KillDuringWritesNeverLeavesACutFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/book.ini";
    BookSettings s;
    for (int i = 0; i < 400; ++i)
        s.bookmarks.push_back({QStringLiteral("Закладка %1 ").arg(i) + QString(100, 'x'),
                               QStringLiteral("%1,%2").arg(i).arg(i * 1000)});
    // A complete file has to exist before the first child starts, since a child may be killed
    // before it finishes any write.
    ASSERT_TRUE(writeFileAtomically(file, formatBookSettings(s)));
    size_t lastComplete = s.bookmarks.size();
    for (int round = 0; round < 12; ++round) {
        // The child writes an ever longer file in an endless loop and ends only by SIGKILL, so it
        // never returns into the test framework. The pause before the kill grows from 3 ms to 21.7
        // ms over the twelve rounds, to hit different moments of a write.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            BookSettings grow = s;
            for (int n = 0;; ++n) {
                grow.bookmarks.push_back({QStringLiteral("n%1").arg(n), QStringLiteral("0,0")});
                writeFileAtomically(file, formatBookSettings(grow));
            }
        }
        ::usleep(static_cast<useconds_t>(3000 + round * 1700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Read only after waitpid, when the child can no longer change the file.
        const BookSettings read = parseBookSettings(readFile(file), {});
        // A cut file would hold fewer bookmarks than the last complete one. A cut between a
        // caption and its position would show as an empty position in the loop below.
        EXPECT_GE(read.bookmarks.size(), lastComplete) << "round " << round;
        for (const auto& b : read.bookmarks)
            EXPECT_FALSE(b.position.isEmpty());
        lastComplete = read.bookmarks.size();
        // The next child must start from what survived. Starting from the older, shorter list, it
        // could write fewer bookmarks than lastComplete and fail the check without any file having
        // been cut.
        s = read;
    }
}

TEST(SettingsFile, AFileOfTheWindowsVersionKeepsItsCaptions) {
    // In Windows-1251 these Cyrillic letters are not valid UTF-8, which is how the parser can tell
    // the two encodings apart.
    const QByteArray bytes = cp1251(QStringLiteral("0,C:\\Program Files\\Плеер\\player.exe\n"
                                                   "0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\n"
                                                   "Глава первая.(01:02)\n0,62000\n"));
    const BookSettings read = parseBookSettings(bytes, {});
    EXPECT_EQ(read.winampPath, QStringLiteral("C:\\Program Files\\Плеер\\player.exe"));
    ASSERT_EQ(read.bookmarks.size(), 1u);
    EXPECT_EQ(read.bookmarks[0].caption, QStringLiteral("Глава первая.(01:02)"));
    // Written back as UTF-8, which reads the same.
    EXPECT_EQ(parseBookSettings(formatBookSettings(read), {}).bookmarks[0].caption,
              read.bookmarks[0].caption);
    EXPECT_TRUE(formatBookSettings(read).contains(QStringLiteral("Глава").toUtf8()));
}

TEST(SettingsFile, OnlyOurOwnStaleTemporariesAreRemoved) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/book.ini";
    // A temporary is the file's full name, a dot and exactly six letters or digits. Five, seven or
    // a hyphen among them do not match, nor does another file's name in front.
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"book.ini.a1B2c3", true},   {"book.ini.ZZZZZZ", true},   {"book.ini", false},
        {"book.ini.a1B2c", false},   {"book.ini.a1B2c3d", false}, {"book.ini.a1-2c3", false},
        {"other.ini.a1B2c3", false}, {"book.ini~", false},
    };
    for (const auto& f : files)
        writeFile(dir.path() + "/" + f.name, "x");
    // The name link00 fits the pattern of six, but a link is not a temporary of ours and must
    // stay. That is why the count below is 2 and not 3.
    ASSERT_EQ(::symlink((dir.path() + "/book.ini").toUtf8().constData(),
                        (dir.path() + "/book.ini.link00").toUtf8().constData()),
              0);
    EXPECT_EQ(removeStaleTemporaries(file), 2);
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(dir.path() + "/" + f.name), !f.removed) << f.name;
    EXPECT_TRUE(QFileInfo(dir.path() + "/book.ini.link00").isSymLink());
}

TEST(SettingsFile, AFileThatMayNotBeWrittenIsLeftAsItIs) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/book.ini";
    writeFile(file, "old\n");
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Replacing a file by renaming needs write permission on the folder, not on the file, so the
    // rename alone would succeed here. The writer must look at the file's own permissions first.
    EXPECT_FALSE(writeFileAtomically(file, "new\n"));
    EXPECT_EQ(readFile(file), QByteArray("old\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(SettingsFile, WhatCannotBeReadIsToldApartFromWhatIsNotThere) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/book.ini";
    // Missing and Unreadable must stay distinct, so that a caller can tell a book without settings
    // from one whose settings exist but could not be read.
    EXPECT_EQ(readBookSettingsFile(file, {}).status, SettingsRead::Missing);
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_EQ(readBookSettingsFile(file, {}).status, SettingsRead::Unreadable);
    QDir().rmdir(file);
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does here. The reader has to notice that this is not a regular file.
    ASSERT_EQ(::mkfifo(file.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(readBookSettingsFile(file, {}).status, SettingsRead::Unreadable); // and no hang
    QFile::remove(file);
    writeFile(file, "1,x\n");
    const SettingsRead read = readBookSettingsFile(file, {});
    EXPECT_EQ(read.status, SettingsRead::Read);
    EXPECT_EQ(read.settings.playerMode, 1);
}

TEST(SettingsFile, PlacesNoScreenCanHoldTakeTheDefaults) {
    BookSettings base;
    // Sizes of zero are given for main, but only its left and top are checked below.
    base.main = {32, 301, 0, 0, 1};
    base.zakl = {30, 401, 359, 80, 1};
    const struct {
        const char* name;
        // One number out of range makes the whole place fall back to the base, since a mixture of
        // both could be a place that neither meant. The visibility is still taken from the file:
        // the second case expects the base's numbers with a 0. The limits are 32767 either way,
        // and a size may be zero but not negative.
        QByteArray zakl; // line 3
        WindowPlace expected;
    } cases[] = {
        {"a left and a width at the end of int",
         "2147483647,5,2147483647,80,1",
         {30, 401, 359, 80, 1}},
        {"a top at the start of int", "10,-2147483648,100,80,0", {30, 401, 359, 80, 0}},
        {"a negative height", "10,20,100,-5,1", {30, 401, 359, 80, 1}},
        {"past what a window system holds", "32768,0,100,80,1", {30, 401, 359, 80, 1}},
        {"far off the screen, as stored", "-32767,32767,32767,0,1", {-32767, 32767, 32767, 0, 1}},
        {"an ordinary place", "-40,5000,371,85,0", {-40, 5000, 371, 85, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The main window's line is out of range in every case, so it must take the base's 32 and
        // 301 while soundConfirm, in the same line, is still read as 1.
        const BookSettings s = parseBookSettings(
            "0,\n1,2147483647,2147483647,2147483647,-2147483648\n" + c.zakl + "\n", base);
        EXPECT_EQ(s.zakl.left, c.expected.left);
        EXPECT_EQ(s.zakl.top, c.expected.top);
        EXPECT_EQ(s.zakl.width, c.expected.width);
        EXPECT_EQ(s.zakl.height, c.expected.height);
        EXPECT_EQ(s.zakl.visible, c.expected.visible);
        EXPECT_EQ(s.main.left, 32);
        EXPECT_EQ(s.main.top, 301);
        EXPECT_EQ(s.soundConfirm, 1);
    }
}

TEST(SettingsFile, AHugeFileIsReadInPartNewestFirst) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/book.ini";
    const QByteArray header = "0,\n0,32,301,300,100\n30,401,359,80,1\n30,85,359,216,1\n"
                              "391,84,359,327,1\n";
    // The caption begins with the bookmark's number and the position repeats it, so the last
    // bookmark kept tells how far the reading went.
    const auto bookmarks = [](int count, int captionLength) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += QByteArray::number(i) + QByteArray(captionLength, 'x') + "\n" +
                   QByteArray::number(i) + ",1000\n";
        return out;
    };
    // Taken before any reading, so that the limit below applies to the growth of the peak and not
    // to what earlier tests used.
    const long before = peakKb();
    // Ten million bookmark lines, 60 MB: the first kMaxBookmarks, the newest, are kept.
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Numbering starts again at 0 in each chunk, so the check on the last position holds only
        // while kMaxBookmarks is no more than 100000.
        const QByteArray chunk = bookmarks(100000, 0);
        out.write(header);
        for (int i = 0; i < 50; ++i)
            out.write(chunk);
    }
    SettingsRead read = readBookSettingsFile(file, {});
    EXPECT_EQ(read.status, SettingsRead::Partial);
    // Has to be an ASSERT: front and back on an empty list would be undefined.
    ASSERT_EQ(read.settings.bookmarks.size(), size_t(kMaxBookmarks));
    EXPECT_EQ(read.settings.bookmarks.front().caption, "0");
    EXPECT_EQ(read.settings.bookmarks.back().position,
              QString::number(kMaxBookmarks - 1) + ",1000");
    EXPECT_EQ(read.settings.main.width, 300);
    // The sanitizer's redzones and quarantine of freed blocks come on top of what is read.
    EXPECT_LT(peakKb() - before, (kAddressSanitizer ? 128 : 64) * 1024);
    // Fewer bookmarks, each long, past what is read: whole bookmarks up to there.
    writeFile(file, header + bookmarks(6000, 1000));
    // About 6 MB in 6000 bookmarks, so here it is the amount of data that ends the reading and not
    // the number of bookmarks.
    read = readBookSettingsFile(file, {});
    EXPECT_EQ(read.status, SettingsRead::Partial);
    ASSERT_GT(read.settings.bookmarks.size(), 1000u);
    ASSERT_LT(read.settings.bookmarks.size(), 6000u);
    const size_t last = read.settings.bookmarks.size() - 1;
    // The position must be complete and carry the same number as the index: the reading may not
    // stop between a caption and its position or inside a line.
    EXPECT_EQ(read.settings.bookmarks.back().position, QString::number(last) + ",1000");
    // Just within both bounds: all of it.
    writeFile(file, header + bookmarks(kMaxBookmarks, 10));
    // Exactly kMaxBookmarks is still a full read; Partial is for files that hold more than was
    // taken.
    read = readBookSettingsFile(file, {});
    EXPECT_EQ(read.status, SettingsRead::Read);
    EXPECT_EQ(read.settings.bookmarks.size(), size_t(kMaxBookmarks));
}
