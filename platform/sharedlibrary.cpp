/*
 * Wraps dlopen and dlsym so that a run of lookups can share one why, which keeps the first
 * failure.
 */
#include "platform/sharedlibrary.h"

#include <dlfcn.h>

namespace ortavina {

void* openSharedLibrary(const char* soname, QString& why) {
    void* library = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library && why.isEmpty()) {
        const char* error = ::dlerror();
        why = QString::fromLocal8Bit(error ? error : soname);
    }
    return library;
}

void* sharedLibrarySymbol(void* library, const char* name, QString& why) {
    // A null library is allowed, so lookups may follow a failed open without a check between.
    void* symbol = library ? ::dlsym(library, name) : nullptr;
    if (!symbol && why.isEmpty())
        why = QStringLiteral("%1 is missing").arg(QLatin1String(name));
    return symbol;
}

} // namespace ortavina
