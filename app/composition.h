#pragma once

#include "platform/backend.h"
#include "player/playback.h"
#include "player/sleeptimer.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace ortavina {

class ActivationBeeps;
class Beeper;
class BookProgress;
class BookmarkList;
class BookSession;
class ComfortReading;
class Commands;
class Dialogs;
class Listening;
class Mixer;
class MprisServer;
class PlayerMediaControls;
class Programs;
class Registry;
class Shell;
class Speech;
class TForm1;
class THtml;
class TInfo;
class TZakl;
class Volume;

// The seams to the desktop that the program is built over: the real ones in runApplication,
// scripted ones in tests.
struct Seams {
    Dialogs& dialogs;
    Registry& registry;
    Beeper* beeper = nullptr;
    std::function<std::unique_ptr<PlaybackBackend>()> makeMediaPlayer;
    ExternalPlayerFactory makeExternalPlayer;          // empty: no external player can connect
    std::function<std::unique_ptr<Mixer>()> makeMixer; // empty or null: no system volume
    std::function<QString()> readPlayerCommand;        // the desktop's mp3 player, for the settings
    Programs* programs = nullptr;                      // starts the installer from the disc
    Shell* shell = nullptr;                            // opens the pages' other links
    std::function<bool()> trayAvailable;               // empty: the desktop has no tray
    QString readerProgram; // the companion reader; empty: "ortavina-reader" beside the executable
    std::function<std::unique_ptr<Speech>()> makeSpeech; // empty or null: nothing is spoken
    SleepTimings sleepTimings;
    // Whether the book found is this copy's to play (see OneCopyPerBook); empty: it always is.
    std::function<bool(const QString& bookId)> claimBook;
    std::function<qint64()> clock = {}; // milliseconds, never going back; empty: the system's
};

// The program put together: the playback logic, the book's session and the commands, the main
// window with its satellites and their docking, the listening comforts and the reader, and the
// application's error handler. Every part is built and wired here, and nowhere else.
class Program {
public:
    explicit Program(Seams seams);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Playback& playback() { return *playback_; }
    Volume& volume() { return *volume_; }
    Mixer* mixer() { return mixer_.get(); }
    TForm1& form() { return *form_; }
    TZakl* zakl() { return zakl_; }
    THtml* html() { return html_; }
    TInfo* info() { return info_; }
    BookSession& session() { return *session_; }
    Commands& commands() { return *commands_; }
    Listening& listening() { return *listening_; }
    BookProgress& progress() { return *progress_; }

    // The start-up sequence; false when the program is to end without showing its window.
    bool Start();
    // Ended from outside (a signal), at any moment: the prompts open close and none opens any more
    // (a failure on the way out is told on the terminal); then the close box's way once the
    // window is up, or while it starts the same close path.
    void End();
    // The process ends without its event loop (the display gone): the same close path, at once,
    // with no prompt.
    void EndWithoutDisplay();

    // Offers the player to the desktop's media keys and controls (MPRIS) on bus, before or after
    // Start; false when it could take no name there.
    bool PublishMediaControls(const QDBusConnection& bus);
    // The bus name the player owns for them, empty when none; the companion reader follows the
    // player there (ORTAVINA_MPRIS_NAME in its environment).
    QString MediaControlsName() const;

private:
    void buildWindows();
    void wireWindows();
    void wireComfortReading();
    void wireListening();
    void showListening();
    void wireProgress();
    void showProgress();

    Seams seams_;
    std::unique_ptr<ActivationBeeps> activationBeeps_; // outlives the windows and commands
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<Playback> playback_;
    std::unique_ptr<Volume> volume_;
    std::unique_ptr<TForm1> form_; // owns the satellites
    TZakl* zakl_ = nullptr;
    THtml* html_ = nullptr;
    TInfo* info_ = nullptr;
    std::unique_ptr<BookmarkList> bookmarks_;
    std::unique_ptr<BookSession> session_;
    std::unique_ptr<ComfortReading> comfortReading_;
    std::unique_ptr<Speech> speech_;
    std::unique_ptr<Listening> listening_; // goes before the playback logic it drives
    std::unique_ptr<BookProgress> progress_;
    std::unique_ptr<Commands> commands_;
    std::unique_ptr<PlayerMediaControls> mediaControls_;
    std::unique_ptr<MprisServer> mpris_;
    bool started_ = false;
};

// The program: an optional book folder as the one argument, then the main window's life.
int runApplication(int argc, char** argv);

} // namespace ortavina
