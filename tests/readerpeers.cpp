/*
 * Watches the reader from outside, through /proc for its processes and through the session bus for
 * its name, and can stand in for it by claiming that same name. A process and the name are
 * separate facts: readerProcesses finds readers whether or not they own the name, while
 * readerOwnerPid asks the bus who does.
 */
#include "readerpeers.h"

#include "platform/readerprotocol.h"
#include "support.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ortavina::test {

QString readerProgram() {
    // Canonical, to equal the resolved target of /proc/<pid>/exe that readerProcesses compares it
    // with.
    return QFileInfo(besideThisTest(QStringLiteral("ortavina-reader"))).canonicalFilePath();
}

QList<qint64> readerProcesses() {
    QList<qint64> pids;
    const QString program = readerProgram();
    // Only this test's readers: those on its own session bus (tests run side by side).
    const QByteArray bus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Entries such as self are no numbers and are skipped; an unreadable exe link gives an
        // empty target.
        if (!number ||
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // Whole entries are compared, so an address that merely begins like this one does not
        // match.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(bus))
            pids << pid;
    }
    return pids;
}

qint64 readerOwnerPid() {
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QLatin1String(reader::kBusName));
    // With no owner the reply is an error, which becomes 0.
    return pid.isValid() ? pid.value() : 0;
}

bool readerNameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QLatin1String(reader::kBusName));
}

bool waitForReaderName(bool owned, int ms) {
    return waitUntil([owned] { return readerNameOwned() == owned; }, ms);
}

namespace {

QStringList nulSeparated(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // The closing NUL leaves an empty last part. Empty arguments are dropped too: a, an empty one
    // and b come back as two entries.
    for (const QByteArray& part : f.readAll().split('\0'))
        if (!part.isEmpty())
            out << QString::fromUtf8(part);
    return out;
}

} // namespace

QStringList commandLineOf(qint64 pid) {
    return nulSeparated(QStringLiteral("/proc/%1/cmdline").arg(pid));
}

QStringList environmentOf(qint64 pid) {
    return nulSeparated(QStringLiteral("/proc/%1/environ").arg(pid));
}

QString workingDirectoryOf(qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
}

void closeReaderWindow() {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(reader::kBusName), QLatin1String(reader::kObjectPath),
        QLatin1String(reader::kInterface), QLatin1String(reader::kSendMessage));
    m.setArguments(
        {QVariant::fromValue(reader::kCloseMessage), reader::kCloseParam, reader::kCloseParam});
    // The reply is dropped; waitForReaderName(false, ms) tells whether the name has gone.
    QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
}

StandInReader::StandInReader()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("stand-in-reader"))) {
    // The object goes up before the name, so whoever sees the name can already call SendMessage.
    // The destructor withdraws them in reverse.
    bus_.registerObject(QLatin1String(reader::kObjectPath), this,
                        QDBusConnection::ExportScriptableSlots);
    published = bus_.registerService(QLatin1String(reader::kBusName));
}

StandInReader::~StandInReader() {
    bus_.unregisterService(QLatin1String(reader::kBusName));
    bus_.unregisterObject(QLatin1String(reader::kObjectPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-reader"));
}

int StandInReader::SendMessage(uint message, int wParam, int lParam) {
    messages.append({static_cast<int>(message), wParam, lParam});
    return 0;
}

} // namespace ortavina::test
