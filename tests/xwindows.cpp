// What the trials under a real X server read of a program's windows, in one short-lived process
// and one round of requests per look: the trials poll it ten times a second, where a pipeline of
// xprop, xwininfo and grep per window cost more processor than the program being tested.
//
//   xwindows list PID             the program's mapped client windows, one id a line
//   xwindows snapshot PID CAPTION "ID LEFT,TOP,WIDTH,HEIGHT" per mapped window (outer bounds,
//                                 frame included), then "main ID" for the one titled CAPTION;
//                                 fails while a window is not framed or none is titled so
//   xwindows outer ID             the window's outer bounds; fails while it is not framed
//   xwindows titled PID TITLE     the first mapped window titled TITLE; fails when none is
//
// Ids are written as xprop writes them (0x1a00007), in the window manager's client-list order.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

struct Atoms {
    xcb_atom_t clientList, pid, frameExtents, name, utf8;
};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                              xcb_atom_t type, uint32_t longs) {
    return xcb_get_property(c, 0, w, property, type, 0, longs);
}

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<std::string> text(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

struct Window {
    xcb_window_t id = 0;
    uint32_t pid = 0;
    bool viewable = false;
    std::optional<std::string> title;
    std::vector<uint32_t> extents; // left, right, top, bottom
    int x = 0, y = 0, width = 0, height = 0;
    bool placed = false;
};

struct Display {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    Atoms atoms{};
};

// Every client window's pid, map state, title and extents, all asked for before any is read.
std::vector<Window> clients(const Display& d) {
    std::vector<Window> out;
    for (uint32_t id : cardinals(d.c, ask(d.c, d.root, d.atoms.clientList, XCB_ATOM_WINDOW, 4096)))
        out.emplace_back().id = id;
    struct Cookies {
        xcb_get_property_cookie_t pid, title, extents;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies;
    for (const Window& w : out)
        cookies.push_back({ask(d.c, w.id, d.atoms.pid, XCB_ATOM_CARDINAL, 1),
                           ask(d.c, w.id, d.atoms.name, d.atoms.utf8, 4096),
                           ask(d.c, w.id, d.atoms.frameExtents, XCB_ATOM_CARDINAL, 4),
                           xcb_get_window_attributes(d.c, w.id)});
    for (size_t i = 0; i < out.size(); ++i) {
        Window& w = out[i];
        if (const auto pid = cardinals(d.c, cookies[i].pid); !pid.empty())
            w.pid = pid.front();
        w.title = text(d.c, cookies[i].title);
        w.extents = cardinals(d.c, cookies[i].extents);
        auto attributes =
            owned(xcb_get_window_attributes_reply(d.c, cookies[i].attributes, nullptr));
        w.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    return out;
}

std::vector<Window> programWindows(const Display& d, uint32_t pid) {
    std::vector<Window> out;
    for (Window& w : clients(d))
        if (w.viewable && w.pid == pid)
            out.push_back(std::move(w));
    return out;
}

// Where the window is on the root, as xwininfo reads it (its border included).
bool place(const Display& d, Window& w) {
    auto geometry = owned(xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, w.id), nullptr));
    if (!geometry)
        return false;
    const auto border = static_cast<int16_t>(-geometry->border_width);
    auto at = owned(xcb_translate_coordinates_reply(
        d.c, xcb_translate_coordinates(d.c, w.id, d.root, border, border), nullptr));
    if (!at)
        return false;
    w.x = at->dst_x;
    w.y = at->dst_y;
    w.width = geometry->width;
    w.height = geometry->height;
    w.placed = true;
    return true;
}

// "left,top,width,height" of the frame around the window; nothing while it has no frame.
std::optional<std::string> outer(const Window& w) {
    if (!w.placed || w.extents.size() != 4)
        return std::nullopt;
    const int l = static_cast<int>(w.extents[0]), r = static_cast<int>(w.extents[1]);
    const int t = static_cast<int>(w.extents[2]), b = static_cast<int>(w.extents[3]);
    return std::to_string(w.x - l) + "," + std::to_string(w.y - t) + "," +
           std::to_string(w.width + l + r) + "," + std::to_string(w.height + t + b);
}

void printId(xcb_window_t id, const char* prefix = "", const char* suffix = "\n") {
    std::printf("%s0x%x%s", prefix, id, suffix);
}

uint32_t number(const char* text) {
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

int usage() {
    std::fputs("usage: xwindows list PID | snapshot PID CAPTION | outer ID | titled PID TITLE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    Display d;
    int screen = 0;
    d.c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(d.c)) {
        std::fputs("xwindows: cannot open the display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.c));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    d.root = it.data->root;
    d.atoms = {intern(d.c, "_NET_CLIENT_LIST"), intern(d.c, "_NET_WM_PID"),
               intern(d.c, "_NET_FRAME_EXTENTS"), intern(d.c, "_NET_WM_NAME"),
               intern(d.c, "UTF8_STRING")};
    int status = 0;
    if (command == "list") {
        for (const Window& w : programWindows(d, number(argv[2])))
            printId(w.id);
    } else if (command == "snapshot" && argc == 4) {
        const std::string caption = argv[3];
        std::optional<xcb_window_t> main;
        for (Window& w : programWindows(d, number(argv[2]))) {
            place(d, w);
            const auto bounds = outer(w);
            if (!bounds) {
                status = 1;
                break;
            }
            printId(w.id, "", " ");
            std::printf("%s\n", bounds->c_str());
            if (w.title == caption)
                main = w.id;
        }
        if (status == 0 && main)
            printId(*main, "main ");
        else
            status = 1;
    } else if (command == "outer") {
        Window w;
        w.id = number(argv[2]);
        w.extents = cardinals(d.c, ask(d.c, w.id, d.atoms.frameExtents, XCB_ATOM_CARDINAL, 4));
        const auto bounds = place(d, w) ? outer(w) : std::nullopt;
        if (bounds)
            std::printf("%s\n", bounds->c_str());
        else
            status = 1;
    } else if (command == "titled" && argc == 4) {
        status = 1;
        for (const Window& w : programWindows(d, number(argv[2])))
            if (w.title == std::string(argv[3])) {
                printId(w.id);
                status = 0;
                break;
            }
    } else {
        status = usage();
    }
    xcb_disconnect(d.c);
    return status;
}
