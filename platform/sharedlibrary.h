#pragma once

#include <QString>

namespace ortavina {

// A shared library opened by its soname when first needed, and never closed: its threads and
// the pointers handed out from it may outlive any one user. Null, with the reason in why, when it
// cannot be opened.
void* openSharedLibrary(const char* soname, QString& why);

void* sharedLibrarySymbol(void* library, const char* name, QString& why);

// Resolves name from library into out; the first failure is kept in why.
template <typename F> bool resolveSymbol(void* library, const char* name, F& out, QString& why) {
    out = reinterpret_cast<F>(sharedLibrarySymbol(library, name, why));
    return out != nullptr;
}

} // namespace ortavina
