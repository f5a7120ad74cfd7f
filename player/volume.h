#pragma once

#include <QObject>

namespace ortavina {

class Mixer;
class Playback;

// The volume slider's logic. With the built-in player the slider is the system volume: moving
// it sets the mixer, and a change made elsewhere moves it. With the external player it is that
// player's own volume and the mixer is not followed. A value that came from the sound server is
// shown and never written back, so rounding can never walk the volume away by itself.
class Volume : public QObject {
    Q_OBJECT
public:
    // mixer may be null: no sound server; the slider still moves and still drives an external
    // player.
    Volume(Mixer* mixer, Playback& playback, QObject* parent = nullptr);

    // Start-up: the slider shows the system volume and an external player starts at it.
    void Start();

    int Slider() const { return slider_; }
    // 1: a change of the mixer moves the slider. Off from a slider change until the next tick
    // of the position timer, so the echo of our own write is not taken for an outside change.
    int FollowMixer = 0;

    // The slider moved to value (the user, or the two commands below).
    void VolChange(int value);
    void N17Click(); // one step up
    void N18Click(); // one step down
    // The mixer reports a change of the system volume.
    void MixerChanged();
    // A tick of the position timer: the mixer is followed again.
    void PositionTick();
    // The slider is moved to value by a command: shown there, then taken as a move of the user's.
    void MoveSlider(int value);

signals:
    // The slider is to show value; showing it is no change of its own.
    void showSlider(int value);
    // The slider's value changed, by the user or by the sound server.
    void sliderChanged(int value);

private:
    Mixer* mixer_;
    Playback& playback_;
    int slider_ = 100;
    int lastWritten_ = -1; // the last volume this program asked of the mixer
    bool missed_ = false;  // a change came while the mixer was not followed
};

} // namespace ortavina
