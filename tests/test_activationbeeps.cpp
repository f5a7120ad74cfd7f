/*
 * Checks how ActivationBeeps merges window activations into beeps: each case feeds it times and
 * commands on a clock set by hand and counts what reaches a CountingBeeper.
 */
#include "player/activationbeeps.h"
#include "support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ortavina;
using namespace ortavina::test;

TEST(ActivationBeeps, OneBeepForEachChangeOfWindow) {
    // Event times start at 0, so -1 cannot be taken for one. In the cases, a gap of exactly
    // kBurstMs already counts as a new change.
    constexpr qint64 kCommand = -1; // the listener gives a command
    const struct {
        const char* name;
        std::vector<qint64> events; // the times of activations, or a command
        int beeps;
    } cases[] = {
        {"one activation", {0}, 1},
        {"a dialog closed: its owner, then the window before it", {0, 3, 6}, 1},
        {"a burst carried on by each of its activations", {0, 200, 400, 600}, 1},
        {"two changes a while apart", {0, ActivationBeeps::kBurstMs}, 2},
        {"a command between them", {0, kCommand, 1}, 2},
        {"a command before the first", {kCommand, 0, 1}, 1},
    };
    for (const auto& c : cases) {
        CountingBeeper beeper;
        qint64 now = 0;
        ActivationBeeps beeps(&beeper, [&now] { return now; });
        for (const qint64 event : c.events) {
            if (event == kCommand) {
                beeps.CommandGiven();
                continue;
            }
            now = event;
            beeps.MessageBeep();
        }
        EXPECT_EQ(beeper.beeps, c.beeps) << c.name;
    }
}
