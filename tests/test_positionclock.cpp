// A playing position between readings: the last one known, carried on at the playing rate.
#include "platform/positionclock.h"

#include <gtest/gtest.h>

using namespace ortavina;

// Positions are in microseconds and elapsed time is in milliseconds, so the two differ by a factor
// of 1000: 1500000 us after 2000 ms at 1.5 is 1500000 + 2000 * 1000 * 1.5 = 4500000.
TEST(PositionClock, APositionIsCarriedOnAtTheRate) {
    const struct {
        qint64 baseUs;
        qint64 elapsedMs;
        double rate;
        qint64 expectedUs;
    } cases[] = {
        {0, 0, 1.0, 0},
        {1500000, 2000, 1.0, 3500000},
        {1500000, 2000, 1.5, 4500000},
        {1000000, 1000, 0.5, 1500000},
        {7000, 3, 1.0, 10000},
        {3000000000, 1000, 2.0, 3002000000}, // past 35 minutes, still exact
    };
    for (const auto& c : cases)
        EXPECT_EQ(carriedPosition(c.baseUs, c.elapsedMs, c.rate), c.expectedUs)
            << c.baseUs << " + " << c.elapsedMs << " ms at " << c.rate;
}

// The distance is divided by the rate: 4000 to 5000 at 0.5 takes 1000 / 0.5 = 2000 ms. A place
// already passed gives 0, and so does a rate of 0, which must not reach the division.
TEST(PositionClock, TheClockTimeToAPlaceShrinksWithTheRateAndIsNeverNegative) {
    const struct {
        qint64 fromMs;
        qint64 toMs;
        double rate;
        qint64 expectedMs;
    } cases[] = {
        {0, 5000, 1.0, 5000}, {1000, 5000, 2.0, 2000}, {4000, 5000, 0.5, 2000},
        {5000, 5000, 1.0, 0}, {6000, 5000, 1.0, 0},    {0, 5000, 0.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clockTimeTo(c.fromMs, c.toMs, c.rate), c.expectedMs)
            << c.fromMs << " to " << c.toMs << " at " << c.rate;
}

TEST(PositionClock, ItRunsOnlyWhileToldSoAndKeepsItsPlaceWhenTheRateChanges) {
    PositionClock clock;
    clock.Set(2000000);
    EXPECT_EQ(clock.Now(false), 2000000);
    // Real time passes between the two calls, so a running clock has only a lower bound.
    EXPECT_GE(clock.Now(true), 2000000);
    clock.SetRate(2.0, false);
    EXPECT_EQ(clock.Rate(), 2.0);
    EXPECT_EQ(clock.Now(false), 2000000);
}
