#pragma once

namespace ortavina {

// The program: an optional book folder as the one argument, then the main window's life.
int runApplication(int argc, char** argv);

} // namespace ortavina
