#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace ortavina {

class Dialogs;

// The application object: its notify() keeps every error that a handler raises from crossing
// Qt's event loop and hands it to OnException (the main window installs its handler there).
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Routes an error to OnException, or to the standard error display when none is set.
    void HandleException(const std::exception& error);
    // The standard error display: the message under the application title (applicationName;
    // a display name would be appended to every window caption on X11).
    void ShowException(const std::exception& error);

    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    std::function<void(const std::exception&)> OnException;

    static TApplication* instance();

private:
    Dialogs* dialogs_ = nullptr;
};

// The text of the standard error display: a message not ending in punctuation gets a full stop.
QString standardErrorText(const std::exception& error);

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
