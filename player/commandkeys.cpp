/*
 * Turns numeric shortcut values into Qt key sequences, chooses the values that depend on the
 * active window, and picks the next window in a cycle, all without stored state.
 */
#include "player/commandkeys.h"

namespace ortavina {

namespace {

constexpr int kCtrl = 16384;
constexpr int kAlt = 32768;

} // namespace

QKeySequence shortcutKey(int shortcut) {
    if (shortcut == 0)
        return {};
    // The low byte is the key and the bits above it are modifiers: 16418 is 16384 + 34, which is
    // Ctrl+Page Down.
    const int code = shortcut & 0xFF;
    int key = 0;
    // Qt numbers letters and digits as these codes do, so they pass unchanged; function keys are
    // shifted, 114 giving F1 + 2, or F3.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        key = code;
    else if (code >= 112 && code <= 135)
        key = Qt::Key_F1 + (code - 112);
    else {
        switch (code) {
        case 9:
            key = Qt::Key_Tab;
            break;
        case 33:
            key = Qt::Key_PageUp;
            break;
        case 34:
            key = Qt::Key_PageDown;
            break;
        case 37:
            key = Qt::Key_Left;
            break;
        case 38:
            key = Qt::Key_Up;
            break;
        case 39:
            key = Qt::Key_Right;
            break;
        case 40:
            key = Qt::Key_Down;
            break;
        case 46:
            key = Qt::Key_Delete;
            break;
        default:
            // An unlisted key gives an empty sequence, whatever its modifiers.
            return {};
        }
    }
    int modifiers = 0;
    if (shortcut & kCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut & kAlt)
        modifiers |= Qt::AltModifier;
    if (shortcut & 8192)
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(key | modifiers);
}

std::optional<std::vector<SwitchedKey>> switchedKeys(ActiveWindow active) {
    if (active == ActiveWindow::None)
        return std::nullopt;
    const bool main = active == ActiveWindow::Main;
    const bool page = active == ActiveWindow::Information || active == ActiveWindow::Illustrations;
    // A 0 takes the key away from the item; with Bookmarks active, all of them are 0.
    return std::vector<SwitchedKey>{
        {"N4", main ? 34 : 0},     {"N5", main ? 33 : 0},  {"N14", main ? 16418 : 0},
        {"N15", main ? 16417 : 0}, {"N28", page ? 40 : 0}, {"N29", page ? 38 : 0},
        {"N30", page ? 37 : 0},    {"N31", page ? 39 : 0},
    };
}

int nextWindow(int active, const bool (&visible)[4]) {
    for (int step = 1; step < 4; ++step) {
        const int candidate = (active + step) % 4;
        if (visible[candidate])
            return candidate;
    }
    return active;
}

} // namespace ortavina
