#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ortavina {

// The size of the ID3v2 tag whose 10-byte header starts `header` (header, body and footer), or
// nothing when it holds none.
std::optional<qint64> id3v2TagSize(QByteArrayView header);

// How many bytes the ID3v2 tags at the start of the file take (one after another, as many as
// stand there, within the file): what the engine may skip unread. 0 for none or no such file.
qint64 id3v2PrefixLength(const QString& path);

} // namespace ortavina
