#pragma once

#include <QString>

#include <functional>

namespace ortavina {

// What a back-end reports; the values are those of the classic media-control modes.
enum class PlayerState {
    NotReady = 0,
    Stopped = 1,
    Playing = 2,
    Recording = 3,
    Seeking = 4,
    Paused = 5,
    Opened = 6
};

inline bool isActive(PlayerState s) {
    return s == PlayerState::Playing || s == PlayerState::Paused;
}

// The playback operations every transport, navigation and bookmark command goes through.
// Times are milliseconds. Pause toggles. Stop keeps the position. Seek leaves playback stopped.
// Length is never 0.
class PlaybackBackend {
public:
    virtual ~PlaybackBackend() = default;
    virtual void Load(const QString& path) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual PlayerState State() = 0;
    virtual int Position() = 0;
    virtual int Length() = 0;
    virtual void Seek(int ms) = 0;
    // An external program: it is paused before a jump or a halt, as its own commands expect.
    virtual bool External() const { return false; }
    // An external program that has left (closed or ended): it plays nothing more; State is
    // Stopped and Position where it was last known to be.
    virtual bool Gone() const { return false; }
    // The built-in player's sound output failed or went away (no sound server, its last output
    // gone): nothing is heard. What played is paused where it was heard, never taken for played
    // out; it plays on by itself when the output comes back soon after, and Play (or Pause's
    // resume) tries the output again and plays once it is back. An external player has its own.
    virtual bool OutputLost() const { return false; }
    // An external program's own volume, 0..65535. The built-in player has none: its volume is
    // the system's.
    virtual void SetVolume(int volume) {}
    // A back-end that tells its own changes (state, end of file, length, every command it ran)
    // calls the listener on the program's thread and answers true; the position timer then sleeps
    // until something visible is due. One that answers false is polled.
    virtual bool SetChangeListener(std::function<void()> listener) { return false; }
    // While a listener is set, a back-end that can calls it on the program's thread with the
    // position (ms) each time playback moves it on, and answers true; an empty listener ends that.
    // One that answers false is only asked for the position.
    virtual bool WatchPosition(std::function<void(int)> listener) { return false; }
    // Plays speed times faster, pitch kept; positions and lengths stay in the fragment's own time.
    // false when this back-end cannot (it then plays at its own pace).
    virtual bool SetSpeed(double speed) { return speed == 1.0; }
    // Evens out a narrator's loudness, quiet passages brought up and loud ones down, never past
    // full scale; with any speed. Whether it can is known before it is asked.
    virtual bool CanEvenVoice() const { return false; }
    virtual void SetEvenVoice(bool on) {}
    // The loudness of the sound this back-end plays, 0..1, on top of the system volume: the
    // sleep timer's fade. Applied in the player itself, never to its stream's level on the sound
    // server. A back-end without a sound of its own ignores it.
    virtual void SetFadeLevel(double level) {}
    // The file that is opened next if the one open now plays to its end (empty: none). A
    // back-end that can readies it, so that its sound follows without a gap; it is still opened
    // with Load, and nothing else of the open one changes.
    virtual void PrepareNext(const QString& path) {}
    // What the desktop names the sound by (the sound mixer's stream): the fragment's title line.
    virtual void SetTitle(const QString& title) {}
};

} // namespace ortavina
