#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace ortavina {

// One MPEG audio frame header, as its four bytes say.
struct Mp3Frame {
    int bytes = 0;          // the whole frame, header included
    int sampleRate = 0;     // Hz
    int samples = 0;        // per frame
    int bitrate = 0;        // kbit/s
    int sideInfoOffset = 0; // where a Xing or Info tag starts, counted from the header
    bool operator==(const Mp3Frame&) const = default;
};

// The frame whose header starts `header`; nothing for bytes that are no valid header (free
// format included: it has no length of its own).
std::optional<Mp3Frame> mp3Frame(QByteArrayView header);

// Reads up to `length` bytes of a file at `offset`; fewer at its end, none past it.
using ByteReader = std::function<QByteArray(qint64 offset, qint64 length)>;

// How long an mp3 file of `size` bytes plays, in ms, from its headers alone, never decoding it:
// the frame count of a Xing, Info or VBRI tag that fits the file; else, when a few stretches
// spread over the file show one bit rate, the sound's bytes over their mean frame size; else the
// count of its frame headers, each read. ID3v2 tags in front and an ID3v1 tag at the end are no
// sound. Nothing when no run of frames can be found.
std::optional<qint64> mp3LengthMs(const ByteReader& read, qint64 size);

// The same for a file on disk, read only when it is a regular file.
std::optional<qint64> mp3FileLengthMs(const QString& path);

} // namespace ortavina
