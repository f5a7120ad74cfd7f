/*
 * Hangs window-manager hints on a widget at each show, through event filters that live as long as
 * the widget does. Each public function at the end creates one filter object; its eventFilter
 * waits for QEvent::Show and then writes X11 properties on the widget's native window. One filter
 * sets the transient parent and the skip states, the other copies a window group from a foreign
 * window. Both property writers read the present value, change their part and write the whole
 * back, so what was set before survives.
 */
#include "platform/ownedwindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ortavina {
namespace {

// xcb hands out replies allocated with malloc, so the unique_ptrs here must release them with
// free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// A round trip to the server. The 0 (only_if_exists) makes the server create a name it does not
// know yet, so NONE comes back only when the request itself fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Adds the skip states to the window's _NET_WM_STATE while it is withdrawn: the window manager
// reads them when it maps the window, and Qt merges its own states into what is there.
void skipTaskbar(const QWidget* window) {
    // Null on any platform but X11, which leaves c null and ends the function below.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    // internalWinId gives 0 for a widget without a native window, where winId would create one.
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!c || !id)
        return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    // A property that is not set has another type, and the list then starts empty.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 12 bytes are 3 atoms.
        states.assign(v, v + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t skip = atom(c, name);
        // The window can be shown many times; a state already listed is not added twice.
        if (std::find(states.begin(), states.end(), skip) == states.end())
            states.push_back(skip);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(c);
}

class Belonging : public QObject {
public:
    // The window is the QObject parent, so it deletes this filter and must not be null.
    Belonging(QWidget* window, std::function<QWindow*()> owner)
        : QObject(window), owner_(std::move(owner)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Sent before the window is mapped: what is set now is what the window manager reads.
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            if (QWindow* handle = window->windowHandle()) {
                // Asked at each show, so an owner created or replaced later is picked up; a window
                // is never made its own parent.
                if (QWindow* owner = owner_ ? owner_() : nullptr; owner && owner != handle)
                    handle->setTransientParent(owner);
            }
            skipTaskbar(window);
        }
        return false;
    }

private:
    std::function<QWindow*()> owner_;
};

// ICCCM WM_HINTS: nine 32-bit fields, the flags first and the window group last.
constexpr uint32_t kWindowGroupHint = 1U << 6;
constexpr int kHintFields = 9;

// The result has nine fields even when the property is missing or short, so callers may index 0
// and 8 unchecked.
std::vector<uint32_t> wmHints(xcb_connection_t* c, xcb_window_t id) {
    std::vector<uint32_t> hints(kHintFields, 0);
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields),
        nullptr));
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // A 20-byte property gives n = 5; fields 5 to 8 stay 0.
        const int n = std::min(kHintFields, xcb_get_property_value_length(reply.get()) / 4);
        std::copy(v, v + n, hints.begin());
    }
    return hints;
}

void joinGroup(const QWidget* window, xcb_window_t owner) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!c || !id || !owner)
        return;
    // The owner's group, or the owner itself when it names none (or is gone).
    const std::vector<uint32_t> theirs = wmHints(c, owner);
    // With flags 0x43 and field 8 = 0x1400001 the group is 0x1400001; with flags 0x03 bit 6 is
    // clear and the owner's own id is used.
    const uint32_t group =
        (theirs[0] & kWindowGroupHint) && theirs[8] != 0 ? theirs[8] : uint32_t{owner};
    // Read first because the write replaces all nine fields: the other hints must be carried over.
    std::vector<uint32_t> ours = wmHints(c, id);
    ours[0] |= kWindowGroupHint;
    ours[8] = group;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        kHintFields, ours.data());
    xcb_flush(c);
}

class Grouping : public QObject {
public:
    Grouping(QWidget* window, unsigned long owner) : QObject(window), owner_(owner) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the window is mapped, as with the skip states above.
        if (event->type() == QEvent::Show)
            joinGroup(static_cast<QWidget*>(watched), static_cast<xcb_window_t>(owner_));
        // False lets the widget handle its show event as usual.
        return false;
    }

private:
    unsigned long owner_;
};

} // namespace

// Off xcb no filter is created at all, since an X11 window id means nothing there.
void joinGroupOf(QWidget* window, unsigned long owner) {
    if (owner != 0 && QGuiApplication::platformName() == QLatin1String("xcb"))
        new Grouping(window, owner);
}

// No platform check: the transient parent goes through Qt, and skipTaskbar returns by itself
// without X11.
void belongTo(QWidget* window, std::function<QWindow*()> owner) {
    new Belonging(window, std::move(owner));
}

} // namespace ortavina
