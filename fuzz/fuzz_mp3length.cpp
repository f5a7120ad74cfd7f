// A fragment's length from its headers: tags, frame headers, Xing, Info and VBRI counts.
#include "platform/mp3length.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto length = ortavina::mp3LengthMs(
        [&bytes](qint64 offset, qint64 length) {
            if (offset < 0 || offset >= bytes.size() || length < 0)
                return QByteArray();
            return bytes.mid(offset, length);
        },
        bytes.size());
    if (length && *length < 0)
        std::abort();
    return 0;
}
