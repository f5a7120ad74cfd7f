// The settings file: whatever is read, what is written of it reads back the same.
#include "bookmarks/settingsfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ortavina;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const BookSettings read = parseBookSettings(bytes, BookSettings{});
    const QByteArray written = formatBookSettings(read);
    const QByteArray again = formatBookSettings(parseBookSettings(written, BookSettings{}));
    if (again != written)
        std::abort();
    return 0;
}
