#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ortavina {

// "artist - title" from a 128-byte ID3v1 trailer, or nothing when it does not start with "TAG".
std::optional<QString> titleLineFromTrailer(QByteArrayView trailer);

// The trailer of the file at path; nothing for an unreadable file or one shorter than 128 bytes.
std::optional<QString> readTitleLine(const QString& path);

// The size of the ID3v2 tag whose 10-byte header starts `header` (header, body and footer), or
// nothing when it holds none.
std::optional<qint64> id3v2TagSize(QByteArrayView header);

// How many bytes the ID3v2 tags at the start of the file take (one after another, as many as
// stand there, within the file): what the engine may skip unread. 0 for none or no such file.
qint64 id3v2PrefixLength(const QString& path);

// What the title line shows for a fragment: its tag, else its file name.
QString fragmentTitle(const QString& path);

} // namespace ortavina
