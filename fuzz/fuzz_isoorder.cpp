// The disc order of names: a strict weak order whatever the names.
#include "player/catalogue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ortavina::isoNameCompare;
    constexpr qsizetype kNames = 8; // the order's faults show among a few names
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = all.split(QLatin1Char('\n')).mid(0, kNames);
    const qsizetype n = names.size();
    // Each pair compared once; the triples read the table.
    int order[kNames][kNames];
    for (qsizetype a = 0; a < n; ++a) {
        for (qsizetype b = 0; b < n; ++b)
            order[a][b] = isoNameCompare(names[a], names[b]);
    }
    for (qsizetype a = 0; a < n; ++a) {
        if (order[a][a] != 0)
            std::abort();
        for (qsizetype b = 0; b < n; ++b) {
            const int ab = order[a][b];
            const int ba = order[b][a];
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
                std::abort();
            for (qsizetype c = 0; c < n; ++c) {
                if (ab < 0 && order[b][c] < 0 && order[a][c] >= 0)
                    std::abort();
                if (ab == 0 && order[b][c] == 0 && order[a][c] != 0)
                    std::abort();
            }
        }
    }
    return 0;
}
