/*
 * Simulates a player without sound or threads: the length is estimated from an mp3's first frame
 * and its size, and the position is worked out from a clock. Load() fills in the length, Play()
 * notes the clock in anchor_, and settle() turns the time since then into a position. The other
 * transport calls, State() and Position() run settle() before they use the state, because nothing
 * else moves the position on or notices the end. Commands are recorded before they can throw, so a
 * refused one is listed too.
 */
#include "scriptedbackend.h"

#include "platform/errors.h"
#include "platform/nativepath.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <memory>

namespace ortavina::test {
namespace {

// Kilobits per second by [MPEG-1 or not][layer 1..3][index].
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// Returns 0 unless the bytes pass as a frame header. FF FB 90 gives version 3, layer 1 and index
// 9, so row [0][2] and 128 kbps.
int frameBitrate(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;   // 1: layer 3, 2: layer 2, 3: layer 1
    const int index = h[2] >> 4;
    const int rate = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || index == 0 || index == 15 || rate == 3)
        return 0;
    return kBitrates[version == 3 ? 0 : 1][3 - layer][index];
}

} // namespace

std::optional<int> estimateMp3LengthMs(const QString& path) {
    QFile file;
    if (!openRegularFile(path, file))
        return std::nullopt;
    const QByteArray head = file.read(1 << 16);
    qint64 start = 0;
    if (head.startsWith("ID3") && head.size() >= 10) {
        const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
        // The tag size has seven bits to a byte and leaves out the ten header bytes: 00 00 02 01
        // is 257, so the search starts at 267.
        start =
            10 + ((b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 | (b[9] & 0x7F));
    }
    for (qint64 i = start; i + 4 <= head.size(); ++i) {
        const int kbps = frameBitrate(reinterpret_cast<const unsigned char*>(head.constData()) + i);
        if (kbps == 0)
            continue;
        file.seek(file.size() - 128);
        const qint64 tail = file.read(3) == "TAG" ? 128 : 0;
        // Bits divided by kilobits per second are milliseconds: 16000 bytes at 128 kbps last 1000
        // ms.
        return static_cast<int>((file.size() - i - tail) * 8 / kbps);
    }
    return std::nullopt;
}

ScriptedBackend::ScriptedBackend(Clock clock, bool external)
    : clock_(std::move(clock)), external_(external) {
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
}

void ScriptedBackend::requireOpen() const {
    if (!open_)
        throw AppError(kNoDeviceOpen);
}

bool ScriptedBackend::SetSpeed(double speed) {
    settle(); // what played so far played at the old pace
    speed_ = speed;
    return true;
}

void ScriptedBackend::settle() {
    if (state_ != PlayerState::Playing)
        return;
    const qint64 now = clock_();
    const qint64 at = position_ + static_cast<qint64>(double(now - anchor_) * speed_);
    // Moving the anchor with the position keeps the same stretch of time from being counted twice.
    anchor_ = now;
    if (at >= length_) {
        position_ = length_;
        state_ = PlayerState::Stopped;
    } else {
        position_ = static_cast<int>(at);
    }
}

void ScriptedBackend::Load(const QString& path) {
    commands.push_back(QStringLiteral("Load"));
    // Closed first, so a file that fails to open leaves nothing playable behind.
    open_ = false;
    state_ = PlayerState::NotReady;
    position_ = 0;
    const std::optional<int> length = estimateMp3LengthMs(path);
    if (!length)
        throw AppError(QStringLiteral("Unrecognized file format"));
    open_ = true;
    loaded = path;
    // At least 1 ms, so that position 0 is not already the end.
    length_ = std::max(1, *length);
    state_ = PlayerState::Stopped;
}

void ScriptedBackend::Play() {
    commands.push_back(QStringLiteral("Play"));
    requireOpen();
    settle();
    if (state_ == PlayerState::Playing)
        return;
    if (position_ >= length_)
        position_ = 0; // at the end, playing starts again
    state_ = PlayerState::Playing;
    anchor_ = clock_();
}

void ScriptedBackend::Pause() {
    commands.push_back(QStringLiteral("Pause"));
    requireOpen();
    settle();
    if (state_ == PlayerState::Playing) {
        state_ = PlayerState::Paused;
    } else if (state_ == PlayerState::Paused) {
        state_ = PlayerState::Playing;
        // Without a new anchor the time spent paused would count as played.
        anchor_ = clock_();
    }
}

void ScriptedBackend::Stop() {
    commands.push_back(QStringLiteral("Stop"));
    requireOpen();
    settle();
    state_ = PlayerState::Stopped;
}

PlayerState ScriptedBackend::State() {
    settle();
    return state_;
}

int ScriptedBackend::Position() {
    settle();
    return position_;
}

int ScriptedBackend::Length() {
    requireOpen();
    return length_;
}

void ScriptedBackend::Seek(int ms) {
    commands.push_back(QStringLiteral("Seek"));
    requireOpen();
    settle();
    position_ = std::clamp(ms, 0, length_);
    // Seeking leaves the device stopped, even from Playing; the caller has to call Play() again.
    state_ = PlayerState::Stopped;
}

// Takes the position as given, without clamping; with no length the former one stays.
void ScriptedBackend::Force(PlayerState state, int position, std::optional<int> length) {
    open_ = state != PlayerState::NotReady;
    state_ = state;
    position_ = position;
    if (length)
        length_ = *length;
    anchor_ = clock_();
}

} // namespace ortavina::test
