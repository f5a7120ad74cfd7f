/*
 * Publishes the reader window on the session bus and passes calls on to it. The constructor
 * registers the object and then the name; withdraw() takes both back, from the destructor or
 * earlier. Queries are answered from the window's state at the time of the call.
 */
#include "reader/service.h"

#include "platform/readerprotocol.h"
#include "reader/window.h"

#include <QDBusConnectionInterface>
#include <QTimer>

namespace ortavina::reader {

ReaderService::ReaderService(const QDBusConnection& bus, TVelmaDoc* window)
    : QObject(window), bus_(bus), window_(window) {
    if (!bus_.isConnected() || !bus_.interface())
        return;
    // The object comes before the name, so whoever finds the name finds the object behind it.
    if (!bus_.registerObject(QLatin1String(kObjectPath), this,
                             QDBusConnection::ExportScriptableSlots))
        return;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(QLatin1String(kBusName),
                                          QDBusConnectionInterface::QueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    // Also valid when the name is only queued for, so withdraw() leaves the queue too.
    published_ = reply.isValid();
}

ReaderService::~ReaderService() {
    withdraw();
}

void ReaderService::withdraw() {
    // Makes a second call harmless: the destructor calls this again after the last window has
    // closed.
    if (!published_)
        return;
    published_ = false;
    bus_.unregisterObject(QLatin1String(kObjectPath));
    bus_.unregisterService(QLatin1String(kBusName));
}

int ReaderService::SendMessage(uint message, int wParam, int lParam) {
    if (message == kCloseMessage && wParam == kCloseParam && lParam == kCloseParam)
        // Answered first, closed right after: the caller is not kept waiting on the close.
        QTimer::singleShot(0, window_, &QWidget::close);
    return 0;
}

QVariantList ReaderService::MarkedPassage() const {
    const Passage p = window_->marked();
    return {static_cast<int>(p.start), static_cast<int>(p.end), window_->following()};
}

QVariantList ReaderService::VisibleRange() const {
    const Passage p = window_->visibleRange();
    return {static_cast<int>(p.start), static_cast<int>(p.end)};
}

} // namespace ortavina::reader
