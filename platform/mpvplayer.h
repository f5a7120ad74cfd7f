#pragma once

#include "platform/backend.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <functional>

class QTimer;
struct mpv_handle;
struct mpv_event;

namespace ortavina {
struct MpvLibrary;
}

namespace ortavina {

// The variables ("NAME=value") by which the sound server learns the built-in player's name and
// icon: set for the program itself once a player is made, and given to none of the programs it
// starts (their sound is not the program's).
const QList<QByteArray>& soundStreamEnvironment();
bool isSoundStreamVariable(QByteArrayView entry);

// For as long as it lives, those of the variables that are set are taken out of this process's
// environment: for a program started by a library that passes the environment on as it is.
class WithoutSoundStreamEnvironment {
public:
    WithoutSoundStreamEnvironment();
    ~WithoutSoundStreamEnvironment();
    WithoutSoundStreamEnvironment(const WithoutSoundStreamEnvironment&) = delete;
    WithoutSoundStreamEnvironment& operator=(const WithoutSoundStreamEnvironment&) = delete;

private:
    QList<QByteArray> removed_;
};

// The engine's audio filters for the even voice (with a normaliser of the engine's: speechnorm
// or dynaudnorm) and the pitch-keeping time stretch, in the order they work.
QByteArray audioFilters(bool even, const char* normaliser, bool stretched);

// The built-in player: libmpv behind the synchronous semantics of a classic media control.
// Opening waits for the file and raises the engine's message on failure; with nothing open,
// State is NotReady, Position 0, and the commands raise "No MCI device open".
// libmpv reports from its own threads; those reports are drained on this object's thread.
class MpvPlayer final : public QObject, public PlaybackBackend {
    Q_OBJECT
public:
    explicit MpvPlayer(QObject* parent = nullptr);
    ~MpvPlayer() override;

    void Load(const QString& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    PlayerState State() override;
    int Position() override;
    int Length() override;
    void Seek(int ms) override;
    bool SetChangeListener(std::function<void()> listener) override;
    bool WatchPosition(std::function<void(int)> listener) override;
    bool SetSpeed(double speed) override;
    bool CanEvenVoice() const override { return mpv_ != nullptr; }
    void SetEvenVoice(bool on) override;
    void SetFadeLevel(double level) override;
    void PrepareNext(const QString& path) override;
    void SetTitle(const QString& title) override;
    bool OutputLost() const override { return outputLost_; }

    // Starts opening, paused, the file the first Load will most likely ask for, so that the
    // engine works on it while the windows are built. Only before the first Load; a Load of
    // another file replaces it, and nothing of it shows unless it is the one asked for.
    void LoadAhead(const QString& path);

private:
    enum class Mode { Stopped, Playing, Paused };
    class Notifier;

    static void wakeup(void* self);
    void drainEvents();
    void handle(const mpv_event& event);
    bool waitFor(const std::function<bool(const mpv_event&)>& done, int timeoutMs);
    void requireOpen() const;
    void setPaused(bool paused);
    void loadPaused(const QString& path);
    int startLoad(const QString& path); // the engine's error code, < 0 on failure
    void noteAhead(const mpv_event& event);
    bool takeAhead(const QString& path);
    void queueNext();
    long long lastEntryId();
    bool takeQueued(const QString& path);
    bool takeOpened(Mode mode);
    void seekTo(int ms);
    void refreshPosition();
    double readDouble(const char* name, double fallback);
    bool applyFilters(bool even, double speed);
    void notify() const;
    int knownPosition(); // the position as last read or told, without asking the engine
    void outputChanged(bool lost);
    void awaitOutput(); // plays once the output is back
    void retryOutput();
    void forgetResume();

    const MpvLibrary* lib_ = nullptr;
    mpv_handle* mpv_ = nullptr;
    QString initError_;
    QString path_;
    bool open_ = false;
    bool ended_ = false; // the engine dropped the file (a decoding error); reload before playing
    Mode mode_ = Mode::Stopped;
    double timePos_ = 0;
    double duration_ = 0;
    bool eof_ = false;
    bool pastEnd_ = false; // sought to or beyond the length
    std::atomic<bool> wakeupPending_{false};
    std::function<void()> changed_;
    std::function<void(int)> moved_; // while the position is watched
    bool waiting_ = false;           // a wait takes the engine's events itself
    bool drainMissed_ = false;       // events came while it did
    bool servingWindows_ = false;    // a load lets the windows repaint and close meanwhile
    double speed_ = 1.0;
    bool even_ = false;
    double fadeLevel_ = 1.0;
    // No output: what was asked to play is paused and tries the output again for a while.
    bool outputLost_ = false;
    bool resumeWhenBack_ = false;
    QElapsedTimer waitingForOutput_;
    QTimer* retry_ = nullptr;
    // The next file, in the engine's playlist behind the open one: at the open one's end the
    // engine goes on into it with its output kept, and the Load that follows takes it over.
    QString next_;
    long long nextId_ = -1; // its playlist entry; -1: none queued
    bool movedOn_ = false;  // the engine has begun it
    bool nextLoaded_ = false;
    int nextFailure_ = 0;
    // The file LoadAhead started, as far as the engine has got with it.
    struct Ahead {
        QString path;
        long long id = -1; // its playlist entry; -1: none
        bool started = false;
        bool loaded = false;
        bool restarted = false; // its first sound decoded: as far as a Load goes
        bool failed = false;
    } ahead_;
};

} // namespace ortavina
