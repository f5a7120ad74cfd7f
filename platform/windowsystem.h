#pragma once

#include <QByteArray>

#include <functional>

namespace ortavina {

// The Qt platform to ask for before the application object exists (QT_QPA_PLATFORM), or
// nothing to leave Qt's own choice. Docking needs global window positions, which X11 has and
// Wayland does not give: where Qt would start on Wayland, X11 (XWayland) is chosen, with Wayland
// kept as the fallback where no X server runs. A choice made in QT_QPA_PLATFORM stands.
QByteArray chosenPlatform(const std::function<QByteArray(const char*)>& environment);

} // namespace ortavina
