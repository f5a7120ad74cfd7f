#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>
#include <vector>

namespace ortavina {

// A TShortCut value as a key sequence; an empty one for 0.
QKeySequence shortcutKey(int shortcut);

// The program windows, as far as the keys care which one is active.
enum class ActiveWindow { Main, Bookmarks, Information, Illustrations, None };

// The keys of the items that change with the active window (the fragment and chapter items
// N4, N5, N14, N15 and the link items N28-N31), by item name; nothing when none of the program's
// windows is active, and the keys stay as they were.
struct SwitchedKey {
    const char* name;
    int shortcut;
};
std::optional<std::vector<SwitchedKey>> switchedKeys(ActiveWindow active);

// Window cycling: main, bookmarks, information, illustrations, round again. The index of the
// first visible window after `active` in that order; `active` itself when no other is visible.
int nextWindow(int active, const bool (&visible)[4]);

} // namespace ortavina
