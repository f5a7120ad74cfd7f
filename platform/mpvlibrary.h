#pragma once

#include <mpv/client.h>

#include <QString>

namespace ortavina {

// libmpv's functions as the built-in player uses them. The library and the two hundred others it
// brings (the decoders and everything they link) are loaded when the player is first made, not
// when the program starts: a program that never plays through it (an external player, the tests
// of everything else) never pays for them.
struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    decltype(&::mpv_set_property_string) set_property_string = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_get_property_string) get_property_string = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_unobserve_property) unobserve_property = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_node) command_node = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_free) free = nullptr;
};

// The library, loaded on the first call (from any thread; a second caller waits for the first)
// and kept for the life of the process. Null when it cannot be loaded, with the reason in *why.
const MpvLibrary* mpvLibrary(QString* why = nullptr);

} // namespace ortavina
