// The disc order of names: a strict weak order whatever the names.
#include "player/catalogue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ortavina::isoNameCompare;
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = all.split(QLatin1Char('\n')).mid(0, 16); // the cube stays small
    for (const QString& a : names) {
        if (isoNameCompare(a, a) != 0)
            std::abort();
        for (const QString& b : names) {
            const int ab = isoNameCompare(a, b);
            const int ba = isoNameCompare(b, a);
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
                std::abort();
            for (const QString& c : names) {
                if (ab < 0 && isoNameCompare(b, c) < 0 && isoNameCompare(a, c) >= 0)
                    std::abort();
            }
        }
    }
    return 0;
}
