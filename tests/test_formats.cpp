/*
 * Pins small text and number helpers with exact results: time display, scaling, extension
 * replacement, integer reading and bookmark texts. The tests share no state and touch no files, so
 * they can run in any order. The bookmark test covers both directions, from a fragment and a
 * millisecond place to stored text, and from stored text to a place one second earlier.
 */
#include "bookmarks/bookmarktext.h"
#include "player/besidefragment.h"
#include "player/leadingint.h"
#include "player/timetext.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ortavina;

TEST(Formats, TimeDisplayTruncatesAndDoesNotWrapMinutes) {
    // Minutes and seconds are both cut toward zero, which is why -61000 ms, or -61 s, shows as
    // -1:-1. The largest int, 2147483647 ms, is 2147483 s: 35791 minutes and 23 seconds.
    struct Case {
        int ms;
        const char* shown;
    } cases[] = {
        {0, "00:00"},       {999, "00:00"},      {61234, "01:01"},
        {4500000, "75:00"}, {6000000, "100:00"}, {-1000, "00:-1"},
        {-61000, "-1:-1"},  {59999, "00:59"},    {std::numeric_limits<int>::max(), "35791:23"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTime(c.ms), QString::fromLatin1(c.shown)) << c.ms;
}

TEST(Formats, ScaledUsesA64BitProduct) {
    EXPECT_EQ(scaled(3000000, 1000, 4000000), 750); // 3e9 overflows 32 bits
    EXPECT_EQ(scaled(4000000, 999, 1000), 3996000);
    EXPECT_EQ(scaled(-1000, 1000, 3000), -333); // toward zero
    // A zero divisor gives 0 rather than a division fault.
    EXPECT_EQ(scaled(500, 1000, 0), 0);
}

TEST(Formats, PageAndTextNamesReplaceFromTheLastDot) {
    EXPECT_EQ(replaceLastExtension("/book/01/007.mp3", ".htm"), QStringLiteral("/book/01/007.htm"));
    // The last dot is sought in the whole path, so a dot in a folder name cuts there when the file
    // name has none; with no dot at all the result is null.
    EXPECT_EQ(replaceLastExtension("/my.books/01/007", ".htm"), QStringLiteral("/my.htm"));
    EXPECT_TRUE(replaceLastExtension("/book/01/007", ".htm").isNull());
    EXPECT_EQ(replaceLastExtension("track.xmp3", ".txt"), QStringLiteral("track.txt"));
}

TEST(Formats, LeadingIntegersAreReadAsAtoiReadsThem) {
    const struct {
        const char* name;
        const char* text;
        int value;
    } cases[] = {
        {"plain", "42", 42},
        {"blanks and sign", " \t-17", -17},
        {"stops at the first non-digit", "12,500", 12},
        {"no digits", "x1", 0},
        {"empty", "", 0},
        {"saturates upward", "99999999999", std::numeric_limits<int>::max()},
        {"saturates downward", "-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLeadingInt(QString::fromLatin1(c.text)), c.value) << c.name;
}

TEST(Formats, BookmarkTextsAndTheirResumePlace) {
    EXPECT_EQ(bookmarkCaption("Глава", 6000000), QStringLiteral("Глава.(100:00)"));
    EXPECT_EQ(bookmarkCaption("", 999), QStringLiteral(".(00:00)"));
    EXPECT_EQ(bookmarkPositionText(4, 61234), QStringLiteral("4,61234"));
    const struct {
        const char* name;
        QString text;
        std::optional<std::pair<int, int>> place;
    } cases[] = {
        {"one second back", "1,61234", std::pair(1, 60234)},
        {"under a second starts the fragment", "3,500", std::pair(3, 0)},
        {"the last comma counts", "2,x,3000", std::pair(2, 2000)},
        {"no comma: never written by the program", "nothing", std::nullopt},
        {"past 511 characters is not read", QString(511, '7') + ",5000", std::nullopt},
    };
    for (const auto& c : cases) {
        // In "2,x,3000" the last comma leaves 3000, which less 1000 gives 2000, and the text
        // before it still reads as 2; 500 less 1000 is held at 0.
        const auto place = parseBookmarkPosition(c.text);
        ASSERT_EQ(place.has_value(), c.place.has_value()) << c.name;
        if (place) {
            EXPECT_EQ(place->fragment, c.place->first) << c.name;
            EXPECT_EQ(place->resumeMs, c.place->second) << c.name;
        }
    }
}
