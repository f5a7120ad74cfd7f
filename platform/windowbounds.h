#pragma once

#include <QRect>

class QWidget;

namespace ortavina {

// A top-level window's outer bounds (frame included), as stored in the settings file. The frame
// is known only once the window manager has framed the window, so a size set before that is
// corrected as soon as the frame is known.
QRect outerBounds(const QWidget* window);
void setOuterBounds(QWidget* window, const QRect& bounds);

} // namespace ortavina
