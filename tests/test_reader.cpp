// The companion reader's text logic: its arguments, where a position falls in the text, the
// passage around it, how a text file is read and decoded, and its settings file.
#include "reader/layoutbounds.h"
#include "reader/position.h"
#include "reader/readalong.h"
#include "reader/settings.h"
#include "reader/text.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <QTemporaryDir>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::reader;
using namespace ortavina::test;

// The argument is a place in thousandths, a percent sign and a length in milliseconds. A number
// out of range is still valid and is clamped to 0..1000, so 5000 gives 1000 and -3 gives 0, while
// the length passes through even as 0 or -1. Without a separator or without numbers the result is
// invalid and both fields are 0.
TEST(ReaderArgument, PerMilleAndLengthAsTheyComeAndAsTheyShouldNot) {
    const struct {
        const char* name;
        const char* argument;
        int perMille;
        qint64 length;
        bool valid;
    } cases[] = {
        {"a quarter", "250%183000", 250, 183000, true},
        {"the start", "0%5000", 0, 5000, true},
        {"the end", "1000%5000", 1000, 5000, true},
        {"above the end", "5000%5000", 1000, 5000, true},
        {"below the start", "-3%5000", 0, 5000, true},
        {"length unknown", "100%-1", 100, -1, true},
        {"length zero", "100%0", 100, 0, true},
        {"huge numbers", "99999999999999999%1", 1000, 1, true},
        {"no percent sign", "250", 0, 0, false},
        {"words", "abc%def", 0, 0, false},
        {"empty", "", 0, 0, false},
        {"empty halves", "%", 0, 0, false},
    };
    for (const auto& c : cases) {
        const PositionArgument a = parsePositionArgument(QString::fromUtf8(c.argument));
        EXPECT_EQ(a.perMille, c.perMille) << c.name;
        EXPECT_EQ(a.lengthMs, c.length) << c.name;
        EXPECT_EQ(a.valid, c.valid) << c.name;
    }
}

// Both functions turn a share into a character offset between 0 and the text's length, where the
// length itself is a legal result meaning the end. Fractions are cut off: 7 characters at 500 per
// mille is 3.5 and gives 3.
TEST(ReaderPosition, ProportionsFallOnCharacters) {
    const struct {
        const char* name;
        qsizetype length;
        int perMille;
        qsizetype at;
    } perMille[] = {
        {"start", 1000, 0, 0},      {"quarter", 1000, 250, 250}, {"end", 1000, 1000, 1000},
        {"rounds down", 7, 500, 3}, {"empty text", 0, 500, 0},   {"beyond", 10, 2000, 10},
        {"below", 10, -5, 0},
    };
    for (const auto& c : perMille)
        EXPECT_EQ(charAtPerMille(c.length, c.perMille), c.at) << c.name;

    // Here the share is position over total, so 4'000'000 of 8'000'000 in 400 characters gives
    // 200. A total of zero or less cannot be divided by and yields the start. The last row
    // multiplies to about 1.4e16, far beyond 32 bits, and must still come out exactly at half.
    const struct {
        const char* name;
        qsizetype length;
        qint64 position;
        qint64 total;
        qsizetype at;
    } playback[] = {
        {"start", 400, 0, 8'000'000, 0},
        {"middle", 400, 4'000'000, 8'000'000, 200},
        {"end", 400, 8'000'000, 8'000'000, 400},
        {"past the end", 400, 9'000'000, 8'000'000, 400},
        {"negative position", 400, -1, 8'000'000, 0},
        {"unknown length", 400, 1'000'000, 0, 0},
        {"negative length", 400, 1'000'000, -5, 0},
        {"a long book in microseconds", 4'000'000, 3'600'000'000LL, 7'200'000'000LL, 2'000'000},
    };
    for (const auto& c : playback)
        EXPECT_EQ(charAtPlayback(c.length, c.position, c.total), c.at) << c.name;
}

TEST(ReaderPassage, TheSentenceAroundThePlace) {
    // The sample sets one trap per rule: a heading with no stop before an empty line, initials
    // whose dots are not stops, a closing quote after the stop, and a line break followed by a
    // lower-case letter, which does not end the sentence.
    const QString text = QStringLiteral(
        "Глава первая\n\nЖил-был кот. Он любил молоко! А. С. Пушкин писал о нём? «Да.» Конец…\n"
        "Продолжение строки без точки\nи перенос строки внутри фразы.");
    // Finds the place by a piece of text and returns the passage around it. The first occurrence
    // counts, so a piece used in the table must not appear earlier in the sample. A passage is
    // half open: end is one past its last character, hence the length end - start.
    auto passage = [&](const QString& inside) {
        const qsizetype at = text.indexOf(inside);
        EXPECT_GE(at, 0) << inside.toStdString();
        const Passage p = passageAt(text, at);
        return text.mid(p.start, p.end - p.start);
    };
    const struct {
        const char* name;
        const char* inside;
        const char* sentence;
    } cases[] = {
        {"a heading ends at its line", "первая", "Глава первая"},
        {"a plain sentence", "был", "Жил-был кот."},
        {"an exclamation", "молоко", "Он любил молоко!"},
        {"initials do not end a sentence", "Пушкин", "А. С. Пушкин писал о нём?"},
        {"a quote closes after its stop", "Да", "«Да.»"},
        {"an ellipsis", "Конец", "Конец…"},
        {"a hard-wrapped line goes on in lower case", "без точки",
         "Продолжение строки без точки\nи перенос строки внутри фразы."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passage(QString::fromUtf8(c.inside)), QString::fromUtf8(c.sentence)) << c.name;

    // Between two sentences the next one is meant; after the last one, the last.
    const QString two = QStringLiteral("Раз.   Два.   ");
    // The first stop is at 3 and the second word starts at 7, so offset 5 lies in the blanks
    // between them and belongs to what follows. The last offset, 13, has only blanks after it and
    // falls back to the sentence before.
    const Passage between = passageAt(two, 5);
    EXPECT_EQ(two.mid(between.start, between.end - between.start), QStringLiteral("Два."));
    const Passage after = passageAt(two, two.size() - 1);
    EXPECT_EQ(two.mid(after.start, after.end - after.start), QStringLiteral("Два."));
    // With nothing but blanks there is no sentence to fall back to, so the passage is empty
    // instead of covering the blanks.
    EXPECT_TRUE(passageAt(QString(), 0).empty());
    EXPECT_TRUE(passageAt(QStringLiteral("   \n  "), 2).empty());
}

TEST(ReaderPassage, TextWithoutSentencesGivesABoundedStretch) {
    const QString words = QStringLiteral("слово ").repeated(20000); // no stop anywhere
    // The start, the middle and the very last character, which is a blank. The explicit qsizetype
    // keeps the list of one type, as the braces need to deduce it.
    for (const qsizetype at : {qsizetype(0), qsizetype(50000), words.size() - 1}) {
        const Passage p = passageAt(words, at, 600);
        EXPECT_LE(p.end - p.start, 600) << at;
        // The upper limit alone would also be met by an empty or one-word passage, so a lower one
        // is checked as well.
        EXPECT_GT(p.end - p.start, 100) << at;
        EXPECT_LE(p.start, at) << at;
        // The text ends in a blank that the passage may leave out. For the last offset, 119999,
        // the end therefore only has to reach 119998, the last letter.
        EXPECT_GE(p.end, std::min(at, words.size() - 2)) << at;
    }
    // With no blank to cut at, the stretch cannot be trimmed to whole words and must be exactly
    // the limit long.
    const QString noBlanks(100000, QChar(u'ж'));
    const Passage p = passageAt(noBlanks, 50000, 600);
    EXPECT_EQ(p.end - p.start, 600);
}

namespace {

// Tells the three Unicode categories of combining marks from all else. It looks at one UTF-16
// unit, so either half of a surrogate pair counts as no mark.
bool isMarkChar(QChar c) {
    return c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining ||
           c.category() == QChar::Mark_Enclosing;
}

} // namespace

// Texts made to cost the layout dearly come out bounded; prose comes out as it is; places map
// both ways in order.
TEST(ReaderLayout, EveryTextIsBoundedForLayoutAndPlacesMapBothWays) {
    // Ordinary text, including a letter with two marks on it, must pass through untouched; the
    // bounds may not be so tight that real prose is altered.
    const QString prose =
        QStringLiteral("Это обычный абзац, и в нём нет ничего странного.\n").repeated(2000) +
        QStringLiteral("Ударе\u0301ние и e\u0301\u0300 остаются.");
    const QString accents = QString(QChar(0x0301)).repeated(1'500'000);
    // One letter with 20 marks, then a blank and a letter: 23 characters. The marks are at 1 to 20
    // and the last letter at 22, which the checks after the loop rely on.
    const QString marked =
        QStringLiteral("a") + QString(QChar(0x0301)).repeated(20) + QStringLiteral(" b");
    const struct {
        const char* name;
        QString text;
        bool unchanged;
    } cases[] = {
        {"prose", prose, true},
        {"one word of 4 MB", QString(4'000'000, QLatin1Char('x')), false},
        {"one line of words", QStringLiteral("слово ").repeated(700'000), false},
        {"line breaks alone", QString(4'000'000, QLatin1Char('\n')), false},
        {"short lines", QStringLiteral("a\n").repeated(2'000'000), false},
        {"replacement characters", QString(4'000'000, QChar(QChar::ReplacementCharacter)), false},
        {"combining accents", accents, false},
        {"an accented letter piled high", marked, false},
        {"letters outside the basic plane", QString::fromUcs4(U"\U0001F600").repeated(300'000),
         false},
        {"empty", QString(), true},
    };
    for (const auto& c : cases) {
        const ShownText s = boundForLayout(c.text);
        if (c.unchanged) {
            EXPECT_EQ(s.shown, c.text) << c.name;
        }
        // Bounded: lines, pieces, words and marks.
        qsizetype lines = 0, piece = 0, word = 0, longestPiece = 0, longestWord = 0;
        int marks = 0, mostMarks = 0;
        for (qsizetype i = 0; i < s.shown.size(); ++i) {
            const QChar ch = s.shown[i];
            // A break put between the two halves of a pair would leave two broken characters. The
            // row of letters outside the basic plane is the one that exercises this.
            if (ch.isHighSurrogate() && i + 1 < s.shown.size()) { // a pair stays whole
                EXPECT_TRUE(s.shown[i + 1].isLowSurrogate()) << c.name << " at " << i;
            }
            if (ch == QLatin1Char('\n')) {
                ++lines;
                piece = word = 0;
            } else {
                longestPiece = std::max(longestPiece, ++piece);
                // U+200B, the zero-width space, ends a word here too. QChar::isSpace() does not
                // count it, so it has to be named, or a word split by it would be measured as one.
                word = ch.isSpace() || ch == QChar(0x200B) ? 0 : word + 1;
                longestWord = std::max(longestWord, word);
            }
            // Counts marks in an unbroken run; any other character, a line break included, starts
            // the count again.
            marks = isMarkChar(ch) ? marks + 1 : 0;
            mostMarks = std::max(mostMarks, marks);
        }
        // Beyond the plain limit on lines, one more break is allowed for each kPieceCharacters
        // shown, since a long line cut into pieces gains breaks.
        EXPECT_LE(lines, kMaxLines + s.shown.size() / kPieceCharacters + 1) << c.name;
        // The slack of one long word leaves room for a cut to wait for the end of a word instead
        // of falling inside it.
        EXPECT_LE(longestPiece, kPieceCharacters + kLongWord + 1) << c.name;
        EXPECT_LE(longestWord, kLongWord + kMaxMarks + 1) << c.name;
        EXPECT_LE(mostMarks, kMaxMarks) << c.name;
        // Bounding must not itself inflate the text: the growth allowed is one character per
        // kLongWord and one per kPieceCharacters of the source, plus a small constant.
        EXPECT_LE(s.shown.size(),
                  c.text.size() + c.text.size() / kLongWord + c.text.size() / kPieceCharacters + 2)
            << c.name;
        // Places: in order, and a character shown maps back to itself.
        qsizetype before = 0;
        // About 5000 places are sampled, every 800th in a text of 4'000'000. The minimum of 1
        // matters for short and empty texts, where the division gives 0 and the loop would never
        // advance.
        const qsizetype step = std::max<qsizetype>(1, c.text.size() / 5000);
        for (qsizetype i = 0; i <= c.text.size(); i += step) {
            const qsizetype at = s.toShown(i);
            ASSERT_GE(at, before) << c.name << " at " << i;
            ASSERT_LE(at, s.shown.size()) << c.name;
            before = at;
            // Only a character that is shown unchanged can map back to itself; dropped or replaced
            // ones are skipped. The place may also be the end of the shown text, where there is no
            // character to compare.
            if (i < c.text.size() && at < s.shown.size() && s.shown[at] == c.text[i]) {
                EXPECT_EQ(s.toText(at), i) << c.name;
            }
        }
        // The sampling step need not land on the end of the text, so the two ends are checked to
        // map to each other here.
        EXPECT_EQ(s.toShown(c.text.size()), s.shown.size()) << c.name;
        EXPECT_EQ(s.toText(s.shown.size()), c.text.size()) << c.name;
    }
    // Only the marks past the bound go; the letter and the rest stay where they were.
    const ShownText s = boundForLayout(marked);
    EXPECT_EQ(s.shown, QStringLiteral("a") + QString(QChar(0x0301)).repeated(kMaxMarks) +
                           QStringLiteral(" b"));
    EXPECT_EQ(s.toShown(marked.size() - 1), s.shown.size() - 1);
    EXPECT_EQ(s.toShown(15), kMaxMarks + 1); // a dropped mark: where it would have been
}

TEST(ReaderText, EncodingIsUtf8WhereValidElseWindows1251) {
    QTemporaryDir dir;
    const QString russian = QStringLiteral("Привет, мир. Ёжик");
    // The choice is made for the file as a whole. In the binary row the byte 0xFF cannot occur in
    // UTF-8, so all five bytes are read as Windows-1251: 0xFF becomes U+044F and the control
    // characters become replacement characters. Its length is given because the data starts with a
    // zero byte, where a plain C string would end.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", russian.toUtf8(), russian},
        {"Windows-1251", cp1251(russian), russian},
        {"Windows-1251 with CR LF", cp1251(QStringLiteral("Раз.\r\nДва.\r\n")),
         QStringLiteral("Раз.\nДва.\n")},
        {"ASCII", QByteArray("plain text"), QStringLiteral("plain text")},
        {"UTF-8 with a byte order mark", QByteArray("\xEF\xBB\xBF") + russian.toUtf8(), russian},
        {"empty", QByteArray(), QString()},
        {"binary", QByteArray("\x00\x01\xFF\x7F\x1B", 5),
         QString(QChar(QChar::ReplacementCharacter)).repeated(2) + QChar(0x044F) +
             QString(QChar(QChar::ReplacementCharacter)).repeated(2)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        writeFile(path, c.bytes);
        const LoadedText loaded = loadText(path);
        EXPECT_EQ(loaded.status, LoadedText::Ok) << c.name;
        EXPECT_EQ(loaded.text, c.text) << c.name;
        EXPECT_FALSE(loaded.truncated) << c.name;
    }
}

TEST(ReaderText, ACutFileStaysUtf8AndWhatIsNoFileIsRefused) {
    QTemporaryDir dir;
    // "ж" is two bytes in UTF-8: a cap of 5 bytes cuts the third one in half.
    const QString path = dir.filePath(QStringLiteral("cut.txt"));
    writeFile(path, QStringLiteral("жжжж").toUtf8());
    // Five bytes hold two whole letters and half of a third. The half must be dropped before
    // decoding: left in, it would make the text invalid UTF-8 and send it to the Windows-1251
    // branch.
    const LoadedText cut = loadText(path, 5);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text, QStringLiteral("жж"));
    // The result is a count of bytes, not characters. 0xD0 opens a two-byte sequence and 0xE2 a
    // three-byte one; while either is incomplete, only the two letters before it count.
    EXPECT_EQ(completeUtf8Prefix("ab\xD0"), 2);
    EXPECT_EQ(completeUtf8Prefix("ab\xE2\x80"), 2);
    EXPECT_EQ(completeUtf8Prefix("ab\xE2\x80\xA6"), 5);
    EXPECT_EQ(completeUtf8Prefix("abc"), 3);

    EXPECT_EQ(loadText(dir.filePath(QStringLiteral("none.txt"))).status, LoadedText::Missing);
    QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
    EXPECT_EQ(loadText(dir.filePath(QStringLiteral("folder.txt"))).status, LoadedText::Unreadable);
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    // Opening a named pipe for reading normally waits until somebody writes to it. The assertion
    // makes sure the pipe exists, as otherwise the next check would meet a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(loadText(fifo).status, LoadedText::Unreadable); // and it did not block
}

TEST(ReaderSettings, KeptInOneSmallFileWhereverTheHomeAllows) {
    QTemporaryDir home;
    const ReaderSettings chosen{26, QRect(10, 20, 700, 900)};
    EXPECT_TRUE(writeSettings(home.path(), chosen));
    EXPECT_EQ(readSettings(home.path()), chosen);
    // The exact bytes are compared, which pins the format on disk: one key=value per line, the
    // geometry as x, y, width, height.
    EXPECT_EQ(readFile(settingsPath(home.path())),
              QByteArray("fontSize=26\ngeometry=10,20,700,900\n"));
    // No temporary file stays behind.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("reader.conf")});

    // A value that is malformed or out of range is ignored and leaves the default, which {} stands
    // for; parsing itself does not fail. Blanks around key and value and a trailing CR are
    // tolerated.
    const struct {
        const char* name;
        QByteArray file;
        ReaderSettings read;
    } cases[] = {
        {"empty", "", {}},
        {"font too small", "fontSize=2\n", {}},
        {"font too large", "fontSize=500\n", {}},
        {"font not a number", "fontSize=big\n", {}},
        {"geometry short", "geometry=1,2,3\n", {}},
        {"geometry tiny", "geometry=0,0,10,10\n", {}},
        {"geometry absurd", "geometry=0,0,99999999,500\n", {}},
        {"CR LF and blanks", " fontSize = 20 \r\n", {20, QRect()}},
        {"binary", QByteArray("\0\xFF=\n=fontSize", 13), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSettings(c.file), c.read) << c.name;

    const QString missing = home.filePath(QStringLiteral("missing/deeper"));
    EXPECT_FALSE(writeSettings(missing, chosen));
    // A failed write must not create the missing folders on its way, and reading from there gives
    // the defaults.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(readSettings(missing), ReaderSettings{});
    EXPECT_FALSE(writeSettings(QStringLiteral("/proc"), chosen)); // read-only even for root
    EXPECT_FALSE(writeSettings(QString(), chosen));
}

TEST(ReaderPlace, FirstOpenedBesideThePlayerOnTheFreeArea) {
    // The player as it first comes up on a 1280x800 screen with a panel of 24 below: the main
    // window, its satellites docked left, above and to the right; frames of 1, 22, 1, 1.
    const QRect screen(0, 0, 1280, 776);
    // QMargins takes left, top, right, bottom, so the 22 is the title bar's side.
    const QMargins frame(1, 22, 1, 1);
    const PlayerPlace player{QRect(32, 84, 718, 407), frame};
    // The places are client areas, so the frame is added to them. In the first row the player ends
    // at 32 + 718 = 750, the left frame takes 1 and the client starts at 751; up to the right
    // edge, less 1 for the frame, 528 remain. In the third row 600 high plus 23 of frame leaves
    // 776 - 623 = 153 for the top, so the client starts at 175.
    const struct {
        const char* what;
        QRect available;
        PlayerPlace player;
        QSize wanted;
        QRect place; // the client area
    } cases[] = {
        {"to the right, as wide as there is room", screen, player, QSize(1094, 620),
         QRect(751, 106, 528, 620)},
        {"to the right, as asked when it fits", screen, player, QSize(400, 300),
         QRect(751, 106, 400, 300)},
        {"level with the player's top as far as the screen allows",
         screen,
         {QRect(32, 500, 718, 200), frame},
         QSize(400, 600),
         QRect(751, 175, 400, 600)},
        {"to the left of a player on the right",
         screen,
         {QRect(700, 84, 580, 407), frame},
         QSize(1094, 620),
         QRect(1, 106, 698, 620)},
        {"below a player across the top",
         screen,
         {QRect(0, 0, 1280, 300), frame},
         QSize(1094, 620),
         QRect(1, 322, 1094, 453)},
        {"over the player when no side has room",
         QRect(0, 0, 800, 600),
         {QRect(100, 100, 600, 400), frame},
         QSize(1094, 620),
         QRect(1, 22, 798, 577)},
        {"a player off the screen leaves it whole",
         screen,
         {QRect(2000, 0, 300, 300), frame},
         QSize(1094, 620),
         QRect(1, 22, 1094, 620)},
        {"on a second screen beside the player there",
         QRect(1280, 0, 1600, 1000),
         {QRect(1300, 20, 400, 300), QMargins()},
         QSize(1094, 800),
         QRect(1700, 20, 1094, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect place = firstPlace(c.available, c.player, c.wanted);
        EXPECT_EQ(place, c.place);
        // Whatever side was chosen, the window with its frame must lie wholly on the free area, or
        // its title bar could end up out of reach.
        const QRect outer = place.marginsAdded(c.player.frame);
        EXPECT_TRUE(c.available.contains(outer));
    }
}

// Eight whole numbers are expected: the rectangle as x, y, width, height, then the frame as left,
// top, right, bottom.
TEST(ReaderPlace, WhatThePlayerTellsIsReadStrictly) {
    EXPECT_EQ(parsePlayerPlace(QStringLiteral("32,84,718,407,1,22,1,1")),
              (PlayerPlace{QRect(32, 84, 718, 407), QMargins(1, 22, 1, 1)}));
    // A negative x is valid: a screen to the left of the main one has such coordinates.
    EXPECT_EQ(parsePlayerPlace(QStringLiteral("-1600,0,400,300,0,0,0,0")),
              (PlayerPlace{QRect(-1600, 0, 400, 300), QMargins()}));
    // One defect per string: too few or too many fields, a letter, a zero width, a negative
    // height, a negative or huge frame, a number beyond 32 bits. Each refuses the whole string;
    // nothing is clamped here.
    for (const char* bad : {"", "1,2,3,4", "1,2,3,4,5,6,7,8,9", "a,2,3,4,5,6,7,8",
                            "1,2,0,4,0,0,0,0", "1,2,3,-4,0,0,0,0", "1,2,3,4,0,-1,0,0",
                            "1,2,3,4,0,5000,0,0", "1,2,99999999999,4,0,0,0,0"})
        EXPECT_FALSE(parsePlayerPlace(QString::fromLatin1(bad))) << bad;
}

TEST(ReaderTrack, ThePlayersTrackIsTheTextsFragment) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Глава 1"));
    const QString folder = dir.filePath(QStringLiteral("Глава 1"));
    // The stem is the path without its extension, which is why .mp3 and .wav both match it. The
    // folder is created but the sound files are not, so the match has to work from the path alone.
    const QString stem = folder + QStringLiteral("/003");
    const QString url = QUrl::fromLocalFile(folder + QStringLiteral("/003.mp3")).toString();
    const struct {
        const char* name;
        QString url;
        bool same;
    } cases[] = {
        {"the fragment", url, true},
        {"encoded",
         QUrl::fromLocalFile(folder + QStringLiteral("/003.mp3")).toString(QUrl::FullyEncoded),
         true},
        {"another extension", QUrl::fromLocalFile(stem + QStringLiteral(".wav")).toString(), true},
        {"the same folder another way",
         QUrl::fromLocalFile(folder + QStringLiteral("/../Глава 1/003.mp3")).toString(), true},
        {"another fragment", QUrl::fromLocalFile(folder + QStringLiteral("/004.mp3")).toString(),
         false},
        {"another folder", QUrl::fromLocalFile(dir.filePath(QStringLiteral("003.mp3"))).toString(),
         false},
        {"not a file", QStringLiteral("https://example.org/003.mp3"), false},
        {"nothing", QString(), false},
    };
    // The comparison must see through percent encoding and a detour by \"..\", yet still tell
    // apart the same file name in another folder. A URL that is not a local file, or an empty one,
    // matches nothing.
    for (const auto& c : cases)
        EXPECT_EQ(urlIsFragment(c.url, stem), c.same) << c.name;
}
