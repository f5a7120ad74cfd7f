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

// org.mpris.MediaPlayer2.<program> or, for a second instance, org.mpris.MediaPlayer2.<program>.<x>
bool namedAfter(const QString& busName, const QString& fileName) {
    if (fileName.isEmpty() || !busName.startsWith(QLatin1String(MprisPeer::kPrefix)))
        return false;
    const QString rest = busName.mid(qsizetype(qstrlen(MprisPeer::kPrefix)));
    return rest == fileName || rest.startsWith(fileName + QLatin1Char('.'));
}

} // namespace

TWinamp::TWinamp(const QString& winampPath, SessionBus& bus, Programs& programs, Timing timing)
    : timing_(timing), bus_(bus), programs_(programs) {
    connectTo(winampPath);
}

TWinamp::~TWinamp() {
    if (winampState_ == 0 && peer_ && peer_->alive() && offer_.quit)
        peer_->quit();
}

void TWinamp::connectTo(const QString& path) {
    if (!bus_.connected())
        return;
    const QString fileName = QFileInfo(path).fileName();
    const auto pid = programs_.startDetached(path, {});
    std::optional<QString> found;
    if (!pid) {
        // Nothing started: only a player that is already running can still be used.
        found = findPeer(fileName, std::nullopt);
    } else {
        program_ = QFileInfo(path).absoluteFilePath();
        for (int attempt = 0; attempt < timing_.attempts && !found; ++attempt) {
            found = findPeer(fileName, pid);
            if (!found)
                QThread::msleep(static_cast<unsigned long>(timing_.pauseMs));
        }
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
    QObject::connect(peer_.get(), &MprisPeer::changed, peer_.get(), [this] { dirty_ = true; });
    loadWay_ = offer_.openUri ? LoadWay::OpenUri : LoadWay::CommandLine;
    busName_ = *found;
    winampState_ = 0;
}

std::optional<QString> TWinamp::findPeer(const QString& fileName, std::optional<qint64> pid) {
    QStringList candidates;
    QStringList byName;
    for (const QString& name : bus_.names()) {
        if (!name.startsWith(QLatin1String(MprisPeer::kPrefix)))
            continue;
        if (pid) {
            const auto owner = bus_.ownerPid(name);
            if (owner && startedBy(programs_, *owner, *pid)) {
                candidates.append(name);
                continue;
            }
        }
        if (namedAfter(name, fileName))
            byName.append(name);
    }
    candidates += byName;
    for (const QString& name : candidates) {
        const auto offer = MprisPeer::probe(bus_, name, timing_.callMs);
        // A player that cannot be told what to play is of no use: without OpenUri the file goes
        // through the program's own command line, which needs a program that could be started.
        if (offer && offer->control && (offer->openUri || !program_.isEmpty())) {
            offer_ = *offer;
            return name;
        }
    }
    return std::nullopt;
}

} // namespace ortavina
