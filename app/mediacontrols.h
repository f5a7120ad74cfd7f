#pragma once

#include "platform/mprisserver.h"
#include "player/commands.h"

#include <functional>

namespace ortavina {

class BookSession;
class Commands;
class Listening;
class Playback;
class Volume;

// The player as the desktop's media controls see it: its transport, title line and volume. They
// give the toolbar's commands, so they do what a click does and nothing a disabled button would
// not; while a prompt is open they are dropped, as the prompt would drop a click. While a fragment
// opens they wait. Changes are reported as the program notices them.
class PlayerMediaControls final : public MediaControls {
    Q_OBJECT
public:
    // raiseWindow brings the main window up (from the tray too); closeProgram ends the program
    // the close box's way.
    PlayerMediaControls(Playback& playback, Commands& commands, BookSession& session,
                        Volume& volume, Listening& listening, std::function<void()> raiseWindow,
                        std::function<void()> closeProgram, QObject* parent = nullptr);

    QString playbackStatus() override;
    MediaTrack track() override;
    qint64 positionUs() override;
    MediaAbilities abilities() override;
    double volume() override;
    double rate() override;
    double minimumRate() override;
    double maximumRate() override;
    bool busy() override;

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

private:
    // Runs a command once the bus call has been answered and the program is not busy.
    void later(std::function<void()> command);
    // Runs a command now, unless a prompt is open.
    void carryOut(const std::function<void()>& command);
    // A toolbar button's command, when the button could be pressed.
    void click(ToolButton button, bool enabled);

    Playback& playback_;
    Commands& commands_;
    BookSession& session_;
    Volume& volume_;
    Listening& listening_;
    std::function<void()> raiseWindow_;
    std::function<void()> closeProgram_;
    bool loaded(); // a fragment is open in the device
};

} // namespace ortavina
