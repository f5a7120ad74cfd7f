/*
 * Talks to other programs through Qt's shared session bus connection. Questions about names and
 * their owners are ordinary method calls to the bus daemon, sent through the same call as
 * everything else, and a failed one comes back as an empty result. Signal subscriptions go
 * straight to the connection. The object holds no state of its own.
 */
#include "platform/sessionbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace ortavina {
namespace {

// The caller waits while the daemon answers, so this bounds each question about names, in
// milliseconds.
constexpr int kDaemonTimeoutMs = 300;

const QString kDaemon = QStringLiteral("org.freedesktop.DBus");
const QString kDaemonPath = QStringLiteral("/org/freedesktop/DBus");

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

} // namespace

bool QtSessionBus::connected() const {
    return bus().isConnected();
}

BusReply QtSessionBus::call(const QString& service, const QString& path, const QString& interface,
                            const QString& method, const QVariantList& args, int timeoutMs) {
    BusReply reply;
    // Without a connection the reply is not ok and its error stays empty, which tells this case
    // from a call that was sent and failed with an error name.
    if (!bus().isConnected())
        return reply;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    // QDBus::Block waits without running the event loop, so no other events of this thread are
    // handled in the middle of a call.
    const QDBusMessage answer = bus().call(message, QDBus::Block, timeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        reply.ok = true;
        reply.values = answer.arguments();
    } else {
        reply.error = answer.errorName();
    }
    return reply;
}

QStringList QtSessionBus::names() {
    const BusReply r =
        call(kDaemon, kDaemonPath, kDaemon, QStringLiteral("ListNames"), {}, kDaemonTimeoutMs);
    return r.ok && !r.values.isEmpty() ? r.values.front().toStringList() : QStringList();
}

QString QtSessionBus::owner(const QString& name) {
    const BusReply r = call(kDaemon, kDaemonPath, kDaemon, QStringLiteral("GetNameOwner"), {name},
                            kDaemonTimeoutMs);
    // Empty also when the daemon did not answer in time, not only when the name has no owner.
    return r.ok && !r.values.isEmpty() ? r.values.front().toString() : QString();
}

std::optional<qint64> QtSessionBus::ownerPid(const QString& name) {
    const BusReply r = call(kDaemon, kDaemonPath, kDaemon,
                            QStringLiteral("GetConnectionUnixProcessID"), {name}, kDaemonTimeoutMs);
    if (!r.ok || r.values.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 pid = r.values.front().toLongLong(&ok);
    // A value that is not a number, or a process id of 0, counts as unknown.
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

bool QtSessionBus::connectSignal(const QString& service, const QString& path,
                                 const QString& interface, const QString& name,
                                 const QStringList& argumentMatch, QObject* receiver,
                                 const char* slot) {
    // The empty string before the receiver is the signature, left open. disconnectSignal passes
    // the same set of values, and Qt removes a subscription only when they equal those it was made
    // with.
    return bus().connect(service, path, interface, name, argumentMatch, QString(), receiver, slot);
}

void QtSessionBus::disconnectSignal(const QString& service, const QString& path,
                                    const QString& interface, const QString& name,
                                    const QStringList& argumentMatch, QObject* receiver,
                                    const char* slot) {
    bus().disconnect(service, path, interface, name, argumentMatch, QString(), receiver, slot);
}

} // namespace ortavina
