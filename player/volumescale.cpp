/*
 * Converts volume between three scales and steps the slider; the conversions clamp, then multiply
 * before dividing, so mixer 32768 gives slider 50.
 */
#include "player/volumescale.h"

#include <algorithm>

namespace ortavina::volumescale {

// The products stay below 2^31 for every clamped input: 65535 * 255 and 100 * 65535.

int MixerToSlider(int mixer) {
    return std::clamp(mixer, 0, MixerMax) * SliderMax / MixerMax;
}

int SliderToRequest(int slider) {
    return std::clamp(slider, 0, SliderMax) * MixerMax / SliderMax;
}

int RequestToExternal(int request) {
    return std::clamp(request, 0, MixerMax) * ExternalMax / MixerMax;
}

int VolumeUp(int slider) {
    // Compared before adding, so 97 goes to 100, not 102.
    return slider <= SliderMax - Step ? slider + Step : SliderMax;
}

int VolumeDown(int slider) {
    return slider >= Step ? slider - Step : 0;
}

} // namespace ortavina::volumescale
