// Link conversion: any address a page writes becomes a path or a decision, never a crash.
#include "platform/nativepath.h"
#include "player/chapters.h"
#include "windows/links.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ortavina;
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString dos = HTMLToDos(address);
    (void)decideLink(address);
    (void)toLocalSeparators(dos);
    static const QStringList files{QStringLiteral("/book/mp3/01/a.mp3"),
                                   QStringLiteral("/book/mp3/02/b.MP3")};
    (void)findFragment(files, dos);
    (void)fromNative(toNative(dos));
    return 0;
}
