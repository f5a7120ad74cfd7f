#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ortavina {

// "artist - title" from a 128-byte ID3v1 trailer, or nothing when it does not start with "TAG".
std::optional<QString> titleLineFromTrailer(QByteArrayView trailer);

// The trailer of the file at path; nothing for an unreadable file or one shorter than 128 bytes.
std::optional<QString> readTitleLine(const QString& path);

// What the title line shows for a fragment: its tag, else its file name.
QString fragmentTitle(const QString& path);

} // namespace ortavina
