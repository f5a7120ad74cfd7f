#include "player/startini.h"

#include "platform/bookfile.h"
#include "platform/nativepath.h"
#include "platform/textcodec.h"
#include "player/leadingint.h"

namespace ortavina {
namespace {
constexpr int kLineLimit = 254;
}

QStringList splitIniLines(const QString& rawText, int maxLines) {
    QString text = rawText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size() && lines.size() < maxLines) {
        const qsizetype window = std::min<qsizetype>(kLineLimit, text.size() - pos);
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        QString line;
        if (nl >= 0 && nl < pos + window) {
            line = text.mid(pos, nl - pos);
            pos = nl + 1;
        } else {
            line = text.mid(pos, window);
            pos += window;
        }
        // A C string ends at its first zero byte.
        const qsizetype zero = line.indexOf(QChar(0));
        if (zero >= 0)
            line.truncate(zero);
        lines.append(line);
    }
    return lines;
}

namespace {

// The bytes of the first maxLines lines: the encoding is decided over what is used, never over
// text beyond it.
QByteArray leadingLines(const QByteArray& bytes, int maxLines) {
    qsizetype end = 0;
    for (int n = 0; n < maxLines; ++n) {
        const qsizetype nl = bytes.indexOf('\n', end);
        if (nl < 0)
            return bytes;
        end = nl + 1;
    }
    return bytes.left(end);
}

} // namespace

BookDescription parseStartIni(const QByteArray& bytes, const QString& currentDir, bool cut) {
    BookDescription book;
    book.found = true;
    const QByteArray used = leadingLines(bytes, 6);
    // Only text that runs up to a read limit can end in a cut letter.
    const QString text =
        cut && used.size() == bytes.size() ? decodeCutBookText(used) : decodeBookText(used);
    const QStringList lines = splitIniLines(text, 6);
    if (lines.size() >= 1)
        book.bookId = lines[0];
    if (lines.size() >= 2)
        book.caption = lines[1];
    if (lines.size() >= 3)
        book.infoPage = toLocalSeparators(lines[2]);
    if (lines.size() >= 4)
        book.bookFolder = toLocalSeparators(lines[3]);
    // Made absolute even when line 4 is missing or is itself absolute: the text is appended.
    QString base = currentDir;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    book.bookFolder = base + book.bookFolder;
    if (lines.size() >= 5)
        book.showIllustrationsDefault = parseLeadingInt(lines[4]) != 0;
    if (lines.size() >= 6)
        book.showInfoDefault = parseLeadingInt(lines[5]) != 0;
    return book;
}

BookDescription readStartIni(const QString& path, const QString& currentDir) {
    // Six lines of 254 characters at most are ever used; a huge file is not read whole, and a
    // FIFO or device in its place is no start.ini.
    constexpr qint64 kReadLimit = 6 * 4 * (kLineLimit + 2);
    auto read = readBookFile(path, kReadLimit);
    if (!read)
        return {};
    return parseStartIni(*read, currentDir, read->size() == kReadLimit);
}

} // namespace ortavina
