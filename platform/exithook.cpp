#include "platform/exithook.h"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace ortavina {
namespace {

// The armed hook's function; exit handlers cannot be taken back, so the one registered below
// stays and looks here.
std::function<void()>* armed = nullptr;
std::thread::id armedOn;
std::mutex lock;

extern "C" void runArmedHook() {
    std::function<void()>* run = nullptr;
    {
        const std::lock_guard<std::mutex> held(lock);
        if (!armed || std::this_thread::get_id() != armedOn)
            return;
        run = armed;
        armed = nullptr; // once
    }
    (*run)();
    delete run;
}

} // namespace

ExitHook::ExitHook(std::function<void()> atExit) {
    static const bool registered = std::atexit(&runArmedHook) == 0;
    if (!registered)
        return;
    const std::lock_guard<std::mutex> held(lock);
    delete armed;
    armed = new std::function<void()>(std::move(atExit));
    armedOn = std::this_thread::get_id();
}

ExitHook::~ExitHook() {
    disarm();
}

void ExitHook::disarm() {
    const std::lock_guard<std::mutex> held(lock);
    delete armed;
    armed = nullptr;
}

} // namespace ortavina
