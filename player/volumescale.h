#pragma once

namespace ortavina {

// The volume scales: mixer and back-end requests 0..65535, slider 0..100, external player
// 0..255. Every conversion divides with truncation, so a round trip through the slider may
// lose a step (65534 shows 99, and 99 asks for 64879).
namespace volumescale {

inline constexpr int MixerMax = 65535;
inline constexpr int SliderMax = 100;
inline constexpr int ExternalMax = 255;
inline constexpr int Step = 5;

// Mixer volume to slider position; values outside 0..65535 are clamped first.
int MixerToSlider(int mixer);
// Slider position to the volume asked of the mixer or the external player.
int SliderToRequest(int slider);
// A 0..65535 request to the external player's 0..255.
int RequestToExternal(int request);
// The two menu commands: one step up or down, held within 0..100.
int VolumeUp(int slider);
int VolumeDown(int slider);

} // namespace volumescale
} // namespace ortavina
