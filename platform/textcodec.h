#pragma once

#include <QByteArray>
#include <QString>

namespace ortavina {

// Books are authored on Windows: their text is UTF-8 where it is valid UTF-8, else Windows-1251.
QString decodeBookText(QByteArrayView bytes);
// The same for text that a length limit cut off (a fixed field, a capped read): a UTF-8 sequence
// cut at the end is dropped when what comes before it is UTF-8 beyond plain ASCII.
QString decodeCutBookText(QByteArrayView bytes);

QString decodeCp1251(QByteArrayView bytes);
QByteArray encodeCp1251(QStringView text); // characters without a code become '?'

bool isValidUtf8(QByteArrayView bytes);

} // namespace ortavina
