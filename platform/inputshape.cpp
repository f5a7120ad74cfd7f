#include "platform/inputshape.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace ortavina {

void takeNoInput(const QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    // The window system's window as it is now: Qt may have made the window anew when it was
    // shown, and the widget's own id can still name the old one.
    const QWindow* handle = window->windowHandle();
    const auto id = static_cast<xcb_window_t>(handle ? handle->winId() : 0);
    if (!c || !id)
        return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    // No rectangles: an empty input region.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0,
                         0, 0, nullptr);
    xcb_flush(c);
}

} // namespace ortavina
