#include "windows/links.h"

#include "platform/textcodec.h"

#include <QRegularExpression>

namespace ortavina {

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Runs of escapes are bytes: they are read as one piece of book text, so that an escaped
// UTF-8 or Windows-1251 name comes out whole. A "%" not followed by two hex digits stays.
QString decodePercentEscapes(const QString& text) {
    QString out;
    out.reserve(text.size());
    QByteArray bytes;
    const auto flush = [&] {
        if (!bytes.isEmpty()) {
            out += decodeBookText(bytes);
            bytes.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            bytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
            continue;
        }
        flush();
        out += text[i];
    }
    flush();
    return out;
}

} // namespace

QString HTMLToDos(const QString& address) {
    QString path = decodePercentEscapes(address);
    if (!path.contains(QLatin1Char('/')))
        return path;
    // "file:///D:/x" names a drive; any other "file:///" URL an absolute path, whose leading
    // "/" stays.
    static const QRegularExpression drive(QStringLiteral("^file:///[A-Za-z][:|]"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (drive.match(path).hasMatch())
        path.remove(0, 8);
    else if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path.remove(0, 7);
    path.replace(QLatin1Char('|'), QLatin1Char(':'));
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

LinkDecision decideLink(const QString& address) {
    const QString path = HTMLToDos(address);
    if (path.size() > kMaxLinkPath)
        return {LinkDecision::Ignored, {}};
    if (path.contains(QLatin1String("MP3")) || path.contains(QLatin1String("mp3")))
        return {LinkDecision::Fragment, path};
    return {LinkDecision::Shell, path};
}

} // namespace ortavina
