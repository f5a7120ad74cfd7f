/*
 * Checks the integer arithmetic that carries a volume between four scales: slider 0..100, mixer
 * 0..65535, external player 0..255 and the sound server's 0..65536. Everything here is a pure
 * function, so no sound server is needed and the tests share no state. Most tests walk a table of
 * inputs and expected results; the percentage test sweeps whole ranges, chaining the conversions
 * as a write followed by a read would.
 */
#include "platform/pulsemixer.h"
#include "player/volumescale.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace ortavina;
using namespace ortavina::volumescale;

namespace {

struct Conversion {
    const char* name;
    // A plain function pointer lets one table mix conversions, and lets the step functions use the
    // same row type.
    int (*convert)(int);
    int from;
    int to;
};

} // namespace

// The rows sit on both sides of a truncation edge: 656 * 100 / 65535 gives 1 but 655 gives 0, and
// an external step takes 257 request units, so 256 still gives 0.
TEST(VolumeScale, ConvertsWithTruncation) {
    const Conversion cases[] = {
        {"mixer full is slider 100", MixerToSlider, 65535, 100},
        {"mixer 65534 is slider 99", MixerToSlider, 65534, 99},
        {"mixer 32768 is slider 50", MixerToSlider, 32768, 50},
        {"mixer 656 is slider 1", MixerToSlider, 656, 1},
        {"mixer 655 is slider 0", MixerToSlider, 655, 0},
        {"mixer 0 is slider 0", MixerToSlider, 0, 0},
        {"mixer below range clamps", MixerToSlider, -1, 0},
        {"mixer above range clamps", MixerToSlider, 70000, 100},
        {"slider 100 asks 65535", SliderToRequest, 100, 65535},
        {"slider 50 asks 32767", SliderToRequest, 50, 32767},
        {"slider 1 asks 655", SliderToRequest, 1, 655},
        {"slider 0 asks 0", SliderToRequest, 0, 0},
        {"slider 99 asks 64879", SliderToRequest, 99, 64879},
        {"slider 85 asks 55704", SliderToRequest, 85, 55704},
        {"request 655 is external 2", RequestToExternal, 655, 2},
        {"request 65535 is external 255", RequestToExternal, 65535, 255},
        {"request 32767 is external 127", RequestToExternal, 32767, 127},
        {"request 0 is external 0", RequestToExternal, 0, 0},
        {"request 256 is external 0", RequestToExternal, 256, 0},
        {"request 257 is external 1", RequestToExternal, 257, 1},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.from), c.to);
    }
}

TEST(VolumeScale, FollowingTheMixerLosesAStep) {
    // What a change read from the mixer would write back if it were written: the reason a
    // change from outside must only be shown.
    EXPECT_EQ(SliderToRequest(MixerToSlider(65534)), 64879);
    // The loss repeats on each round: 65534 shows 99, which asks 64879, which shows 98, which asks
    // 64224.
    EXPECT_EQ(SliderToRequest(MixerToSlider(64879)), 64224);
    // The slider at 1 drives the external player at 2.
    EXPECT_EQ(RequestToExternal(SliderToRequest(1)), 2);
}

// A step that would pass an end stops there, so 96 goes to 100 and 4 to 0.
TEST(VolumeScale, StepsByFiveWithinTheRange) {
    const Conversion cases[] = {
        {"up at 95 is 100", VolumeUp, 95, 100},      {"up at 96 is 100", VolumeUp, 96, 100},
        {"up at 100 stays 100", VolumeUp, 100, 100}, {"up at 0 is 5", VolumeUp, 0, 5},
        {"up at 42 is 47", VolumeUp, 42, 47},        {"down at 5 is 0", VolumeDown, 5, 0},
        {"down at 4 is 0", VolumeDown, 4, 0},        {"down at 0 stays 0", VolumeDown, 0, 0},
        {"down at 100 is 95", VolumeDown, 100, 95},  {"down at 42 is 37", VolumeDown, 42, 37},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.from), c.to);
    }
    // Three steps down from full: 85, which asks the mixer for 55704.
    EXPECT_EQ(SliderToRequest(VolumeDown(VolumeDown(VolumeDown(100)))), 55704);
}

TEST(PulseVolume, EveryWholePercentageRoundTripsBothWays) {
    // A desktop shows p % for every volume that rounds to p; pactl writes p % truncated, most
    // applets rounded.
    auto desktopShows = [](std::uint32_t pulse) {
        // Adding half of 65536 before dividing rounds to nearest, so 655 shows 1; the min holds
        // amplified volumes at 100.
        return static_cast<int>((std::min<std::uint32_t>(pulse, 65536) * 100 + 32768) / 65536);
    };
    for (int p = 0; p <= 100; ++p) {
        SCOPED_TRACE(p);
        // The trip through the server's scale matters: slider 85 asks 55704, which read straight
        // back would show 84, but it is written as 55705 and that reads as 85.
        const std::uint32_t written = pulsevolume::MixerToPulse(SliderToRequest(p));
        EXPECT_EQ(desktopShows(written), p);
        EXPECT_EQ(MixerToSlider(pulsevolume::PulseToMixer(written)), p); // and after a restart
        // The truncated and the rounded form can differ by one, as 19660 and 19661 do for 30 %,
        // and both must show p.
        for (const std::uint32_t desktop : {p * 65536u / 100, (p * 65536u + 50) / 100})
            EXPECT_EQ(MixerToSlider(pulsevolume::PulseToMixer(desktop)), p) << desktop;
    }
    // Every volume in between shows as the desktop shows it, in order.
    int previous = 0;
    // Going past 65536 also covers amplified volumes, which must stay at the top without breaking
    // the order.
    for (std::uint32_t pulse = 0; pulse <= 70000; ++pulse) {
        const int mixer = pulsevolume::PulseToMixer(pulse);
        ASSERT_EQ(MixerToSlider(mixer), desktopShows(pulse)) << pulse;
        ASSERT_GE(mixer, previous) << pulse;
        previous = mixer;
    }
}

namespace {

// The expected value is a mixer volume in the first table below and a slider position in the
// second.
struct PulseCase {
    const char* name;
    std::uint32_t pulse;
    int expected;
};

} // namespace

// Nearest alone is not enough: 45875 scales to about 45874.3, but mixer 45874 would show 69, so
// the result must be 45875, the lowest that shows 70.
TEST(PulseVolume, MapsToTheNearestStepOnTheSliderStepShown) {
    const PulseCase cases[] = {
        {"silence", 0, 0},
        {"full", 65536, 65535},
        {"amplified reads as full", 98304, 65535},
        {"half", 32768, 32768},
        {"40 % set in the desktop", 26214, 26214},
        {"70 % from pactl: up into the slider's step for 70", 45875, 45875},
        {"what slider 85 writes", 55705, 55705},
        {"1 % set in the desktop", 655, 656},
        {"one step below full reads as full", 65535, 65535},
        {"99.5 % shows 100 on the desktop", 65209, 65535},
    };
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pulsevolume::PulseToMixer(c.pulse), c.expected);
    }
    EXPECT_EQ(pulsevolume::MixerToPulse(65535), 65536u);
    EXPECT_EQ(pulsevolume::MixerToPulse(55704), 55705u);
    // The argument is signed and the result unsigned, so a negative volume has to be clamped
    // before it can wrap to a huge one.
    EXPECT_EQ(pulsevolume::MixerToPulse(-5), 0u);
    EXPECT_EQ(pulsevolume::MixerToPulse(70000), 65536u);
}

// Here only the slider position counts: 19660 taken unchanged as a mixer volume would truncate to
// 29, and 30 needs at least 19661.
TEST(PulseVolume, DesktopPercentagesOnTheSlider) {
    const PulseCase cases[] = {
        {"40 % from pactl shows 40", 26214, 40},
        {"50 % shows 50", 32768, 50},
        {"25 % shows 25", 16384, 25},
        {"100 % shows 100", 65536, 100},
        {"85 % rounded shows 85", 55706, 85},
        {"85 % from pactl shows 85", 55705, 85},
        {"70 % from pactl shows 70", 45875, 70},
        {"30 % from pactl shows 30", 19660, 30},
        {"99 % from pactl shows 99", 64880, 99},
        {"67 % from pactl shows 67", 43909, 67},
        {"1 % from pactl shows 1", 655, 1},
        {"0 % shows 0", 0, 0},
    };
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MixerToSlider(pulsevolume::PulseToMixer(c.pulse)), c.expected);
    }
}
