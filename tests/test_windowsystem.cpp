// Which Qt platform the program asks for before it starts: X11 wherever Qt would take Wayland.
#include "platform/windowsystem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace ortavina;

// Each row hands chosenPlatform a made-up environment through a lookup function, so the cases need
// no change to the variables of the test process itself.
TEST(WindowSystem, WaylandSessionsRunOnX11UnlessThePlatformIsChosen) {
    const struct {
        const char* name;
        // A variable left out is unset, while one mapped to "" is set but empty; the last row
        // expects an empty QT_QPA_PLATFORM to count as unset.
        std::map<std::string, QByteArray> environment;
        // Empty when no platform is to be asked for. QByteArray compares null and empty as equal,
        // so either result passes.
        QByteArray expected;
    } cases[] = {
        {"an X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, {}},
        {"no session type, no Wayland display", {{"DISPLAY", ":0"}}, {}},
        {"a Wayland session",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "xcb;wayland"},
        {"a Wayland display without a session type",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         "xcb;wayland"},
        {"a Wayland session type alone", {{"XDG_SESSION_TYPE", "wayland"}}, "xcb;wayland"},
        {"the user's choice of Wayland stands",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"}},
         {}},
        {"the tests' offscreen platform stands",
         {{"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "offscreen"}},
         {}},
        {"an empty choice is no choice",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", ""}},
         "xcb;wayland"},
    };
    for (const auto& c : cases) {
        const auto lookup = [&c](const char* name) {
            const auto it = c.environment.find(name);
            // An unset variable reads as a null QByteArray, as qgetenv gives it.
            return it == c.environment.end() ? QByteArray() : it->second;
        };
        EXPECT_EQ(chosenPlatform(lookup), c.expected) << c.name;
    }
}
