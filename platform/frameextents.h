#pragma once

#include <QByteArray>
#include <QMargins>

#include <optional>

class QWidget;

namespace ortavina {

// The frame around a top-level window. On X11 it is what the window manager publishes
// (_NET_FRAME_EXTENTS), known only once it has framed the mapped window; elsewhere the
// platform's own. Nothing before the window has a native window or while the frame is unknown.
std::optional<QMargins> frameExtents(const QWidget* window);

// Whether a native event reports a change of the frame around the native window `window`.
bool isFrameExtentsChange(const QByteArray& eventType, const void* message, quintptr window);

} // namespace ortavina
