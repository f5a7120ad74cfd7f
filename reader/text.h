#pragma once

#include <QString>

namespace ortavina::reader {

// Text files come from the book: at most this much is read, so that a huge or runaway file
// cannot exhaust memory or stall the window.
inline constexpr qint64 kTextCapBytes = 4 * 1024 * 1024;

struct LoadedText {
    enum Status { Ok, Missing, Unreadable };
    Status status = Missing;
    QString text;
    bool truncated = false; // the file was longer than the cap
};

// Reads a text file (a path held as platform/nativepath keeps it): UTF-8 where it is valid,
// else Windows-1251; only a regular file, never blocking on anything else.
LoadedText loadText(const QString& path, qint64 capBytes = kTextCapBytes);

// The text as the view shows it: line ends as "\n", other control characters (a binary file)
// as U+FFFD, so that nothing in the file can upset the view.
QString cleanText(QString text);

// The longest prefix of bytes that does not end inside a UTF-8 sequence, for a cut-off file.
qsizetype completeUtf8Prefix(QByteArrayView bytes);

} // namespace ortavina::reader
