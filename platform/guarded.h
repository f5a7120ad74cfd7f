#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace ortavina {

// Reports an error to the running application, whatever its kind.
void reportError(const std::exception& error);

// Wraps a handler so that an error it raises ends only that handler. Signal arguments the
// handler does not take (such as a private-signal tag) are dropped.
template <typename F, typename... Args> void callDroppingExtras(const F& f, Args&&... args) {
    if constexpr (std::is_invocable_v<const F&, Args...>)
        f(std::forward<Args>(args)...);
    else
        f();
}

template <typename F> auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) -> void {
        try {
            callDroppingExtras(f, std::forward<decltype(args)>(args)...);
        } catch (const std::exception& error) {
            reportError(error);
        }
    };
}

} // namespace ortavina
