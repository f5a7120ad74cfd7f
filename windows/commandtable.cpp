/*
 * Holds the popup menu as a table of entry names, captions and integer shortcuts, and turns such
 * integers into Qt key sequences. A shortcut packs a key code into its low byte and the modifiers
 * into higher bits, with 0 for no key. Some entries have their keys only while certain windows are
 * active, so a separate list gives their values for each active window. A last function picks the
 * next visible window in a cycle of four.
 */
#include "windows/commandtable.h"

namespace ortavina {

namespace {

constexpr int kCtrl = 16384;
constexpr int kAlt = 32768;

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<MenuEntry>& popupMenuEntries() {
    static const std::vector<MenuEntry> entries = {
        {"N2", QStringLiteral("Читать/Пауза"), 16464},
        {"N3", QStringLiteral("Стоп"), 16467},
        {"N7", QStringLiteral("Стоп с закладкой"), 16474},
        {},
        {"N17", QStringLiteral("Громкость увеличить"), 16456},
        {"N18", QStringLiteral("Громкость уменьшить"), 16460},
        {},
        {"N11", QStringLiteral("Вперед"), 16462},
        {"N12", QStringLiteral("Назад"), 16450},
        {},
        {"N4", QStringLiteral("Следующий фрагмент"), 34},
        {"N5", QStringLiteral("Предыдущий фрагмент"), 33},
        {},
        {"N14", QStringLiteral("Следующая глава"), 16418},
        {"N15", QStringLiteral("Предыдущая глава"), 16417},
        {},
        {"N8", QStringLiteral("Поставить закладку"), 16461},
        {"N19", QStringLiteral("Удалить закладку"), 16430},
        {"N20", QStringLiteral("Переименовать закладку"), 16466},
        {"N1", QStringLiteral("Разработчик"), 49220, false},
        {},
        {"N22", QStringLiteral("Инфо"), 114},
        {"N23", QStringLiteral("Закладки"), 115},
        {"N24", QStringLiteral("Иллюстрации"), 116},
        {"N25", QStringLiteral("Следующее окно"), 9},
        {},
        {"N27", QStringLiteral("Включить/Выключить Звуковое подтверждение"), 16496},
        // Never shown; its first letter is a Latin C.
        {"N28", QStringLiteral("Cледующая ссылка"), 40, false},
        {"N29", QStringLiteral("Предыдущая ссылка"), 38, false},
        {"N30", QStringLiteral("Пред"), 37, false},
        {"N31", QStringLiteral("След"), 39, false},
        {},
        {"N33", QStringLiteral("Справка"), 112},
        // Listening comforts, on keys no window of the program takes.
        {},
        {"N34", QStringLiteral("Медленнее"), 117},
        {"N35", QStringLiteral("Быстрее"), 118},
        {"N36", QStringLiteral("Обычная скорость"), 119},
        {"N37", QStringLiteral("Таймер сна"), 120},
        {"N38", QStringLiteral("Озвучивать названия"), kCtrl + 113},
    };
    return entries;
}

// Gives an empty sequence for 0 and for an unknown key code, even with modifier bits set. For
// 49220 the low byte is 68, 'D', and the rest is 16384 + 32768: Ctrl+Alt+D.
QKeySequence shortcutKey(int shortcut) {
    if (shortcut == 0)
        return {};
    const int code = shortcut & 0xFF;
    int key = 0;
    // Qt numbers capital letters and digits by their character codes. Small letters must not be
    // used: 112 is 'p' as a character but F1 here.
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

// Lists all eight entries whichever window is active, with 0, no key, for those it does not use.
// The other values repeat those in popupMenuEntries(), so change both together.
std::optional<std::vector<SwitchedKey>> switchedKeys(ActiveWindow active) {
    if (active == ActiveWindow::None)
        return std::nullopt;
    const bool main = active == ActiveWindow::Main;
    const bool page = active == ActiveWindow::Information || active == ActiveWindow::Illustrations;
    return std::vector<SwitchedKey>{
        {"N4", main ? 34 : 0},     {"N5", main ? 33 : 0},  {"N14", main ? 16418 : 0},
        {"N15", main ? 16417 : 0}, {"N28", page ? 40 : 0}, {"N29", page ? 38 : 0},
        {"N30", page ? 37 : 0},    {"N31", page ? 39 : 0},
    };
}

// `active` must be 0 to 3. With 2 active and only 0 and 2 visible, 3 is passed over and 0
// returned; with no other window visible, `active` itself comes back.
int nextWindow(int active, const bool (&visible)[4]) {
    for (int step = 1; step < 4; ++step) {
        const int candidate = (active + step) % 4;
        if (visible[candidate])
            return candidate;
    }
    return active;
}

} // namespace ortavina
