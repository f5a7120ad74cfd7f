#pragma once

namespace ortavina {

// Marks a step of the way from launch to the first sound on the "ortavina.startup" logging
// category (off unless enabled, e.g. QT_LOGGING_RULES="ortavina.startup.debug=true"), stamped
// with the monotonic clock so that whoever launched the program can tell where the time went.
// Each later load marks its steps too: the first of each name is the start-up's.
void startupStep(const char* step);

} // namespace ortavina
