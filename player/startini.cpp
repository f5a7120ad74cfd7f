#include "player/startini.h"

#include "platform/textcodec.h"
#include "player/leadingint.h"

#include <QFile>

namespace ortavina {
namespace {
constexpr int kLineLimit = 254;
}

QString toLocalSeparators(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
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

BookDescription parseStartIni(const QByteArray& bytes, const QString& currentDir) {
    BookDescription book;
    book.found = true;
    const QStringList lines = splitIniLines(decodeBookText(bytes), 6);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Six lines of 254 characters at most are ever used; a huge file is not read whole.
    const QByteArray bytes = file.read(6 * 4 * (kLineLimit + 2));
    return parseStartIni(bytes, currentDir);
}

} // namespace ortavina
