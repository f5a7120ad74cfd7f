#pragma once

#include "reader/position.h"

#include <QByteArray>
#include <QString>

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ortavina::reader {

// Both voices are compared as 16 kHz mono, in frames of 25 ms every 10 ms.
inline constexpr int kAlignRate = 16000;
inline constexpr int kHopSamples = 160;
inline constexpr int kWindowSamples = 400;
inline constexpr int kFeatureSize = 13;

// In place, radix 2: data.size() must be a power of two.
void fft(std::vector<std::complex<float>>& data);

// Cepstral features (mel bands, log, DCT) of each frame, each coefficient normalised to mean 0
// and variance 1 over the whole sequence: a voice and a room shift all frames alike, so they
// cancel out.
struct Features {
    std::vector<float> values; // frames() * kFeatureSize
    qsizetype frames() const { return static_cast<qsizetype>(values.size()) / kFeatureSize; }
    const float* frame(qsizetype i) const { return values.data() + i * kFeatureSize; }
};
Features computeFeatures(std::span<const float> samples);

// A warping path from (0, 0) to (a.frames() - 1, b.frames() - 1), each step moving one frame
// on in a, in b, or both, and its mean cost per step (the distance of matched frames).
struct WarpPath {
    std::vector<std::pair<int, int>> steps;
    double meanCost = 0;
};
// Exact dynamic time warping over the whole a × b grid: for short sequences and for testing.
WarpPath warpFull(const Features& a, const Features& b);
// The same on long sequences, in time and memory linear in their lengths: the path found on
// sequences halved and halved again bounds the search at each finer level to a band around it.
inline constexpr int kWarpRadius = 24;
WarpPath warp(const Features& a, const Features& b, int radius = kWarpRadius);

// How well b fits a: the cost of warping b onto a over the cost of warping b played backwards,
// which has the same sounds in no order a voice would say them. Well under 1 when a says b.
double fitRatio(const Features& a, const Features& b);

// Where in a each frame of b begins and ends along the path: first[j] is the first frame of a
// matched to b's frame j or a later one, last[j] the last frame matched to j or an earlier one.
struct FrameMap {
    std::vector<int> first;
    std::vector<int> last;
};
FrameMap mapFrames(const WarpPath& path, qsizetype bFrames);

// The text's sentences, in order, as the reader marks them.
std::vector<Passage> splitSentences(QStringView text);

// A sentence and when the recording speaks it.
struct TimedSentence {
    Passage passage;
    qint64 startUs = 0;
    qint64 endUs = 0;
    bool operator==(const TimedSentence&) const = default;
};
// Between two sentences a pause this long or longer is no sentence's.
inline constexpr qint64 kLongPauseUs = 1'000'000;
// The sentence being spoken at positionUs; none before the first, after the last has ended, and
// in long pauses (music, a break). sentences are in order.
Passage sentenceAt(const std::vector<TimedSentence>& sentences, qint64 positionUs);

// What a kept alignment belongs to: the text file and the recording as they were.
struct AlignmentKey {
    qint64 textSize = -1;
    qint64 textMtimeMs = 0;
    qint64 audioSize = -1;
    qint64 audioMtimeMs = 0;
    bool operator==(const AlignmentKey&) const = default;
};
QByteArray formatAlignment(const AlignmentKey& key, const std::vector<TimedSentence>& sentences);
// Nothing when the bytes are not a well-formed alignment for this key and a text of textLength
// characters.
std::optional<std::vector<TimedSentence>>
parseAlignment(const QByteArray& bytes, const AlignmentKey& key, qsizetype textLength);

} // namespace ortavina::reader
