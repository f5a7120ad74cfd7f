/*
 * Opens five shared libraries at run time and fills a table of function pointers from them, one
 * for each entry in the header's macro list. load() does the work once, and mediaLibraries() hands
 * out its stored result: the full table, or null with a reason.
 */
#include "reader/medialibraries.h"

#include "platform/sharedlibrary.h"

namespace ortavina::reader {
namespace {

// The sonames of the libraries the reader was built against: FFmpeg's follow each library's
// major version; the synthesiser's is found by the build.
QByteArray soname(const char* name, int major) {
    return "lib" + QByteArray(name) + ".so." + QByteArray::number(major);
}

struct Loaded {
    MediaLibraries libraries;
    bool ok = false;
    QString why;
};

Loaded load() {
    Loaded loaded;
    QString& why = loaded.why;
    void* const avutil = openSharedLibrary(soname("avutil", LIBAVUTIL_VERSION_MAJOR), why);
    void* const avcodec = openSharedLibrary(soname("avcodec", LIBAVCODEC_VERSION_MAJOR), why);
    void* const avformat = openSharedLibrary(soname("avformat", LIBAVFORMAT_VERSION_MAJOR), why);
    void* const swresample =
        openSharedLibrary(soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR), why);
    void* const espeak = openSharedLibrary(ORTAVINA_ESPEAK_SONAME, why);
    bool ok = true;
// The && stops at the first function that cannot be resolved: the remaining lookups are skipped
// and their pointers stay null.
#define ORTAVINA_MEDIA_RESOLVE(library, name)                                                      \
    ok = ok && resolveSymbol(library, #name, loaded.libraries.name, why);
    ORTAVINA_MEDIA_FUNCTIONS(ORTAVINA_MEDIA_RESOLVE)
#undef ORTAVINA_MEDIA_RESOLVE
    loaded.ok = ok;
    return loaded;
}

} // namespace

const MediaLibraries* mediaLibraries(QString* why) {
    // A failure is kept as well: later calls get the same reason without a second attempt.
    static const Loaded loaded = load();
    if (!loaded.ok && why)
        *why = loaded.why;
    return loaded.ok ? &loaded.libraries : nullptr;
}

} // namespace ortavina::reader
