/*
 * Errors thrown while Qt delivers an event are caught in notify and passed to HandleException.
 * That calls OnException if it is set, and otherwise shows the text in a dialog or writes it to
 * the log. reportError brings errors caught elsewhere onto the same route.
 */
#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/errors.h"

#include <QDebug>

namespace ortavina {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TApplication* TApplication::instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
    } catch (...) {
        HandleException(AppError(QStringLiteral("Unknown error")));
    }
    return false;
}

void TApplication::HandleException(const std::exception& error) {
    try {
        if (OnException)
            OnException(error);
        else
            ShowException(error);
    } catch (const std::exception& nested) {
        // Logged and not rethrown: notify calls this from its own catch blocks, so a throw here
        // would pass into Qt's event loop.
        qWarning("error while reporting an error: %s", nested.what());
    }
}

QString standardErrorText(const std::exception& error) {
    QString message = messageOf(error);
    // Compares character codes: "Disk full" ends above '.' and gains a stop, while a final '.' or
    // '!' is left alone.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        message += QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error) {
    const QString message = standardErrorText(error);
    if (dialogs_)
        dialogs_->showError(activeWindow(), Title, message);
    else
        qWarning().noquote() << message;
}

void reportError(const std::exception& error) {
    if (auto* app = TApplication::instance())
        app->HandleException(error);
    else
        qWarning("%s", error.what());
}

} // namespace ortavina
