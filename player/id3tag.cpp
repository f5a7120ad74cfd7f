/*
 * Makes a title line from the last 128 bytes of a sound file. fragmentTitle asks readTitleLine,
 * which fetches the trailer and leaves its checking to titleLineFromTrailer; with no tag the file
 * name is used.
 */
#include "player/id3tag.h"

#include "platform/textcodec.h"

#include "platform/nativepath.h"

#include <QFile>

namespace ortavina {
namespace {

constexpr qsizetype kTrailerSize = 128;
constexpr qsizetype kFieldSize = 30;

// Needs offset + 30 to lie within the trailer, which the caller's size check ensures. A field
// filled to its last byte has no zero and is taken whole.
QString field(QByteArrayView trailer, qsizetype offset) {
    QByteArrayView bytes = trailer.sliced(offset, kFieldSize);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes = bytes.first(zero);
    // Tag writers cut longer text by bytes, also inside a letter.
    return decodeCutBookText(bytes);
}

} // namespace

std::optional<QString> titleLineFromTrailer(QByteArrayView trailer) {
    if (trailer.size() != kTrailerSize || !trailer.startsWith("TAG"))
        return std::nullopt;
    return field(trailer, 33) + QLatin1String(" - ") + field(trailer, 3);
}

std::optional<QString> readTitleLine(const QString& path) {
    QFile file;
    if (!openRegularFile(path, file))
        return std::nullopt;
    const qint64 size = file.size();
    // The size is tested first, so the seek offset cannot be negative.
    if (size < kTrailerSize || !file.seek(size - kTrailerSize))
        return std::nullopt;
    return titleLineFromTrailer(file.read(kTrailerSize));
}

QString fragmentTitle(const QString& path) {
    if (auto line = readTitleLine(path))
        return *line;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return displayText(slash < 0 ? path : path.mid(slash + 1));
}

} // namespace ortavina
