#include "bookmarks/settingsfile.h"

#include "platform/nativepath.h"
#include "platform/safefile.h"
#include "platform/textcodec.h"
#include "player/leadingint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavina {
namespace {

// "%d,%d,..." read as far as it parses; fields after the first failure keep their values.
void scanInts(QStringView line, std::initializer_list<int*> fields) {
    qsizetype pos = 0;
    bool first = true;
    for (int* field : fields) {
        if (!first) {
            if (pos >= line.size() || line[pos] != QLatin1Char(','))
                return;
            ++pos;
        }
        first = false;
        qsizetype end = pos;
        while (end < line.size() && line[end].isSpace())
            ++end;
        if (end < line.size() && (line[end] == QLatin1Char('-') || line[end] == QLatin1Char('+')))
            ++end;
        const qsizetype digits = end;
        while (end < line.size() && line[end].isDigit() && line[end].unicode() < 128)
            ++end;
        if (end == digits)
            return;
        *field = parseLeadingInt(line.sliced(pos, end - pos));
        pos = end;
    }
}

QString dropLast(QStringView line) {
    return line.isEmpty() ? QString() : line.chopped(1).toString();
}

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QByteArray place(const WindowPlace& p, bool withVisible) {
    QByteArray s = QByteArray::number(p.left) + ',' + QByteArray::number(p.top) + ',' +
                   QByteArray::number(p.width) + ',' + QByteArray::number(p.height);
    if (withVisible)
        s += ',' + QByteArray::number(p.visible != 0 ? 1 : 0);
    return s;
}

// Whether a window system holds the place: X11 keeps positions and sizes in 16 bits.
bool holdable(const WindowPlace& p) {
    const auto within = [](int value, int low) { return value >= low && value <= kPlaceLimit; };
    return within(p.left, -kPlaceLimit) && within(p.top, -kPlaceLimit) && within(p.width, 0) &&
           within(p.height, 0);
}

// A place no window system holds was never written by us: the default in its stead, so that
// nothing works out edges past the ends of int.
void keepHoldable(WindowPlace& place, const WindowPlace& fallback) {
    if (!holdable(place))
        place = {fallback.left, fallback.top, fallback.width, fallback.height, place.visible};
}

} // namespace

QString bookFilePath(const QString& homePath, const QString& bookId, const QString& suffix) {
    QString name = bookId;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.remove(QChar(0));
    // An identifier too long for a file name is cut, in a way that stays the same run to run.
    const QByteArray bytes = QFile::encodeName(name);
    const qsizetype room = kFileNameMax - QFile::encodeName(suffix).size();
    if (bytes.size() > room)
        name = QFile::decodeName(fittingFileName(bytes, room));
    QString home = homePath;
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home + name + suffix;
}

QString settingsFilePath(const QString& homePath, const QString& bookId) {
    return bookFilePath(homePath, bookId, QStringLiteral(".ini"));
}

BookSettings parseBookSettings(const QByteArray& bytes, const BookSettings& base, bool* leftOut) {
    BookSettings s = base;
    s.bookmarks.clear();
    // Files of the Windows version are Windows-1251; ours are UTF-8.
    QString text = decodeBookText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<QStringView> lines; // views into text
    qsizetype pos = 0;
    // The header, the bookmarks kept, and one line to tell whether there are more.
    while (pos < text.size() && lines.size() <= 5 + 2 * qsizetype(kMaxBookmarks)) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        const qsizetype end = nl < 0 ? text.size() : nl + 1;
        lines.append(QStringView(text).sliced(pos, end - pos)); // with its newline, if any
        pos = end;
    }
    if (lines.size() >= 1) {
        const QStringView line = lines[0];
        s.playerMode = parseLeadingInt(line);
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma >= 0)
            s.winampPath = dropLast(line).mid(comma + 1);
    }
    if (lines.size() >= 2)
        scanInts(lines[1],
                 {&s.soundConfirm, &s.main.left, &s.main.top, &s.main.width, &s.main.height});
    WindowPlace* places[] = {&s.zakl, &s.html, &s.info};
    for (int i = 0; i < 3 && 2 + i < lines.size(); ++i) {
        WindowPlace& p = *places[i];
        scanInts(lines[2 + i], {&p.left, &p.top, &p.width, &p.height, &p.visible});
    }
    keepHoldable(s.main, base.main);
    keepHoldable(s.zakl, base.zakl);
    keepHoldable(s.html, base.html);
    keepHoldable(s.info, base.info);
    const qsizetype bookmarkLines = std::max<qsizetype>(lines.size() - 5, 0);
    if (leftOut)
        *leftOut = bookmarkLines > 2 * qsizetype(kMaxBookmarks);
    const qsizetype end = 5 + std::min(bookmarkLines, 2 * qsizetype(kMaxBookmarks));
    for (qsizetype i = 5; i < end; i += 2) {
        BookmarkEntry entry;
        entry.caption = dropLast(lines[i]);
        if (i + 1 < end)
            entry.position = dropLast(lines[i + 1]);
        s.bookmarks.push_back(std::move(entry));
    }
    return s;
}

SettingsRead readBookSettingsFile(const QString& path, const BookSettings& base) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? SettingsRead::Missing
                                                    : SettingsRead::Unreadable,
                base};
    // Never blocks: a FIFO in its place must not hang the start.
    QFile file;
    if (!openRegularFile(path, file))
        return {SettingsRead::Unreadable, base};
    QByteArray bytes = file.read(kSettingsReadLimit + 1);
    if (file.error() != QFileDevice::NoError)
        return {SettingsRead::Unreadable, base};
    bool cut = false;
    if (bytes.size() > kSettingsReadLimit) {
        // Whole lines up to the limit, and whole bookmarks: a caption with its position.
        bytes.truncate(bytes.lastIndexOf('\n', kSettingsReadLimit - 1) + 1);
        if (bytes.count('\n') > 5 && (bytes.count('\n') - 5) % 2 != 0)
            bytes.truncate(bytes.lastIndexOf('\n', bytes.size() - 2) + 1);
        cut = true;
    }
    bool leftOut = false;
    BookSettings settings = parseBookSettings(bytes, base, &leftOut);
    return {cut || leftOut ? SettingsRead::Partial : SettingsRead::Read, std::move(settings)};
}

QString settingsLine(const QString& text) {
    QString line = oneLine(text);
    if (line.size() * 3 <= kLineLimit) // no character takes more than 3 bytes per UTF-16 unit
        return line;
    // Cut between characters as a reader sees them: a letter keeps its accents.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, line);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    for (qsizetype start = 0, end = letters.toNextBoundary(); end > 0;
         start = end, end = letters.toNextBoundary()) {
        bytes += QStringView(line).sliced(start, end - start).toUtf8().size();
        if (bytes > kLineLimit)
            break;
        fits = end;
    }
    line.truncate(fits);
    return line;
}

QByteArray formatBookSettings(const BookSettings& s) {
    QByteArray out;
    out += QByteArray::number(s.playerMode) + ',' + oneLine(s.winampPath).toUtf8() + '\n';
    out += QByteArray::number(s.soundConfirm) + ',' + place(s.main, false) + '\n';
    out += place(s.zakl, true) + '\n';
    out += place(s.html, true) + '\n';
    out += place(s.info, true) + '\n';
    for (const BookmarkEntry& b : s.bookmarks) {
        out += settingsLine(b.caption).toUtf8() + '\n';
        out += settingsLine(b.position).toUtf8() + '\n';
    }
    return out;
}

} // namespace ortavina
