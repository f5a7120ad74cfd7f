#pragma once

#include <QByteArray>
#include <QString>

namespace ortavina {

// A file name holds at most this many bytes (NAME_MAX on Linux file systems).
inline constexpr qsizetype kFileNameMax = 255;

// name as it is when it fits in `bytes`, else cut to fit and told apart from every other name cut
// alike by a short hash of the whole: the same name gives the same result every time.
QByteArray fittingFileName(const QByteArray& name, qsizetype bytes);

// Replaces the file whole: a temporary file beside it, flushed to disk, then renamed over it.
// A crash at any moment leaves either the old file or the new one. A file that may not be
// written (no write permission for us, or marked read-only) is left as it is: false. Through a
// link, the file it names is replaced and the link stays.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

// Removes what a write cut short left beside the file at path (our own temporary copies of
// it, nothing else); returns how many.
int removeStaleTemporaries(const QString& path);

} // namespace ortavina
