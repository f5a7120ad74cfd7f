/*
 * Opens libmpv at run time and fills a table of pointers to its functions. mpvLibrary runs load
 * once per process and keeps the result, so callers get either the complete table or null with a
 * reason.
 */
#include "platform/mpvlibrary.h"

#include "platform/sharedlibrary.h"

namespace ortavina {
namespace {

// When ok is false the table may be partly filled, so it must not be handed out.
struct Loaded {
    MpvLibrary library;
    bool ok = false;
    QString why;
};

Loaded load() {
    Loaded loaded;
    // The library whose interface the program was built against: its soname follows the
    // interface's major version.
    const QByteArray soname = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
    // Interface version 2.1 is held as 0x20001; the shift leaves 2, giving libmpv.so.2. The handle
    // is not closed here, as the pointers must outlive this function.
    void* handle = openSharedLibrary(soname.constData(), loaded.why);
    MpvLibrary& l = loaded.library;
    QString& why = loaded.why;
    bool ok = handle != nullptr;
    // A lookup runs only if everything before it succeeded, so a null handle is never searched and
    // the first failure ends the chain.
    ok = ok && resolveSymbol(handle, "mpv_create", l.create, why);
    ok = ok && resolveSymbol(handle, "mpv_initialize", l.initialize, why);
    ok = ok && resolveSymbol(handle, "mpv_terminate_destroy", l.terminate_destroy, why);
    ok = ok && resolveSymbol(handle, "mpv_set_option_string", l.set_option_string, why);
    ok = ok && resolveSymbol(handle, "mpv_set_property", l.set_property, why);
    ok = ok && resolveSymbol(handle, "mpv_set_property_string", l.set_property_string, why);
    ok = ok && resolveSymbol(handle, "mpv_get_property", l.get_property, why);
    ok = ok && resolveSymbol(handle, "mpv_get_property_string", l.get_property_string, why);
    ok = ok && resolveSymbol(handle, "mpv_observe_property", l.observe_property, why);
    ok = ok && resolveSymbol(handle, "mpv_unobserve_property", l.unobserve_property, why);
    ok = ok && resolveSymbol(handle, "mpv_command", l.command, why);
    ok = ok && resolveSymbol(handle, "mpv_command_node", l.command_node, why);
    ok = ok && resolveSymbol(handle, "mpv_command_async", l.command_async, why);
    ok = ok && resolveSymbol(handle, "mpv_wait_event", l.wait_event, why);
    ok = ok && resolveSymbol(handle, "mpv_set_wakeup_callback", l.set_wakeup_callback, why);
    ok = ok && resolveSymbol(handle, "mpv_error_string", l.error_string, why);
    ok = ok && resolveSymbol(handle, "mpv_free", l.free, why);
    loaded.ok = ok;
    if (!ok)
        loaded.why = QStringLiteral("the audio engine could not be loaded: %1").arg(why);
    return loaded;
}

} // namespace

const MpvLibrary* mpvLibrary(QString* why) {
    // A failure is kept as well: later calls report the same reason without trying again.
    static const Loaded loaded = load();
    if (!loaded.ok && why)
        *why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}

} // namespace ortavina
