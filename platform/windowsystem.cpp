/*
 * Names a platform only when none is set and either session variable points to Wayland; Qt tries
 * the listed names in order.
 */
#include "platform/windowsystem.h"

namespace ortavina {

QByteArray chosenPlatform(const std::function<QByteArray(const char*)>& environment) {
    if (!environment("QT_QPA_PLATFORM").isEmpty())
        return {};
    // What makes Qt prefer Wayland.
    if (environment("WAYLAND_DISPLAY").isEmpty() && environment("XDG_SESSION_TYPE") != "wayland")
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

} // namespace ortavina
