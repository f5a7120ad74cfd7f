#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace ortavina {

// Paths of a book's files hold the bytes on disk exactly. A name that is valid UTF-8 is held
// as its text; a name that is not (Windows-1251 names copied from Windows archives) holds each
// byte above 0x7F as the lone surrogate U+DC00 + byte, which no real text contains. Every file
// operation on such a path goes through toNative; names are decoded only to show or compare
// them (displayText).

QString fromNative(QByteArrayView bytes);
QByteArray toNative(QStringView path);

// How a path or name is shown: each part UTF-8 where it is valid, else Windows-1251.
QString displayText(QStringView path);

// The current directory, as held above.
QString currentDirectory();

// Opens a regular file for reading without ever blocking (a FIFO or device in its place is
// refused); false when it is not a regular file or cannot be opened.
bool openRegularFile(QStringView path, QFile& file);

// The path made absolute against the current directory, as bytes for a system call.
QByteArray absoluteNative(QStringView path);

// stat() of the path: a regular file there.
bool isRegularFile(QStringView path);

// Books are written on Windows: a backslash in a path that a book's own file gives (start.ini,
// a page's link) is a separator.
QString toLocalSeparators(QString path);

// A file that a page names in `relative` (text, "/" separated) beside `folder` (held as above),
// as it lies on disk: the text's own UTF-8 name where that exists, else its Windows-1251 bytes,
// since pages written on Windows name their files in that code page.
QString besideFolder(const QString& folder, const QString& relative);

// The path as it lies on disk, for books written where names ignore case: the exact name when
// it exists, else, for each part that does not exist as written, the first name in its folder
// that matches it without regard to case (upper-cased as shown); else the path as given.
QString matchingCase(const QString& path);

// The folder part of a held path ("." when it has none).
QString folderOf(const QString& path);

} // namespace ortavina
