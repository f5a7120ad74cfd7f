#pragma once

class QWidget;

namespace ortavina {

// The window takes no input at all: its input shape is made empty, so that the pointer, its
// clicks and its double clicks go to whatever lies beneath it. For a window shown under the
// pointer (a hint); call it each time the window is shown. Nothing on other platforms.
void takeNoInput(const QWidget* window);

} // namespace ortavina
