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

// A window of its own that is another program's companion: each time it is shown it joins the
// window group of `owner` (a window of that program), so that the window manager takes the two
// for one application, gives it the focus when it opens on the owner's behalf and keeps it in
// the window cycle. Nothing is done for no owner or on another platform.
void joinGroupOf(QWidget* window, unsigned long owner);

} // namespace ortavina
