#pragma once

namespace ortavina {

// Toolbar buttons for screen readers: activating a button (checkable or not) runs the same
// command as a click, and a checkable one reports whether it is down. Without this a checkable
// button offers only "Toggle", which flips its look and runs nothing. Installed once; applies
// to tool buttons named "ToolButton…".
void installButtonAccessibility();

} // namespace ortavina
