#pragma once

#include <QLoggingCategory>
#include <QRect>

class QWidget;

namespace ortavina {

// The placing of top-level windows and their docking, told at debug level.
Q_DECLARE_LOGGING_CATEGORY(lcDocking)

// A top-level window's outer bounds (frame included), as stored in the settings file. On X11
// the frame is known only once the window manager has framed the window (after it is mapped):
// until then the bounds asked for are kept and read back exactly, and they are applied to the
// window as soon as its frame is known. A window that stays hidden keeps them as they are.
QRect outerBounds(const QWidget* window);
void setOuterBounds(QWidget* window, const QRect& bounds);
// The window's outer top-left corner put at topLeft, its own size kept; the same at any moment
// (also once a prompt has made the window exist before it is shown and framed).
void setOuterPosition(QWidget* window, const QPoint& topLeft);
// Bounds were asked for that the window does not have yet: it waits for its frame, or its
// frame is known but not yet taken into its place.
bool outerBoundsPending(const QWidget* window);

} // namespace ortavina
