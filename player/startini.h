#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ortavina {

// What start.ini says about a book, with the program's defaults where it is silent.
struct BookDescription {
    bool found = false;             // start.ini exists and was read
    QString bookId;                 // line 1
    std::optional<QString> caption; // line 2; absent keeps the window's design caption
    QString infoPage = QStringLiteral("start.htm");
    QString bookFolder = QStringLiteral(".");
    bool showIllustrationsDefault = true; // line 5
    bool showInfoDefault = true;          // line 6
};

// Splits text the way a 255-byte fgets buffer reads it: at most 254 characters a line, the rest
// of a longer line becomes the next one; the newline is dropped; CR LF counts as one line end.
QStringList splitIniLines(const QString& text, int maxLines);

// cut: the bytes end where a read limit stopped, maybe inside a letter.
BookDescription parseStartIni(const QByteArray& bytes, const QString& currentDir, bool cut = false);
BookDescription readStartIni(const QString& path, const QString& currentDir);

} // namespace ortavina
