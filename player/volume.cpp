#include "player/volume.h"

#include "platform/mixer.h"
#include "player/playback.h"
#include "player/volumescale.h"

namespace ortavina {

Volume::Volume(Mixer* mixer, Playback& playback, QObject* parent)
    : QObject(parent), mixer_(mixer), playback_(playback) {}

void Volume::PositionTick() {
    FollowMixer = 1;
    // A change that came while the mixer was not followed is looked at now, or the slider would
    // show the old volume until the next change.
    if (missed_) {
        missed_ = false;
        MixerChanged();
    }
}

void Volume::Start() {
    const std::optional<int> volume = mixer_ ? mixer_->GetMixerVolume() : std::nullopt;
    if (volume)
        slider_ = volumescale::MixerToSlider(*volume);
    // Without a system volume to show, the slider shows the full volume it holds.
    emit showSlider(slider_);
    emit sliderChanged(slider_);
    FollowMixer = 1;
    if (volume && playback_.Backend().External())
        playback_.Backend().SetVolume(*volume);
}

void Volume::VolChange(int value) {
    slider_ = value;
    emit sliderChanged(value);
    FollowMixer = 0;
    playback_.Wake(); // the next tick follows the mixer again
    const int request = volumescale::SliderToRequest(value);
    if (playback_.Backend().External()) {
        playback_.Backend().SetVolume(request);
    } else if (mixer_ && mixer_->SetMixerVolume(request)) {
        lastWritten_ = request;
    }
}

void Volume::MoveSlider(int value) {
    if (value == slider_)
        return; // the slider does not change, so nothing runs
    emit showSlider(value);
    VolChange(value);
}

void Volume::N17Click() {
    MoveSlider(volumescale::VolumeUp(slider_));
}

void Volume::N18Click() {
    MoveSlider(volumescale::VolumeDown(slider_));
}

void Volume::MixerChanged() {
    if (playback_.Backend().External() || !mixer_)
        return;
    if (FollowMixer != 1) {
        missed_ = true;
        return;
    }
    const std::optional<int> volume = mixer_->GetMixerVolume();
    if (!volume || *volume == lastWritten_)
        return; // unreadable, or the echo of our own write
    lastWritten_ = -1;
    const int shown = volumescale::MixerToSlider(*volume);
    if (shown != slider_) {
        slider_ = shown;
        emit showSlider(shown);
        emit sliderChanged(shown);
    }
}

} // namespace ortavina
