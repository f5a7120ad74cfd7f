#pragma once

#include "platform/backend.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ortavina::test {

// The length of an mp3 file from its first frame's bit rate and its size; nothing when the file
// holds no mp3 frame.
std::optional<int> estimateMp3LengthMs(const QString& path);

// A back-end without sound that keeps the back-end contract on a clock of the test's choosing:
// it opens only mp3 files, plays from the clock, stops at the end. Tests may also put it into a
// state directly, as an outside player could be found.
class ScriptedBackend : public PlaybackBackend {
public:
    // Milliseconds from any fixed start; the real monotonic clock when none is given.
    using Clock = std::function<qint64()>;
    explicit ScriptedBackend(Clock clock = {}, bool external = false);

    void Load(const QString& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    PlayerState State() override;
    int Position() override;
    int Length() override;
    void Seek(int ms) override;
    bool External() const override { return external_; }
    bool Gone() const override { return gone; }
    void SetVolume(int v) override { volume = v; }
    bool SetSpeed(double speed) override;
    void SetFadeLevel(double level) override { fadeLevels.push_back(level); }
    // The built-in player's stand-in evens the voice; an outside player's does not.
    bool CanEvenVoice() const override { return !external_; }
    void SetEvenVoice(bool on) override { evenVoice = on; }
    void SetTitle(const QString& t) override { title = t; }

    // As if the device had got there by itself.
    void Force(PlayerState state, int position, std::optional<int> length = std::nullopt);

    bool gone = false;              // an outside player that left
    QString loaded;                 // the file last opened
    QString title;                  // what the sound was last named
    int volume = -1;                // the last volume asked of an external player
    std::vector<QString> commands;  // what an outside player would have been told, in order
    std::vector<double> fadeLevels; // every level the fade asked for
    bool evenVoice = false;

private:
    void requireOpen() const;
    void settle(); // plays the clock forward: at the end, the device stops there

    Clock clock_;
    bool external_;
    bool open_ = false;
    PlayerState state_ = PlayerState::NotReady;
    int position_ = 0; // at anchor_ while playing
    qint64 anchor_ = 0;
    int length_ = 1;
    double speed_ = 1.0;
};

} // namespace ortavina::test
