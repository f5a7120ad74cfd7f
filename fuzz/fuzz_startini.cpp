// start.ini: any bytes read as the book's description, within its limits.
#include "player/startini.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto book = ortavina::parseStartIni(bytes, QStringLiteral("/book"));
    if (!book.bookFolder.startsWith(QLatin1String("/book/")))
        std::abort(); // the folder is always made absolute against the current one
    for (const QString& line : ortavina::splitIniLines(QString::fromLatin1(bytes), 6)) {
        if (line.size() > 254)
            std::abort();
    }
    return 0;
}
