/*
 * Holds the steps for finding when a recording speaks the sentences of a text, by warping the
 * sound features of two voices onto one another. Samples go through computeFeatures, two feature
 * sequences through warp, and the path through mapFrames; fitRatio judges whether the two belong
 * together at all. warp calls itself on halved sequences and hands warpInWindow a band around the
 * coarse path. For the text, splitSentences cuts it, formatAlignment and parseAlignment write and
 * read timed sentences, and sentenceAt searches them, relying on the order parseAlignment checks.
 */
#include "reader/alignment.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ortavina::reader {
namespace {

// A power of two, as fft needs, and no smaller than kWindowSamples; the 112 places past the 400
// samples hold zeros.
constexpr int kFftSize = 512;
constexpr int kMelBands = 26;
constexpr double kLowHz = 64;
// Must stay below half of kAlignRate, 8000 Hz: 7600 Hz falls at bin 243.2 of 512, so the filters
// stay out of the mirrored upper half of the spectrum.
constexpr double kHighHz = 7600;
// Grids up to this many cells are warped whole.
constexpr qint64 kFullCells = 1 << 20;
// The cost of a frame of a that is not b's speech at all (a voice's frames match closer).
constexpr float kFillerCost = 3.5f;

double toMel(double hz) {
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}
double fromMel(double mel) {
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// Triangular mel filters over the FFT's bins: for each band its first bin and weights.
struct MelBank {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
    MelBank() {
        const double low = toMel(kLowHz);
        const double high = toMel(kHighHz);
        // Band b rises from edges[b] to edges[b + 1] and falls to edges[b + 2], so neighbours
        // overlap and 26 bands need 28 edges. The edges are evenly spaced in mel and kept as
        // fractional bins.
        std::vector<double> edges(kMelBands + 2);
        for (int i = 0; i < kMelBands + 2; ++i)
            edges[i] = fromMel(low + (high - low) * i / (kMelBands + 1)) * kFftSize / kAlignRate;
        for (int b = 0; b < kMelBands; ++b) {
            // Only whole bins inside the triangle count: band 0 runs from about 2.05 to 6.77 and
            // takes bins 3 to 6.
            const int from = static_cast<int>(std::ceil(edges[b]));
            const int to = static_cast<int>(std::floor(edges[b + 2]));
            first.push_back(from);
            std::vector<float> w;
            for (int k = from; k <= to; ++k) {
                const double rise = (k - edges[b]) / (edges[b + 1] - edges[b]);
                const double fall = (edges[b + 2] - k) / (edges[b + 2] - edges[b + 1]);
                w.push_back(static_cast<float>(std::max(0.0, std::min(rise, fall))));
            }
            weights.push_back(std::move(w));
        }
    }
};

float distance(const float* x, const float* y) {
    float sum = 0;
    for (int k = 0; k < kFeatureSize; ++k) {
        const float d = x[k] - y[k];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Each pair of frames averaged into one.
Features halved(const Features& f) {
    Features out;
    const qsizetype n = f.frames();
    // Rounded up: 5 frames give 3, and the last of them averages frame 4 with itself.
    out.values.resize(static_cast<size_t>((n + 1) / 2) * kFeatureSize);
    for (qsizetype i = 0; i < n; i += 2) {
        float* o = out.values.data() + (i / 2) * kFeatureSize;
        const float* x = f.frame(i);
        const float* y = i + 1 < n ? f.frame(i + 1) : x;
        for (int k = 0; k < kFeatureSize; ++k)
            o[k] = (x[k] + y[k]) / 2;
    }
    return out;
}

// Warping within a window: row i of a may meet the columns lo[i]..hi[i] of b. The window holds
// (0, 0) and the last cell, each row's range overlaps or touches the one before, and both ends
// never go back. Memory: the cells of the window.
WarpPath warpInWindow(const Features& a, const Features& b, const std::vector<int>& lo,
                      const std::vector<int>& hi) {
    const int n = static_cast<int>(a.frames());
    // Rows lie end to end in one array: with ranges 0..2 and 1..4 the offsets are 0, 3, 7, and
    // cell (1, 2) is at 3 + 2 - 1 = 4.
    std::vector<qint64> offset(n + 1, 0);
    for (int i = 0; i < n; ++i)
        offset[i + 1] = offset[i] + (hi[i] - lo[i] + 1);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> cost(static_cast<size_t>(offset[n]), kInf);
    std::vector<uint8_t> from(static_cast<size_t>(offset[n]), 0); // 0 diagonal, 1 up, 2 left
    auto at = [&](int i, int j) -> float {
        if (i < 0 || j < lo[i] || j > hi[i])
            return kInf;
        return cost[static_cast<size_t>(offset[i] + j - lo[i])];
    };
    for (int i = 0; i < n; ++i) {
        for (int j = lo[i]; j <= hi[i]; ++j) {
            const float d = distance(a.frame(i), b.frame(j));
            const size_t cell = static_cast<size_t>(offset[i] + j - lo[i]);
            if (i == 0 && j == 0) {
                cost[cell] = d;
                continue;
            }
            const float diagonal = j > 0 ? at(i - 1, j - 1) : kInf;
            const float up = at(i - 1, j);
            // At lo[i] the cell before in the array belongs to the previous row, so there is no
            // left step there.
            const float left = j > lo[i] ? cost[cell - 1] : kInf;
            float best = diagonal;
            uint8_t step = 0;
            if (up < best) {
                best = up;
                step = 1;
            }
            if (left < best) {
                best = left;
                step = 2;
            }
            // A frame of a held on one frame of b costs no more than a frame of no speech: music
            // and long pauses are passed over between sentences, never spread over one.
            cost[cell] = best + (step == 1 ? std::min(d, kFillerCost) : d);
            from[cell] = step;
        }
    }
    WarpPath path;
    // Walks back from the last cell by the recorded steps. On row 0 only left is finite and in
    // column 0 only up, so the walk reaches (0, 0) without leaving the grid; the steps come out
    // reversed.
    int i = n - 1;
    int j = static_cast<int>(b.frames()) - 1;
    const float total = at(i, j);
    while (true) {
        path.steps.emplace_back(i, j);
        if (i == 0 && j == 0)
            break;
        const uint8_t step = from[static_cast<size_t>(offset[i] + j - lo[i])];
        if (step != 2)
            --i;
        if (step != 1)
            --j;
    }
    std::reverse(path.steps.begin(), path.steps.end());
    path.meanCost = static_cast<double>(total) / static_cast<double>(path.steps.size());
    return path;
}

} // namespace

void fft(std::vector<std::complex<float>>& data) {
    const size_t n = data.size();
    // Puts the data in bit-reversed order, with j counting in mirrored bits: for 8 values 1 swaps
    // with 4 and 3 with 6. Testing i < j makes a pair swap once, not back again.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Joins transforms of len / 2 into transforms of len, up to the whole array. The result is the
    // forward transform and is not scaled.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<float> step(static_cast<float>(std::cos(angle)),
                                       static_cast<float>(std::sin(angle)));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<float> u = data[i + k];
                const std::complex<float> v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

Features computeFeatures(std::span<const float> samples) {
    static const MelBank bank;
    static const std::vector<float> window = [] {
        std::vector<float> w(kWindowSamples);
        for (int i = 0; i < kWindowSamples; ++i)
            w[i] = static_cast<float>(
                0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kWindowSamples - 1)));
        return w;
    }();
    Features f;
    const qsizetype count = static_cast<qsizetype>(samples.size());
    if (count < kWindowSamples)
        return f;
    // Only whole windows count: 16000 samples give 15600 / 160 + 1 = 98 frames, and the last 80
    // samples are left out.
    const qsizetype frames = (count - kWindowSamples) / kHopSamples + 1;
    f.values.resize(static_cast<size_t>(frames) * kFeatureSize);
    std::vector<std::complex<float>> spectrum(kFftSize);
    std::array<double, kMelBands> bands{};
    for (qsizetype t = 0; t < frames; ++t) {
        const float* x = samples.data() + t * kHopSamples;
        std::fill(spectrum.begin(), spectrum.end(), std::complex<float>(0));
        for (int i = 0; i < kWindowSamples; ++i) {
            // Lifts the high frequencies by taking off most of the sample before. The first sample
            // uses itself, since x[-1] would lie before the data in frame 0.
            const float emphasised = x[i] - 0.97f * (i > 0 ? x[i - 1] : x[0]);
            spectrum[static_cast<size_t>(i)] = emphasised * window[static_cast<size_t>(i)];
        }
        fft(spectrum);
        for (int b = 0; b < kMelBands; ++b) {
            double e = 0;
            const auto& w = bank.weights[static_cast<size_t>(b)];
            for (size_t k = 0; k < w.size(); ++k)
                e += w[k] * std::norm(spectrum[static_cast<size_t>(bank.first[b]) + k]);
            // The small term keeps the logarithm finite for a silent band.
            bands[static_cast<size_t>(b)] = std::log(e + 1e-9);
        }
        float* out = f.values.data() + t * kFeatureSize;
        for (int c = 0; c < kFeatureSize; ++c) {
            double sum = 0;
            for (int b = 0; b < kMelBands; ++b)
                sum += bands[static_cast<size_t>(b)] *
                       std::cos(std::numbers::pi * c * (b + 0.5) / kMelBands);
            out[c] = static_cast<float>(sum);
        }
    }
    for (int c = 0; c < kFeatureSize; ++c) {
        double sum = 0;
        double squares = 0;
        for (qsizetype t = 0; t < frames; ++t) {
            sum += f.frame(t)[c];
            squares += static_cast<double>(f.frame(t)[c]) * f.frame(t)[c];
        }
        // Needs the sums over all frames, so it follows the main loop. The floor of 1e-12 avoids
        // dividing by zero where a coefficient never changes: a single frame becomes all zeros.
        const double mean = sum / static_cast<double>(frames);
        const double spread =
            std::sqrt(std::max(squares / static_cast<double>(frames) - mean * mean, 1e-12));
        for (qsizetype t = 0; t < frames; ++t) {
            float& v = f.values[static_cast<size_t>(t * kFeatureSize + c)];
            v = static_cast<float>((v - mean) / spread);
        }
    }
    return f;
}

WarpPath warpFull(const Features& a, const Features& b) {
    if (a.frames() == 0 || b.frames() == 0)
        return {};
    const int m = static_cast<int>(b.frames());
    return warpInWindow(a, b, std::vector<int>(static_cast<size_t>(a.frames()), 0),
                        std::vector<int>(static_cast<size_t>(a.frames()), m - 1));
}

WarpPath warp(const Features& a, const Features& b, int radius) {
    const qsizetype n = a.frames();
    const qsizetype m = b.frames();
    if (n == 0 || m == 0)
        return {};
    // 1000 by 1000 frames are warped whole; 4000 by 3000 are first halved twice, to 1000 by 750. A
    // single frame cannot be halved, so it stops the recursion too.
    if (n * m <= kFullCells || n < 2 || m < 2)
        return warpFull(a, b);
    const WarpPath coarse = warp(halved(a), halved(b), radius);
    // The coarse path's cells at this level, then widened by the radius both ways.
    std::vector<int> lo(static_cast<size_t>(n), static_cast<int>(m));
    std::vector<int> hi(static_cast<size_t>(n), -1);
    for (const auto& [ci, cj] : coarse.steps) {
        for (int i = 2 * ci; i <= std::min<int>(2 * ci + 1, static_cast<int>(n) - 1); ++i) {
            lo[static_cast<size_t>(i)] = std::min(lo[static_cast<size_t>(i)], 2 * cj);
            hi[static_cast<size_t>(i)] = std::max(
                hi[static_cast<size_t>(i)], std::min<int>(2 * cj + 1, static_cast<int>(m) - 1));
        }
    }
    // Kept apart from lo and hi, because the loop reads neighbouring rows that must not be widened
    // yet. Taking the extremes of the rows within the radius keeps the ranges overlapping and
    // never going back, as warpInWindow requires.
    std::vector<int> wideLo(lo.size());
    std::vector<int> wideHi(hi.size());
    for (qsizetype i = 0; i < n; ++i) {
        int l = lo[static_cast<size_t>(i)];
        int h = hi[static_cast<size_t>(i)];
        for (qsizetype k = std::max<qsizetype>(0, i - radius); k <= std::min(n - 1, i + radius);
             ++k) {
            l = std::min(l, lo[static_cast<size_t>(k)]);
            h = std::max(h, hi[static_cast<size_t>(k)]);
        }
        wideLo[static_cast<size_t>(i)] = std::max(0, l - radius);
        wideHi[static_cast<size_t>(i)] = std::min(static_cast<int>(m) - 1, h + radius);
    }
    return warpInWindow(a, b, wideLo, wideHi);
}

double fitRatio(const Features& a, const Features& b) {
    // On frames of 40 ms: the order of sounds tells, not their detail.
    const Features coarseA = halved(halved(a));
    const Features coarseB = halved(halved(b));
    Features backwards;
    for (qsizetype j = coarseB.frames() - 1; j >= 0; --j)
        backwards.values.insert(backwards.values.end(), coarseB.frame(j),
                                coarseB.frame(j) + kFeatureSize);
    const WarpPath forward = warp(coarseA, coarseB);
    const WarpPath chance = warp(coarseA, backwards);
    // Without a path, or with nothing to divide by, the answer is infinity, the worst fit
    // possible.
    if (forward.steps.empty() || chance.meanCost <= 0)
        return std::numeric_limits<double>::infinity();
    return forward.meanCost / chance.meanCost;
}

FrameMap mapFrames(const WarpPath& path, qsizetype bFrames) {
    FrameMap map;
    map.first.assign(static_cast<size_t>(bFrames), -1);
    map.last.assign(static_cast<size_t>(bFrames), -1);
    // Steps come in ascending i, so the first one seen for j gives first and the latest overwrites
    // last.
    for (const auto& [i, j] : path.steps) {
        if (j < 0 || j >= bFrames)
            continue;
        if (map.first[static_cast<size_t>(j)] < 0)
            map.first[static_cast<size_t>(j)] = i;
        map.last[static_cast<size_t>(j)] = i;
    }
    // A frame the path never met takes its neighbours' places.
    int next = path.steps.empty() ? 0 : path.steps.back().first;
    // First places are filled from the end, last places from the start, so both stay ascending.
    // Path (0, 0), (1, 1), (2, 1) with 3 frames of b leaves frame 2 unmatched: it gets first 2 and
    // last 2.
    for (qsizetype j = bFrames - 1; j >= 0; --j) {
        int& f = map.first[static_cast<size_t>(j)];
        f = f < 0 ? next : f;
        next = f;
    }
    int previous = 0;
    for (qsizetype j = 0; j < bFrames; ++j) {
        int& l = map.last[static_cast<size_t>(j)];
        l = l < 0 ? previous : l;
        previous = l;
    }
    return map;
}

std::vector<Passage> splitSentences(QStringView text) {
    std::vector<Passage> out;
    const qsizetype n = text.size();
    qsizetype index = 0;
    while (index < n) {
        while (index < n && text[index].isSpace())
            ++index;
        if (index >= n)
            break;
        Passage p = passageAt(text, index);
        // Without progress the loop would never end, so the rest of the text is given up.
        if (p.empty() || p.end <= index)
            break;
        // Cutting off any part before index keeps the sentences from overlapping.
        p.start = std::max(p.start, index);
        out.push_back(p);
        index = p.end;
    }
    return out;
}

Passage sentenceAt(const std::vector<TimedSentence>& sentences, qint64 positionUs) {
    const auto after = std::upper_bound(
        sentences.begin(), sentences.end(), positionUs,
        [](qint64 position, const TimedSentence& s) { return position < s.startUs; });
    if (after == sentences.begin())
        return {};
    const TimedSentence& s = *(after - 1);
    // After the last sentence the gap counts as endless, so it ends at endUs. Otherwise an end at
    // 5.0 s with the next start at 5.6 s keeps the sentence, and a next start at 7.0 s drops it.
    const qint64 nextStart =
        after == sentences.end() ? std::numeric_limits<qint64>::max() : after->startUs;
    // Past its end: still this sentence in a short pause, none in a long one.
    if (positionUs >= s.endUs && nextStart - s.endUs >= kLongPauseUs)
        return {};
    return s.passage;
}

namespace {
constexpr char kMagic[] = "ortavina-alignment 1";
constexpr qsizetype kMaxSentences = 1 << 20;
} // namespace

// Writes the heading, the key, the count, then a line of passage start, passage end, start and end
// time per sentence. parseAlignment reads this same order, so the two must change together.
QByteArray formatAlignment(const AlignmentKey& key, const std::vector<TimedSentence>& sentences) {
    QByteArray out = QByteArray(kMagic) + '\n';
    out += QByteArray::number(key.textSize) + ' ' + QByteArray::number(key.textMtimeMs) + ' ' +
           QByteArray::number(key.audioSize) + ' ' + QByteArray::number(key.audioMtimeMs) + '\n';
    out += QByteArray::number(static_cast<qsizetype>(sentences.size())) + '\n';
    for (const TimedSentence& s : sentences)
        out += QByteArray::number(s.passage.start) + ' ' + QByteArray::number(s.passage.end) + ' ' +
               QByteArray::number(s.startUs) + ' ' + QByteArray::number(s.endUs) + '\n';
    return out;
}

std::optional<std::vector<TimedSentence>>
parseAlignment(const QByteArray& bytes, const AlignmentKey& key, qsizetype textLength) {
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3 || lines[0] != kMagic)
        return std::nullopt;
    auto numbers = [](const QByteArray& line, qsizetype count) -> std::optional<QList<qint64>> {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != count)
            return std::nullopt;
        QList<qint64> values;
        for (const QByteArray& field : fields) {
            bool ok = false;
            values.push_back(field.toLongLong(&ok));
            if (!ok)
                return std::nullopt;
        }
        return values;
    };
    const auto head = numbers(lines[1], 4);
    if (!head || AlignmentKey{(*head)[0], (*head)[1], (*head)[2], (*head)[3]} != key)
        return std::nullopt;
    const auto count = numbers(lines[2], 1);
    // The count must lie in range and be backed by that many lines; the ending newline leaves one
    // empty extra line, so more are allowed.
    if (!count || (*count)[0] < 0 || (*count)[0] > kMaxSentences || lines.size() < 3 + (*count)[0])
        return std::nullopt;
    std::vector<TimedSentence> out;
    for (qsizetype k = 0; k < (*count)[0]; ++k) {
        const auto v = numbers(lines[3 + k], 4);
        if (!v)
            return std::nullopt;
        const TimedSentence s{{(*v)[0], (*v)[1]}, (*v)[2], (*v)[3]};
        // Passages may touch but not overlap, and starts may not go back, which the binary search
        // in sentenceAt depends on.
        const bool inOrder = out.empty() || (s.passage.start >= out.back().passage.end &&
                                             s.startUs >= out.back().startUs);
        if (s.passage.start < 0 || s.passage.end > textLength || s.passage.empty() ||
            s.startUs < 0 || s.endUs < s.startUs || !inOrder)
            return std::nullopt;
        out.push_back(s);
    }
    return out;
}

} // namespace ortavina::reader
