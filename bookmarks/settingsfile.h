#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace ortavina {

struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int visible = 0;
};

struct BookmarkEntry {
    QString caption;
    QString position; // "fragment,ms"
};

// Everything remembered about one book for one user.
struct BookSettings {
    int playerMode = -1;
    QString winampPath;
    int soundConfirm = 0;
    WindowPlace main{32, 301, 0, 0, 1};
    WindowPlace zakl{30, 401, 359, 80, 1};
    WindowPlace html{30, 85, 359, 216, 1};
    WindowPlace info{391, 84, 359, 327, 1};
    std::vector<BookmarkEntry> bookmarks;
};

// <home>/<bookId><suffix>. Separators in the book's identifier cannot lead the file elsewhere;
// an identifier too long for a file name is cut the same way every time.
QString bookFilePath(const QString& homePath, const QString& bookId, const QString& suffix);
// <home>/<bookId>.ini.
QString settingsFilePath(const QString& homePath, const QString& bookId);

// Reads the text of a settings file over base (the values in force before reading): header
// fields that are missing or do not parse keep base's values; every line read loses its last
// character, as the format's line ends are taken off that way. A window's place with a number
// no window system holds (past kPlaceLimit either way, or a negative size) keeps base's place
// whole, its visibility as read. At most kMaxBookmarks bookmarks are kept, the first (the
// newest); leftOut, when given, tells whether there were more.
BookSettings parseBookSettings(const QByteArray& bytes, const BookSettings& base,
                               bool* leftOut = nullptr);

inline constexpr int kPlaceLimit = 32767;
inline constexpr int kMaxBookmarks = 10000;
// The most of a settings file that is read; the program's own files are far smaller.
inline constexpr qint64 kSettingsReadLimit = 4 << 20;

// The settings file at path read over base. A file that is not there is a first run; one that is
// there but cannot be read (not a plain file, no permission) must not be written over. Nor must
// one read only in part (Partial: larger than kSettingsReadLimit, or with more than
// kMaxBookmarks bookmarks): its settings and first bookmarks are what was read of it, whole
// bookmarks only.
struct SettingsRead {
    enum Status { Missing, Read, Unreadable, Partial } status = Missing;
    BookSettings settings;
};
SettingsRead readBookSettingsFile(const QString& path, const BookSettings& base);

// Every line of the file fits this many bytes before its line end.
inline constexpr qsizetype kLineLimit = 510;
// Text as one line of the file holds it: line breaks become spaces, and what does not fit
// kLineLimit bytes is cut off by whole characters.
QString settingsLine(const QString& text);

// Captions and position texts are written as settingsLine makes them.
QByteArray formatBookSettings(const BookSettings& settings);

} // namespace ortavina
