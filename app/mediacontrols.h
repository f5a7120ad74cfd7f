#pragma once

#include "platform/mprisserver.h"

#include <functional>

namespace ortavina {

class Listening;
class Playback;
class TForm1;
class Volume;

// The player as the desktop's media controls see it: the main window's transport, title line,
// toolbar and volume slider. Commands go through the toolbar's own buttons, so they do what a
// click does and nothing a disabled button would not; while a prompt is open they are dropped,
// as the prompt would drop a click. Changes are reported as the program notices them.
class PlayerMediaControls final : public MediaControls {
    Q_OBJECT
public:
    PlayerMediaControls(Playback& playback, TForm1& form, Volume& volume, Listening& listening,
                        QObject* parent = nullptr);

    QString playbackStatus() override;
    MediaTrack track() override;
    qint64 positionUs() override;
    MediaAbilities abilities() override;
    double volume() override;
    double rate() override;
    double minimumRate() override;
    double maximumRate() override;

    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekTo(qint64 us) override;
    void setVolume(double volume) override;
    void setRate(double rate) override;
    void raise() override;
    void quit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a command once the bus call has been answered, unless a prompt is open then.
    void later(std::function<void()> command);

    Playback& playback_;
    TForm1& form_;
    Listening& listening_;
    bool loaded(); // a fragment is open in the device
    int slider_;   // the volume slider's value, 0..100
};

} // namespace ortavina
