/*
 * Reads the frame's widths around a window and recognises the X11 event that announces their
 * change. Both functions share one connection lookup and one cached atom. Without an X11
 * connection, the margins come from Qt and no event is reported as a change.
 */
#include "platform/frameextents.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace ortavina {
namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they need free rather than
// delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t extentsAtom(xcb_connection_t* c) {
    // One display per process: the atom is fixed for the program's life.
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        // The length leaves out the terminating zero: 19 - 1 = 18. A failed reply leaves the atom
        // unset, so the next call asks again.
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
        if (reply)
            atom = reply->atom;
    }
    return atom;
}

} // namespace

std::optional<QMargins> frameExtents(const QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!window->testAttribute(Qt::WA_WState_Created) || !handle)
        return std::nullopt;
    xcb_connection_t* c = connection();
    if (!c)
        return handle->frameMargins(); // other platforms know their frames at once
    // Unlike winId(), internalWinId() does not create a native window as a side effect.
    const WId id = window->internalWinId();
    if (!id)
        return std::nullopt;
    const xcb_atom_t atom = extentsAtom(c);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(id), atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // Four 32-bit values make 16 bytes. A property not yet set has another type and ends here too.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // Left, right, top, bottom in device pixels.
    const qreal ratio = handle->devicePixelRatio();
    auto scaled = [ratio](quint32 n) { return qRound(n / ratio); };
    // QMargins takes left, top, right, bottom, hence the order 0, 2, 1, 3. At ratio 2, the values
    // 2, 2, 60, 4 give left 1, top 30, right 1, bottom 2.
    return QMargins(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
}

bool isFrameExtentsChange(const QByteArray& eventType, const void* message, quintptr window) {
    if (eventType != "xcb_generic_event_t" || !window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; masking it off leaves the event's type,
    // which must be checked before the cast below.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* c = connection();
    return c && change->window == window && change->atom == extentsAtom(c);
}

} // namespace ortavina
