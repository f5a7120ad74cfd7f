#include "platform/mpvlibrary.h"

#include <dlfcn.h>

namespace ortavina {
namespace {

struct Loaded {
    MpvLibrary library;
    bool ok = false;
    QString why;
};

template <typename F> bool resolve(void* handle, const char* name, F& out, QString& why) {
    out = reinterpret_cast<F>(::dlsym(handle, name));
    if (!out && why.isEmpty())
        why = QStringLiteral("the audio engine lacks %1").arg(QLatin1String(name));
    return out != nullptr;
}

Loaded load() {
    Loaded loaded;
    // The library whose interface the program was built against: its soname follows the
    // interface's major version.
    const QByteArray soname = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
    void* handle = ::dlopen(soname.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        loaded.why = QStringLiteral("the audio engine could not be loaded: %1")
                         .arg(QString::fromLocal8Bit(error ? error : soname.constData()));
        return loaded;
    }
    // Never unloaded: its threads may outlive any one player.
    MpvLibrary& l = loaded.library;
    QString& why = loaded.why;
    bool ok = resolve(handle, "mpv_create", l.create, why);
    ok &= resolve(handle, "mpv_initialize", l.initialize, why);
    ok &= resolve(handle, "mpv_terminate_destroy", l.terminate_destroy, why);
    ok &= resolve(handle, "mpv_set_option_string", l.set_option_string, why);
    ok &= resolve(handle, "mpv_set_property", l.set_property, why);
    ok &= resolve(handle, "mpv_set_property_string", l.set_property_string, why);
    ok &= resolve(handle, "mpv_get_property", l.get_property, why);
    ok &= resolve(handle, "mpv_get_property_string", l.get_property_string, why);
    ok &= resolve(handle, "mpv_observe_property", l.observe_property, why);
    ok &= resolve(handle, "mpv_command", l.command, why);
    ok &= resolve(handle, "mpv_command_node", l.command_node, why);
    ok &= resolve(handle, "mpv_wait_event", l.wait_event, why);
    ok &= resolve(handle, "mpv_set_wakeup_callback", l.set_wakeup_callback, why);
    ok &= resolve(handle, "mpv_error_string", l.error_string, why);
    ok &= resolve(handle, "mpv_free", l.free, why);
    loaded.ok = ok;
    return loaded;
}

} // namespace

const MpvLibrary* mpvLibrary(QString* why) {
    static const Loaded loaded = load();
    if (!loaded.ok && why)
        *why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}

} // namespace ortavina
