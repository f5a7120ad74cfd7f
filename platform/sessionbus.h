#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QObject;

namespace ortavina {

struct BusReply {
    bool ok = false;
    QList<QVariant> values;
    QString error; // the bus error name when the call failed
};

// The desktop's session bus, as far as the program talks to other programs over it. Every call is
// synchronous and bounded; signals reach their receiver on its own (the user-interface) thread.
class SessionBus {
public:
    virtual ~SessionBus() = default;
    virtual bool connected() const = 0;
    // Every name on the bus that has an owner.
    virtual QStringList names() = 0;
    // The unique connection name that owns name, empty when nobody does.
    virtual QString owner(const QString& name) = 0;
    virtual std::optional<qint64> ownerPid(const QString& name) = 0;
    virtual BusReply call(const QString& service, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& args, int timeoutMs) = 0;
    // slot takes one const QDBusMessage& argument. argumentMatch narrows the match to signals
    // whose first string arguments are these (arg0, arg1...), so the bus delivers nothing else.
    virtual bool connectSignal(const QString& service, const QString& path,
                               const QString& interface, const QString& name,
                               const QStringList& argumentMatch, QObject* receiver,
                               const char* slot) = 0;
    virtual void disconnectSignal(const QString& service, const QString& path,
                                  const QString& interface, const QString& name,
                                  const QStringList& argumentMatch, QObject* receiver,
                                  const char* slot) = 0;
};

class QtSessionBus final : public SessionBus {
public:
    bool connected() const override;
    QStringList names() override;
    QString owner(const QString& name) override;
    std::optional<qint64> ownerPid(const QString& name) override;
    BusReply call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& args, int timeoutMs) override;
    bool connectSignal(const QString& service, const QString& path, const QString& interface,
                       const QString& name, const QStringList& argumentMatch, QObject* receiver,
                       const char* slot) override;
    void disconnectSignal(const QString& service, const QString& path, const QString& interface,
                          const QString& name, const QStringList& argumentMatch, QObject* receiver,
                          const char* slot) override;
};

} // namespace ortavina
