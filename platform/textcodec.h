#pragma once

#include <QByteArray>
#include <QString>

namespace ortavina {

// Books are authored on Windows: their text is UTF-8 where it is valid UTF-8, else Windows-1251.
QString decodeBookText(QByteArrayView bytes);

QString decodeCp1251(QByteArrayView bytes);
QByteArray encodeCp1251(QStringView text); // characters without a code become '?'

bool isValidUtf8(QByteArrayView bytes);

} // namespace ortavina
