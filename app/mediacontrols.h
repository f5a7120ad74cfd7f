#pragma once

#include "platform/mprisserver.h"
#include "player/commands.h"

#include <functional>

namespace ortavina {

class BookSession;
class Commands;
class Dialogs;
class Listening;
class Playback;
class Volume;

// The player as the desktop's media controls see it: its transport, title line and volume. They
// give the toolbar's commands, so they do what a click does and nothing a disabled button would
// not. While a prompt is open only Pause and Stop act (whoever does not look at the screen can
// always silence the book; the prompt stays open) and the rest is refused. While a fragment opens
// they wait. Changes are reported as the program notices them.
class PlayerMediaControls final : public MediaControls {
    Q_OBJECT
public:
    // raiseWindow brings the main window up (from the tray too); closeProgram ends the program
    // the close box's way.
    PlayerMediaControls(Playback& playback, Commands& commands, BookSession& session,
                        Volume& volume, Listening& listening, Dialogs& dialogs,
                        std::function<void()> raiseWindow, std::function<void()> closeProgram,
                        QObject* parent = nullptr);

    QString playbackStatus() override;
    MediaTrack track() override;
    qint64 positionUs() override;
    MediaAbilities abilities() override;
    double volume() override;
    double rate() override;
    double minimumRate() override;
    double maximumRate() override;
    bool busy() override;
    QString refusal() override;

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
    // What a command may do while a prompt is open.
    enum class DuringPrompt { Dropped, Done };
    // Runs a command once the bus call has been answered and the program is not busy.
    void later(DuringPrompt prompt, std::function<void()> command);
    // Runs a command now. One the bus took before a prompt opened, which may not act while it is
    // open, is dropped.
    void carryOut(DuringPrompt prompt, const std::function<void()>& command);
    // A toolbar button's command, when the button could be pressed.
    void click(ToolButton button, bool enabled);

    Playback& playback_;
    Commands& commands_;
    BookSession& session_;
    Volume& volume_;
    Listening& listening_;
    Dialogs& dialogs_;
    std::function<void()> raiseWindow_;
    std::function<void()> closeProgram_;
    bool loaded(); // a fragment is open in the device
};

} // namespace ortavina
