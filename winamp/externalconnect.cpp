// Finding the external player on the session bus, and letting it go.
#include "winamp/externalplayer.h"

#include <QFileInfo>
#include <QThread>

namespace ortavina {
namespace {

// A bus name's owner counts as the launched program when it is that process or started by it
// (a wrapper that forks).
bool startedBy(Programs& programs, qint64 pid, qint64 launched) {
    for (int depth = 0; depth < 16 && pid > 1; ++depth) {
        if (pid == launched)
            return true;
        const auto parent = programs.parentOf(pid);
        if (!parent)
            return false;
        pid = *parent;
    }
    return false;
}

} // namespace

QStringList launchArguments(const QString& programPath) {
    // mpv started without a file ends at once: told to, it waits for files instead. Known by its
    // file name, or by that of the file a link leads to; nothing else is given anything.
    const QFileInfo info(programPath);
    const QString mpv = QStringLiteral("mpv");
    if (info.fileName() == mpv || QFileInfo(info.canonicalFilePath()).fileName() == mpv)
        return {QStringLiteral("--idle=yes")};
    return {};
}

TWinamp::TWinamp(const QString& winampPath, SessionBus& bus, Programs& programs, Timing timing)
    : timing_(timing), bus_(bus), programs_(programs) {
    due_.setSingleShot(true);
    QObject::connect(&due_, &QTimer::timeout, &due_, [this] { announced(); });
    connectTo(winampPath);
}

TWinamp::~TWinamp() {
    // Only the player this program started is closed; it is ended when it does not close itself.
    const bool closed = usable() && offer_.quit && peer_->quit();
    if (!closed && launched_)
        programs_.end(*launched_);
}

void TWinamp::connectTo(const QString& path) {
    if (!bus_.connected())
        return;
    // Nothing started, nothing to drive: a player already running is the listener's own.
    launched_ = programs_.startDetached(path, launchArguments(path));
    if (!launched_)
        return;
    program_ = QFileInfo(path).absoluteFilePath();
    std::optional<QString> found;
    for (int attempt = 0; attempt < timing_.attempts && !found; ++attempt) {
        // A program that has ended puts nothing more on the bus: one last look, and no wait.
        const bool ended = !programs_.running(*launched_);
        found = findPeer(*launched_);
        if (ended)
            break;
        if (!found)
            QThread::msleep(static_cast<unsigned long>(timing_.pauseMs));
    }
    if (!found)
        return;
    const QString connection = bus_.owner(*found);
    if (connection.isEmpty())
        return;
    peer_ = std::make_unique<MprisPeer>(bus_, connection, timing_.callMs);
    if (!peer_->alive()) {
        peer_.reset();
        return;
    }
    // Announcements only say that something moved; the next question reads it afresh.
    QObject::connect(peer_.get(), &MprisPeer::changed, peer_.get(), [this] { announced(); });
    QObject::connect(peer_.get(), &MprisPeer::seeked, peer_.get(),
                     [this](qint64 us) { jumped(us); });
    loadWay_ = offer_.openUri ? LoadWay::OpenUri : LoadWay::CommandLine;
    busName_ = *found;
    winampState_ = 0;
}

// A player's bus name whose connection belongs to the launched process (its bus connection's
// process id), or to a process it started.
std::optional<QString> TWinamp::findPeer(qint64 pid) {
    for (const QString& name : bus_.names()) {
        if (!name.startsWith(QLatin1String(MprisPeer::kPrefix)))
            continue;
        const auto owner = bus_.ownerPid(name);
        if (!owner || !startedBy(programs_, *owner, pid))
            continue;
        const auto offer = MprisPeer::probe(bus_, name, timing_.callMs);
        // A player that cannot be commanded is of no use.
        if (offer && offer->control) {
            offer_ = *offer;
            return name;
        }
    }
    return std::nullopt;
}

} // namespace ortavina
