#include "reader/text.h"

#include "platform/nativepath.h"
#include "platform/textcodec.h"

#include <QFile>

#include <sys/stat.h>

namespace ortavina::reader {

qsizetype completeUtf8Prefix(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    // Look back over at most three continuation bytes for the lead byte of the last sequence.
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte
        int need = 1;
        if ((c & 0xE0) == 0xC0)
            need = 2;
        else if ((c & 0xF0) == 0xE0)
            need = 3;
        else if ((c & 0xF8) == 0xF0)
            need = 4;
        return back < need ? n - back : n;
    }
    return n;
}

QString cleanText(QString text) {
    if (text.startsWith(QChar(0xFEFF))) // a byte order mark is no part of the text
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == '\r')
            c = QLatin1Char('\n');
        else if ((u < 0x20 && u != '\n' && u != '\t') || u == 0x7F)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

LoadedText loadText(const QString& path, qint64 capBytes) {
    LoadedText loaded;
    QFile file;
    if (!openRegularFile(path, file)) {
        struct stat st {};
        const bool exists = ::stat(toNative(path).constData(), &st) == 0;
        loaded.status = exists ? LoadedText::Unreadable : LoadedText::Missing;
        return loaded;
    }
    QByteArray bytes = file.read(capBytes + 1);
    if (bytes.size() > capBytes) {
        loaded.truncated = true;
        bytes.truncate(capBytes);
        // A cut through a UTF-8 sequence must not make a UTF-8 text look like Windows-1251.
        const qsizetype whole = completeUtf8Prefix(bytes);
        if (isValidUtf8(QByteArrayView(bytes).first(whole)))
            bytes.truncate(whole);
    }
    loaded.status = LoadedText::Ok;
    loaded.text = cleanText(decodeBookText(bytes));
    return loaded;
}

} // namespace ortavina::reader
