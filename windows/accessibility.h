#pragma once

namespace ortavina {

// How the program's windows meet a screen reader. Installed once, it applies to every window:
// - a top-level window is a frame named by its caption;
// - a toolbar button named "ToolButton…" runs its command on a screen reader's press as on a
//   click, and a checkable one reports whether it is down (by default such a button offers only
//   "Toggle", which flips its look and runs nothing);
// - a page (or a frame of one) is a document with the text interface, named by its frame's name
//   or its title, whose links are its children: each named by its text, its target as its value,
//   with a press that follows it;
// - a notice is a notification named by its words.
void installAccessibility();

} // namespace ortavina
