#include "platform/id3v2.h"

#include "platform/nativepath.h"

#include <QFile>

#include <algorithm>

namespace ortavina {

std::optional<qint64> id3v2TagSize(QByteArrayView header) {
    constexpr qsizetype kHeader = 10;
    if (header.size() < kHeader || !header.startsWith("ID3"))
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(header[i]); };
    if (byte(3) == 0xFF || byte(4) == 0xFF)
        return std::nullopt;
    qint64 size = 0;
    for (qsizetype i = 6; i < kHeader; ++i) {
        if (byte(i) & 0x80)
            return std::nullopt; // sizes are "synchsafe": seven bits a byte
        size = (size << 7) | byte(i);
    }
    const bool footer = byte(3) >= 4 && (byte(5) & 0x10) != 0;
    return kHeader + size + (footer ? kHeader : 0);
}

qint64 id3v2PrefixLength(const QString& path) {
    // A tag may follow a tag. A tag that claims more than the file holds has no sound after it,
    // and neither has a file of endless tags: the whole of either is skipped.
    constexpr int kMaxTags = 1024;
    QFile file;
    if (!openRegularFile(path, file))
        return 0;
    const qint64 fileSize = file.size();
    qint64 offset = 0;
    for (int n = 0; offset < fileSize; ++n) {
        if (n == kMaxTags || !file.seek(offset))
            return fileSize;
        const auto size = id3v2TagSize(file.read(10));
        if (!size)
            break;
        offset = std::min(fileSize, offset + *size);
    }
    return offset;
}

} // namespace ortavina
