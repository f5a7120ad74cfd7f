#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ortavina {

// Every file a book names is a stranger's: it is read only when it is a regular file, never
// blocking (a FIFO or a device in its place is refused at once), and at most `cap` bytes of it.
// Nothing when it is not such a file or cannot be read.
std::optional<QByteArray> readBookFile(const QString& path, qint64 cap);

// Whether `path` lies inside `folder` once both are resolved on disk (links followed), so that
// a page's picture or style sheet cannot reach outside its book. Both held as in nativepath.h.
bool isInsideFolder(const QString& path, const QString& folder);

} // namespace ortavina
