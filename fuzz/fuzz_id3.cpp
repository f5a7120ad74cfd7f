// ID3 tags: the v1 trailer's title line and the size of v2 headers.
#include "platform/id3v2.h"
#include "player/id3tag.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto line =
            ortavina::titleLineFromTrailer(bytes.first(std::min<qsizetype>(128, bytes.size())))) {
        if (line->size() > 63)
            std::abort();
    }
    if (const auto tag = ortavina::id3v2TagSize(bytes)) {
        if (*tag < 10 || *tag > 10 + 0x0FFFFFFF + 10)
            std::abort();
    }
    return 0;
}
