// Text decoding: UTF-8 where valid, else Windows-1251, and Windows-1251 both ways.
#include "platform/textcodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ortavina;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = decodeBookText(bytes);
    if (isValidUtf8(bytes) != (text.toUtf8() == bytes))
        std::abort();
    const QString cp = decodeCp1251(bytes);
    if (cp.size() != bytes.size())
        std::abort(); // one character a byte
    const QByteArray back = encodeCp1251(cp);
    if (back.size() != bytes.size())
        std::abort();
    return 0;
}
