#pragma once

namespace ortavina {

// Whether a mouse button is held anywhere on the screen. On X11 the window manager grabs the
// pointer while the user drags a window's frame, so the program's own view of the buttons says
// nothing then: the server is asked.
bool pointerButtonsHeld();

} // namespace ortavina
