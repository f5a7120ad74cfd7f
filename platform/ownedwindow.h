#pragma once

#include <functional>

class QWidget;
class QWindow;

namespace ortavina {

// A window that belongs to the program's main window: each time it is shown it is made
// transient for the owner's window (the window manager keeps it with the main window) and asks
// for no taskbar or pager entry of its own, so that the program is one entry there. The window
// is to be of a transient kind (Qt::Tool) for the window system to note its owner; `owner` may
// give none (not created yet, another platform), and then only the taskbar is left out.
void belongTo(QWidget* window, std::function<QWindow*()> owner);

} // namespace ortavina
