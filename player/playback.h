#pragma once

#include "platform/backend.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;

namespace ortavina {

// Which of the grouped Play, Pause and Stop buttons shows pressed.
enum class TransportButton { None, Play, Pause, Stop };

// What one tick of the position timer reads from the back-end.
struct TickInfo {
    PlayerState state = PlayerState::NotReady;
    int position = 0;
    int length = 1;
};

// What the playback logic shows: the main window's title line, transport, position bar and times,
// and the illustrations page.
class PlaybackView {
public:
    virtual ~PlaybackView() = default;
    virtual void ShowTitle(const QString& title) = 0;
    // A fragment has been loaded and asked to play: position bar range, toolbar, Play pressed.
    virtual void ShowFragmentOpened() = 0;
    virtual void ShowTransport(TransportButton down) = 0;
    // The Pause button follows whether anything is active; called on every tick.
    virtual void ShowPauseEnabled(bool enabled) = 0;
    // The device is not ready: toolbar and position bar off, times keep their text.
    virtual void ShowNotReady() = 0;
    virtual void ShowTick(const TickInfo& tick) = 0;
    // The position (ms) at which the next tick would show something new while playing: the
    // next second of the time display, the next pixel of the position bar; -1 when nothing that
    // moves with the position is on the screen.
    virtual int NextVisibleChange(const TickInfo& tick) = 0;
    // Loads the illustrations window's page; raises "Can't locate file: " for a missing one.
    virtual void ShowIllustrations(const QString& page) = 0;
};

// What the playback logic asks of the book's session. Calls are synchronous.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;
    // The insert-disc prompt with OK and Cancel; true for OK.
    virtual bool AskForDisc() = 0;
    // The user gave up waiting for a fragment's file: the program closes as by its close box.
    virtual void CloseProgram() = 0;
    // A bookmark at the current place; the halting commands take one between their steps.
    virtual void SetBookmark() = 0;
    // The external player left (closed or ended); the listener is told.
    virtual void PeerLost() = 0;
};

// Which transport controls can be used now, as the view was told: the toolbar, its Pause button
// and the position bar.
struct TransportAvailability {
    bool toolbar = false;
    bool pause = true;
    bool bar = false;
    bool operator==(const TransportAvailability&) const = default;
};

// Makes the external player's controller for a program path; nothing when it cannot connect.
using ExternalPlayerFactory =
    std::function<std::unique_ptr<PlaybackBackend>(const QString& programPath)>;

// The playback logic behind the main window: the catalogue and the current fragment, opening
// fragments, the transport, the position timer and its auto-advance, navigation, and the choice
// of back-end. It holds no widget: the commands come here, the view shows what it is told.
class Playback : public QObject {
    Q_OBJECT
public:
    Playback(std::unique_ptr<PlaybackBackend> mediaPlayer, ExternalPlayerFactory makeExternal,
             QObject* parent = nullptr);
    ~Playback() override;

    void SetHost(PlaybackHost* host) { host_ = host; }
    void SetView(PlaybackView* view) { view_ = view; }

    // The back-end PlayerMode selects: the one place where the choice is made.
    PlaybackBackend& Backend();

    int PlayerMode() const { return playerMode_; }
    const QString& WinampPath() const { return winampPath_; }
    // Takes the stored choice; -1 means none has been made.
    void SetPlayerChoice(int mode, const QString& winampPath);
    // Connects the external player when it is chosen; without a connection the built-in player
    // takes over silently.
    void ConnectBackend();
    // Lets the external player go (it is closed) before the choice is made again.
    void ReleaseExternal() { winamp_.reset(); }

    // The catalogue of the book folder, asking for the disc until it has fragments; false when
    // the user gives up.
    bool BuildCatalogue(const QString& folder);
    const QStringList& FragmentFiles() const { return files_; }
    int FragmentCount() const { return static_cast<int>(files_.size()); }
    int CurrentFragment() const { return current_; }
    int PlayRequested() const { return playRequested_; }
    // The current fragment's title line, as last shown.
    const QString& Title() const { return title_; }
    // True while the fragment being opened follows the previous one's end, no one having asked.
    bool WentOnByItself() const { return goingOn_; }
    const TransportAvailability& Availability() const { return availability_; }
    // True while a fragment's file is being opened: the back-end may serve the windows meanwhile,
    // with nothing open, and no command is to reach it then.
    bool Opening() const { return opening_; }

    bool OpenFragment(int index);
    int FindFragment(const QString& name) const;
    // A fragment link of a page: the first fragment whose path holds it starts playing.
    void OpenLinkedFragment(const QString& path);

    // Transport.
    void Play();             // the Play button
    void Pause();            // the Pause button
    void StopWithBookmark(); // the Stop button
    void PlainStop();        // the menu's plain stop
    bool TogglePlay();       // the menu's play/pause; true when it paused
    void JumpBack();
    void JumpForward();
    // The position bar was moved to value (0..1000).
    void SeekBar(int value);
    // The position bar's seek to an exact place, in ms (the desktop's media controls).
    void SeekTo(int ms);
    // Closing: halt, with a bookmark when something was active.
    void HaltForClose();
    // Resumes a bookmark's position text, one second before the stored place.
    void ResumeBookmark(const QString& positionText);

    // Navigation.
    void NextFragment();
    void PreviousFragment();
    void NextChapter();
    void PreviousChapter();

    // The position timer, on from the first opened fragment. A back-end that tells its changes
    // is ticked when it changes and when the display is next due to change, and sleeps in
    // between; any other is polled every 10 ms.
    QTimer* Timer1 = nullptr;
    void Timer1Timer();
    // Something the tick shows may have changed: a tick follows at once.
    void Wake();

    // The listening speed in tenths (10: the book's own pace), asked of whichever back-end plays.
    // Positions, lengths and bookmarks stay in the book's time.
    void SetSpeed(int tenths);
    // The speed playing now: the wanted one, or 10 where the back-end cannot change it.
    int Speed() const { return speed_; }
    // The even voice, asked of whichever back-end plays, when it can.
    void SetEvenVoice(bool on);
    bool CanEvenVoice() { return Backend().CanEvenVoice(); }

signals:
    // The current fragment changed (after it was loaded and asked to play).
    void fragmentOpened(int index, const QString& path);
    // The back-end's state differs from the one last noticed (by the position timer).
    void stateChanged(PlayerState state);
    // The position jumped: a seek, a jump, a rewind on stop. position is where it is now, in ms.
    void seeked(int position);
    // The speed playing now changed (tenths).
    void speedChanged(int tenths);
    // Whether the back-end playing can even the voice may have changed.
    void evenVoiceChanged();
    // Availability() changed.
    void availabilityChanged();
    // Nothing can be heard: the built-in player's sound output failed or went away, and what
    // played waits, paused. Told once when it happens, and again when Play finds it still so.
    void soundLost();

private:
    // The external player left: a command that plays starts it again (or the built-in player,
    // when it does not connect), on the current fragment at the place it was lost when keepPlace
    // is set. True when it was started again.
    bool restartLostPlayer(bool keepPlace);
    void HaltWithBookmark();
    // The stop commands' common start: false (only the Stop button released) when nothing is
    // active.
    bool beginStop();
    void jumpTo(int target); // pause, seek, play with the timer held
    void seekAndPlay(int target);
    void enableTimer();
    void setPlayRequested(int value);
    void disableTimer();
    bool backendPolled();
    void scheduleNextTick();
    bool watchPosition(bool on); // true while the built-in player tells its position
    void positionMoved(int ms);
    void applySpeed();
    void applyEvenVoice();
    void setAvailability(TransportAvailability availability);
    void tellIfSilent();
    friend class TimerPause;

    PlaybackHost* host_ = nullptr;
    PlaybackView* view_ = nullptr;
    QString title_;
    TransportAvailability availability_;
    std::unique_ptr<PlaybackBackend> mediaPlayer_; // the built-in player, always there
    std::unique_ptr<PlaybackBackend> winamp_;      // the external player while it is chosen
    ExternalPlayerFactory makeExternal_;
    int playerMode_ = -1;
    QString winampPath_;
    QStringList files_;
    int current_ = 0;
    int playRequested_ = 0;
    bool goingOn_ = false;
    bool opening_ = false;
    bool halting_ = false; // a halt with a bookmark is under way (its save may be prompting)
    bool inTick_ = false;
    bool timerEnabled_ = false;
    bool tickMissed_ = false;     // a tick was dropped while another one ran
    int scheduledFrom_ = -1;      // the position the last scheduled tick was reckoned from
    bool mediaNotifies_ = false;  // the built-in player tells its changes
    bool watching_ = false;       // ...and, while the display moves, its position
    int dueAt_ = -1;              // the position at which the display changes next, when watched
    bool winampNotifies_ = false; // the external player does
    PlayerState noticedState_ = PlayerState::NotReady;
    bool peerLossTold_ = false; // the external player's leaving was marked and told
    bool outputLostNoticed_ = false;
    int wantedSpeed_ = 10;
    bool wantedEven_ = false;
    int speed_ = 10;
};

} // namespace ortavina
