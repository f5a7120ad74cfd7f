#include "platform/mp3length.h"

#include "platform/id3v2.h"
#include "platform/nativepath.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ortavina {
namespace {

constexpr std::array<std::array<int, 16>, 5> kBitrates{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG-2 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // MPEG-2 II, III
}};

constexpr qint64 kFirstFrameSearch = 64 * 1024; // how far past the tags the sound may begin
constexpr qint64 kStretch = 4 * 1024;           // one stretch of frames measured
constexpr int kStretches = 8;                   // spread over the file
constexpr qint64 kLookAhead = 4096;             // more than the longest frame
constexpr qint64 kWalkChunk = 256 * 1024;
constexpr int kMaxTags = 64;

unsigned byteAt(QByteArrayView bytes, qsizetype i) {
    return static_cast<unsigned char>(bytes[i]);
}

quint32 bigEndian32(QByteArrayView bytes, qsizetype at) {
    return (byteAt(bytes, at) << 24) | (byteAt(bytes, at + 1) << 16) |
           (byteAt(bytes, at + 2) << 8) | byteAt(bytes, at + 3);
}

// Frames of one stream share their version, layer and sample rate.
bool sameStream(QByteArrayView a, QByteArrayView b) {
    return (byteAt(a, 1) & 0xFE) == (byteAt(b, 1) & 0xFE) &&
           (byteAt(a, 2) & 0x0C) == (byteAt(b, 2) & 0x0C);
}

// A frame at `at` of bytes read from the file at `base`, followed by another of its stream or by
// the end of the sound: a stray pair of sync bytes in the data seldom is.
std::optional<Mp3Frame> confirmedFrame(QByteArrayView bytes, qsizetype at, qint64 base,
                                       qint64 soundEnd) {
    const auto frame = mp3Frame(bytes.sliced(at));
    if (!frame)
        return std::nullopt;
    const qsizetype next = at + frame->bytes;
    if (base + next >= soundEnd)
        return base + next <= soundEnd + 4 ? frame : std::nullopt;
    if (next + 4 > bytes.size())
        return std::nullopt;
    const QByteArrayView following = bytes.sliced(next);
    if (!mp3Frame(following) || !sameStream(bytes.sliced(at), following))
        return std::nullopt;
    return frame;
}

// The first confirmed frame in bytes, from `from` on; -1 when there is none.
qsizetype findFrame(QByteArrayView bytes, qsizetype from, qint64 base, qint64 soundEnd) {
    for (qsizetype i = from; i + 4 <= bytes.size(); ++i) {
        if (byteAt(bytes, i) == 0xFF && confirmedFrame(bytes, i, base, soundEnd))
            return i;
    }
    return -1;
}

// The frame count a Xing, Info or VBRI tag in the first frame gives, when it fits the file:
// a tag that promises other bytes than the file holds (a file cut short, or files joined
// together) says nothing about it.
std::optional<qint64> taggedFrames(QByteArrayView frameBytes, const Mp3Frame& frame,
                                   qint64 soundBytes) {
    std::optional<qint64> frames;
    std::optional<qint64> bytes;
    const qsizetype xing = frame.sideInfoOffset;
    if (xing > 0 && xing + 16 <= frameBytes.size()) {
        const QByteArrayView id = frameBytes.sliced(xing, 4);
        if (id == "Xing" || id == "Info") {
            const quint32 flags = bigEndian32(frameBytes, xing + 4);
            qsizetype at = xing + 8;
            if (flags & 1) {
                frames = bigEndian32(frameBytes, at);
                at += 4;
            }
            if ((flags & 2) && at + 4 <= frameBytes.size())
                bytes = bigEndian32(frameBytes, at);
        }
    }
    constexpr qsizetype kVbri = 4 + 32;
    if (!frames && kVbri + 18 <= frameBytes.size() && frameBytes.sliced(kVbri, 4) == "VBRI") {
        bytes = bigEndian32(frameBytes, kVbri + 10);
        frames = bigEndian32(frameBytes, kVbri + 14);
    }
    if (!frames || *frames <= 0)
        return std::nullopt;
    if (bytes && *bytes > 0 && std::abs(*bytes - soundBytes) > std::max<qint64>(*bytes / 100, 4096))
        return std::nullopt;
    // Whatever the frames' sizes, they hold between 8 and 448 kbit/s: a count far outside that
    // for these bytes is no count of this file's frames.
    const qint64 least = qint64(frame.samples) * 8 * 1000 / 8 / frame.sampleRate;
    const qint64 most = qint64(frame.samples) * 448 * 1000 / 8 / frame.sampleRate + 1;
    if (*frames * least > soundBytes * 2 || *frames * most < soundBytes / 2)
        return std::nullopt;
    return frames;
}

// The frames of one stream from start to the end of the sound, each header read, none decoded;
// what lies between them is skipped.
qint64 walkedFrames(const ByteReader& read, QByteArrayView stream, qint64 start, qint64 soundEnd) {
    qint64 frames = 0;
    QByteArray chunk;
    qint64 chunkAt = 0;
    for (qint64 pos = start; pos < soundEnd;) {
        const qint64 chunkEnd = chunkAt + chunk.size();
        if (chunk.isEmpty() || pos < chunkAt ||
            (pos + kLookAhead > chunkEnd && chunkEnd < soundEnd)) {
            chunk = read(pos, kWalkChunk);
            chunkAt = pos;
            if (chunk.size() < 4)
                break;
            if (chunk.size() < kWalkChunk) // the file ends sooner than its size said
                soundEnd = std::min(soundEnd, chunkAt + chunk.size());
            continue;
        }
        const qsizetype at = pos - chunkAt;
        const auto found = confirmedFrame(chunk, at, chunkAt, soundEnd);
        if (found && sameStream(stream, QByteArrayView(chunk).sliced(at))) {
            ++frames;
            pos += found->bytes;
            continue;
        }
        const qsizetype next = findFrame(chunk, at + 1, chunkAt, soundEnd);
        if (next >= 0)
            pos = chunkAt + next;
        else if (chunkEnd >= soundEnd)
            break;
        else
            pos = std::max(pos + 1, chunkEnd - kLookAhead);
    }
    return frames;
}

qint64 framesToMs(qint64 frames, const Mp3Frame& frame) {
    return frames * frame.samples * 1000 / frame.sampleRate;
}

} // namespace

std::optional<Mp3Frame> mp3Frame(QByteArrayView header) {
    if (header.size() < 4 || byteAt(header, 0) != 0xFF || (byteAt(header, 1) & 0xE0) != 0xE0)
        return std::nullopt;
    const unsigned version = (byteAt(header, 1) >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (byteAt(header, 1) >> 1) & 3;   // 1: III, 2: II, 3: I
    const unsigned bitrateIndex = byteAt(header, 2) >> 4;
    const unsigned rateIndex = (byteAt(header, 2) >> 2) & 3;
    const unsigned padding = (byteAt(header, 2) >> 1) & 1;
    const bool mono = (byteAt(header, 3) >> 6) == 3;
    if (version == 1 || layer == 0 || rateIndex == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    const std::size_t table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = kBitrates.at(table).at(bitrateIndex);
    if (bitrate == 0)
        return std::nullopt;
    constexpr std::array<int, 3> kRates{44100, 48000, 32000};
    const int rate = kRates.at(rateIndex) >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    Mp3Frame frame;
    frame.bitrate = bitrate;
    frame.sampleRate = rate;
    if (layer == 3) {
        frame.samples = 384;
        frame.bytes = int((12 * bitrate * 1000 / rate + padding) * 4);
    } else {
        frame.samples = layer == 1 && !mpeg1 ? 576 : 1152;
        frame.bytes = int(frame.samples / 8 * bitrate * 1000 / rate + padding);
    }
    if (layer == 1)
        frame.sideInfoOffset = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return frame;
}

std::optional<qint64> mp3LengthMs(const ByteReader& read, qint64 size) {
    // The tags in front, one after another.
    qint64 start = 0;
    for (int n = 0; n < kMaxTags && start < size; ++n) {
        const auto tag = id3v2TagSize(read(start, 10));
        if (!tag)
            break;
        start += *tag;
    }
    qint64 soundEnd = size;
    if (size - start >= 128 && read(size - 128, 3) == "TAG")
        soundEnd -= 128;
    if (start >= soundEnd)
        return std::nullopt;

    const QByteArray head = read(start, kFirstFrameSearch);
    const qsizetype first = findFrame(head, 0, start, soundEnd);
    if (first < 0)
        return std::nullopt;
    const Mp3Frame frame = *mp3Frame(QByteArrayView(head).sliced(first));
    start += first;
    const qint64 soundBytes = soundEnd - start;
    if (const auto frames = taggedFrames(QByteArrayView(head).sliced(first), frame, soundBytes))
        return framesToMs(*frames, frame);

    // No count to go by. A few stretches spread over the sound tell whether its frames all have
    // the first one's rate: then the size says the count (the stretches give the mean size,
    // padding included). A rate that varies has its frame headers walked, every one.
    const QByteArray stream = head.mid(first, 4);
    qint64 measuredBytes = 0;
    qint64 measuredFrames = 0;
    bool varies = false;
    const qint64 span = std::max<qint64>(soundBytes / kStretches, 1);
    const qint64 length = std::min(span, kStretch);
    for (int k = 0; k < kStretches && !varies; ++k) {
        const qint64 from = start + soundBytes * k / kStretches;
        // Enough beyond the stretch to see the header after its last frame.
        const QByteArray stretch = read(from, length + kLookAhead);
        for (qsizetype at = findFrame(stretch, 0, from, soundEnd); at >= 0 && at < length;) {
            const auto found = confirmedFrame(stretch, at, from, soundEnd);
            if (!found || !sameStream(stream, QByteArrayView(stretch).sliced(at)))
                break;
            varies = varies || found->bitrate != frame.bitrate;
            measuredBytes += found->bytes;
            ++measuredFrames;
            at += found->bytes;
        }
    }
    if (varies)
        return framesToMs(walkedFrames(read, stream, start, soundEnd), frame);
    if (measuredFrames == 0) {
        measuredBytes = frame.bytes;
        measuredFrames = 1;
    }
    const double frames = double(soundBytes) * double(measuredFrames) / double(measuredBytes);
    return qint64(frames * frame.samples * 1000 / frame.sampleRate);
}

std::optional<qint64> mp3FileLengthMs(const QString& path) {
    QFile file;
    if (!openRegularFile(path, file))
        return std::nullopt;
    const qint64 size = file.size();
    return mp3LengthMs(
        [&file](qint64 offset, qint64 length) {
            if (offset < 0 || !file.seek(offset))
                return QByteArray();
            return file.read(length);
        },
        size);
}

} // namespace ortavina
