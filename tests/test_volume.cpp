// The volume slider's logic: over a scripted mixer for the rules, over the real sound server for
// what a listener hears.
#include "platform/mixer.h"
#include "platform/pulsemixer.h"
#include "player/playback.h"
#include "player/volume.h"
#include "player/volumescale.h"
#include "support.h"

#include <QTimer>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A mixer whose volume the test sets, as another program would.
class ScriptedMixer : public Mixer {
public:
    std::optional<int> value = 65535;
    int writes = 0;
    std::optional<int> GetMixerVolume() override { return value; }
    bool SetMixerVolume(int v) override {
        if (!value)
            return false;
        ++writes;
        value = v;
        emit MixerChanged(); // the server tells everyone, the writer included
        return true;
    }
    void changeElsewhere(int v) {
        value = v;
        emit MixerChanged();
    }
};

// The volume logic over a playback with either back-end.
struct Rig {
    explicit Rig(Mixer* mixer, bool external = false) {
        playback =
            std::make_unique<Playback>(std::make_unique<ScriptedBackend>(), [this](const QString&) {
                auto other = std::make_unique<ScriptedBackend>(ScriptedBackend::Clock{}, true);
                outside = other.get();
                return other;
            });
        playback->SetPlayerChoice(external ? 1 : 0, "/usr/bin/player");
        playback->ConnectBackend();
        volume = std::make_unique<Volume>(mixer, *playback);
        // As the program wires it: the mixer's reports, and the position timer's ticks.
        if (mixer)
            QObject::connect(mixer, &Mixer::MixerChanged, volume.get(), &Volume::MixerChanged);
        QObject::connect(playback->Timer1, &QTimer::timeout, volume.get(), &Volume::PositionTick);
        QObject::connect(volume.get(), &Volume::showSlider, [this](int v) { shown = v; });
        volume->Start();
    }
    // One tick of the position timer (nothing else listens to it here).
    void tick() {
        playback->Timer1->start();
        EXPECT_TRUE(waitUntil([this] { return volume->FollowMixer == 1; }, 1000));
        playback->Timer1->stop();
    }
    std::unique_ptr<Playback> playback;
    std::unique_ptr<Volume> volume;
    ScriptedBackend* outside = nullptr;
    int shown = -1;
};

} // namespace

TEST(Volume, TheTwoCommandsStepByFiveWithinTheRange) {
    const struct {
        const char* name;
        int from;
        bool up;
        int to;
    } cases[] = {
        {"up from 95", 95, true, 100},   {"up from 96", 96, true, 100},
        {"up at 100", 100, true, 100},   {"down from 5", 5, false, 0},
        {"down from 4", 4, false, 0},    {"down at 0", 0, false, 0},
        {"down from 50", 50, false, 45},
    };
    for (const auto& c : cases) {
        ScriptedMixer mixer;
        mixer.value = (c.from * 65535 + 99) / 100; // the least volume that shows as c.from
        Rig rig(&mixer);
        ASSERT_EQ(rig.volume->Slider(), c.from) << c.name;
        c.up ? rig.volume->N17Click() : rig.volume->N18Click();
        EXPECT_EQ(rig.volume->Slider(), c.to) << c.name;
        // No change of the slider, no write.
        EXPECT_EQ(mixer.writes, c.from == c.to ? 0 : 1) << c.name;
        EXPECT_EQ(*mixer.value, volumescale::SliderToRequest(c.to)) << c.name;
    }
}

TEST(Volume, AChangeMadeElsewhereIsShownAndNeverWrittenBack) {
    ScriptedMixer mixer;
    Rig rig(&mixer);
    EXPECT_EQ(rig.shown, 100);
    mixer.changeElsewhere(65534);
    EXPECT_EQ(rig.shown, 99);
    for (int i = 0; i < 5; ++i) {
        rig.tick();
        mixer.changeElsewhere(*mixer.value); // late word of the same change
    }
    EXPECT_EQ(*mixer.value, 65534); // no creep
    EXPECT_EQ(mixer.writes, 0);
}

TEST(Volume, OurOwnWriteIsNotTakenForAChangeEvenWhenItsWordComesLate) {
    ScriptedMixer mixer;
    Rig rig(&mixer);
    rig.volume->VolChange(99);
    EXPECT_EQ(*mixer.value, 64879);
    rig.tick();                   // following the mixer again...
    mixer.changeElsewhere(64879); // ...when the echo arrives: 64879 would show as 98
    EXPECT_EQ(rig.volume->Slider(), 99);
    EXPECT_EQ(mixer.writes, 1);
}

TEST(Volume, UntilTheNextTickTheMixerIsNotFollowed) {
    ScriptedMixer mixer;
    Rig rig(&mixer);
    rig.volume->VolChange(50);
    mixer.changeElsewhere(13107); // 20 %
    EXPECT_EQ(rig.volume->Slider(), 50);
    rig.tick();
    mixer.changeElsewhere(13107);
    EXPECT_EQ(rig.volume->Slider(), 20);
}

TEST(Volume, WithTheExternalPlayerTheSliderDrivesItAndIgnoresTheMixer) {
    ScriptedMixer mixer;
    mixer.value = 32768;
    Rig rig(&mixer, true);
    EXPECT_EQ(rig.outside->volume, 32768); // it starts at the system's volume
    EXPECT_EQ(rig.volume->Slider(), 50);
    rig.volume->VolChange(1);
    EXPECT_EQ(rig.outside->volume, 655);
    EXPECT_EQ(mixer.writes, 0);
    rig.tick();
    mixer.changeElsewhere(0);
    EXPECT_EQ(rig.volume->Slider(), 1);
}

TEST(Volume, WithoutASoundServerTheSliderStillMovesAndDrivesTheExternalPlayer) {
    for (bool external : {false, true}) {
        Rig rig(nullptr, external);
        EXPECT_EQ(rig.shown, 100); // the slider shows the volume held
        rig.volume->N17Click();    // already full
        EXPECT_EQ(rig.shown, 100);
        rig.volume->N18Click();
        EXPECT_EQ(rig.volume->Slider(), 95);
        EXPECT_EQ(rig.shown, 95);
        if (external) {
            EXPECT_EQ(rig.outside->volume, volumescale::SliderToRequest(95));
        }
    }
}

// With the test set-up's null sink.
TEST(SystemVolume, TheSliderFollowsTheSoundServerAndSetsIt) {
    ASSERT_EQ(pactl({"set-sink-volume", "@DEFAULT_SINK@", "65536"}).exitCode, 0);
    PulseMixer mixer;
    Rig rig(&mixer);
    EXPECT_EQ(rig.volume->Slider(), 100);
    for (int i = 0; i < 3; ++i) {
        rig.volume->N18Click();
        rig.tick();
    }
    // 85 % of the mixer's 0..65535 is 55704, one step of the server's scale either way.
    ASSERT_TRUE(waitUntil(
        [] {
            const std::vector<int> v = sinkVolumes();
            return !v.empty() && std::abs(v.front() - 55704) <= 1;
        },
        2000))
        << sinkVolumes().front();

    ASSERT_EQ(pactl({"set-sink-volume", "@DEFAULT_SINK@", "40%"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return rig.volume->Slider() == 40; }, 500));
    const std::vector<int> outside = sinkVolumes();

    ASSERT_EQ(pactl({"set-sink-volume", "@DEFAULT_SINK@", "30%"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return rig.volume->Slider() == 30; }, 500));
    ASSERT_EQ(pactl({"set-sink-volume", "@DEFAULT_SINK@", "64880"}).exitCode, 0); // 99 %
    EXPECT_TRUE(waitUntil([&] { return rig.volume->Slider() == 99; }, 500));
    const std::vector<int> outsideCreep = sinkVolumes();
    for (int i = 0; i < 20; ++i) {
        rig.tick();
        waitUntil([] { return false; }, 10);
    }
    EXPECT_EQ(sinkVolumes(), outsideCreep); // no creep
    EXPECT_EQ(outside.front(), 26214);
}

// The window's slider over the real sound server.
TEST(SystemVolume, TheWindowsSliderShowsAndSetsTheSystemVolume) {
    ASSERT_EQ(pactl({"set-sink-volume", "@DEFAULT_SINK@", "65536"}).exitCode, 0);
    TempBook book;
    book.startIni({"volume", "Громкость", "start.htm", "mp3"});
    book.pages();
    book.mp3("mp3/a.mp3");
    FormFixture f({}, {}, [] { return std::make_unique<PulseMixer>(); });
    f.session().FormCreate();
    EXPECT_EQ(f.ui().Vol->value(), 100);
    for (int i = 0; i < 3; ++i) {
        f.commands().N18Click();
        f.advance(10);
    }
    EXPECT_EQ(f.ui().Vol->value(), 85);
    EXPECT_TRUE(waitUntil(
        [] {
            const std::vector<int> v = sinkVolumes();
            return !v.empty() && std::abs(v.front() - 55704) <= 1;
        },
        2000));
    ASSERT_EQ(pactl({"set-sink-volume", "@DEFAULT_SINK@", "40%"}).exitCode, 0);
    f.advance(10);
    EXPECT_TRUE(waitUntil([&] { return f.ui().Vol->value() == 40; }, 500));
    const std::vector<int> outside = sinkVolumes();
    for (int i = 0; i < 10; ++i) {
        f.advance(10);
        waitUntil([] { return false; }, 10);
    }
    EXPECT_EQ(sinkVolumes(), outside); // shown, never written back
    f.ui().Vol->setValue(70);          // the user moves the slider
    EXPECT_TRUE(waitUntil(
        [] {
            const std::vector<int> v = sinkVolumes();
            return !v.empty() && std::abs(v.front() - 45874) <= 1;
        },
        2000));
}

// No sound server: the window's slider shows what the program holds, and the keys step from it.
TEST(Volume, WithoutASoundServerTheWindowsSliderShowsTheVolumeHeld) {
    TempBook book;
    book.threeFragments();
    FormFixture f;
    f.session().FormCreate();
    EXPECT_EQ(f.ui().Vol->value(), 100);
    f.commands().N17Click();
    EXPECT_EQ(f.ui().Vol->value(), 100);
    f.commands().N18Click();
    EXPECT_EQ(f.ui().Vol->value(), 95);
}

TEST(Volume, AChangeThatCameWhileTheMixerWasNotFollowedIsShownAtTheNextTick) {
    ScriptedMixer mixer;
    Rig rig(&mixer);
    rig.volume->N18Click();       // 95, not following until the next tick...
    mixer.changeElsewhere(26214); // ...when another program sets 40 %
    EXPECT_EQ(rig.volume->Slider(), 95);
    rig.tick();
    EXPECT_EQ(rig.volume->Slider(), 40);
    EXPECT_EQ(*mixer.value, 26214);
}
