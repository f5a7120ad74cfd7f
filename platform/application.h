#pragma once

#include <QApplication>
#include <QString>

#include "platform/guarded.h"

#include <exception>
#include <functional>

namespace ortavina {

class Dialogs;

// The application object: its notify() keeps every error that a handler raises from crossing
// Qt's event loop and hands it to OnException (the composition installs the program's handler
// there).
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Routes an error to OnException, or to the standard error display when none is set.
    void HandleException(const std::exception& error);
    // The standard error display: the message under the application's Title.
    void ShowException(const std::exception& error);

    // The program's title, in its own language. (Its applicationName is the desktop's name for
    // it, the window class its menu entry is matched by; a display name would be appended to
    // every window caption on X11.)
    QString Title;

    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    std::function<void(const std::exception&)> OnException;

    static TApplication* instance();

private:
    Dialogs* dialogs_ = nullptr;
};

// The text of the standard error display: a message not ending in punctuation gets a full stop.
QString standardErrorText(const std::exception& error);

} // namespace ortavina
