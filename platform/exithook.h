#pragma once

#include <functional>

namespace ortavina {

// Runs a function, once, when the process ends through exit() while the hook is armed: a library
// that ends the program from inside its own event processing (the window system's connection
// lost) still lets the program keep what its close would keep. It runs only on the thread that
// armed it, and never once the hook is gone: a program that ends the ordinary way disarms it
// first. One hook at a time.
class ExitHook {
public:
    explicit ExitHook(std::function<void()> atExit);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

    // The end the hook was armed for has come some other way: it no longer runs.
    void disarm();
};

} // namespace ortavina
