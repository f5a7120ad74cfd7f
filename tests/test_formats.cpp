#include "player/fragmentpaths.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ortavina;

TEST(Formats, TimeDisplayTruncatesAndDoesNotWrapMinutes) {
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
    EXPECT_EQ(scaled(500, 1000, 0), 0);
}

TEST(Formats, PageAndTextNamesReplaceFromTheLastDot) {
    EXPECT_EQ(replaceLastExtension("/book/01/007.mp3", ".htm"), QStringLiteral("/book/01/007.htm"));
    EXPECT_EQ(replaceLastExtension("/my.books/01/007", ".htm"), QStringLiteral("/my.htm"));
    EXPECT_TRUE(replaceLastExtension("/book/01/007", ".htm").isNull());
    EXPECT_EQ(replaceLastExtension("track.xmp3", ".txt"), QStringLiteral("track.txt"));
}
