/*
 * Connects the tests to real players over one session bus and one program runner, function-local
 * statics built on first use and shared by the helpers here. connectPeer waits for the bus to
 * empty before it builds a TWinamp; handOver and peerReading then find the player through that
 * object's BusName.
 */
#include "external_peers.h"

#include "support.h"
#include "winamp/mprispeer.h"

#include <QUrl>

namespace ortavina::test {

QString mpvPeer() {
    return sourceDir() + QStringLiteral("/tests/peers/mpv-idle");
}

QString audaciousPeer() {
    return sourceDir() + QStringLiteral("/tests/peers/audacious-headless");
}

SessionBus& testBus() {
    static QtSessionBus bus;
    return bus;
}

Programs& testPrograms() {
    static SystemPrograms programs;
    return programs;
}

QStringList mediaPlayers() {
    return testBus().names().filter(QLatin1String(MprisPeer::kPrefix));
}

bool waitForNoPlayers(int ms) {
    return waitUntil([] { return mediaPlayers().isEmpty(); }, ms);
}

std::unique_ptr<TWinamp> connectPeer(const QString& program, TWinamp::Timing timing) {
    waitForNoPlayers();
    return std::make_unique<TWinamp>(program, testBus(), testPrograms(), timing);
}

void handOver(TWinamp& winamp, const QString& program, const QString& file) {
    // OpenUri takes a URI, so the local path becomes a file URL; another program is run again with
    // the plain path.
    if (program == mpvPeer()) {
        testBus().call(winamp.BusName(), QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("OpenUri"),
                       {QUrl::fromLocalFile(file).toString()}, 1000);
    } else {
        testPrograms().runBriefly(program, {file}, 3000);
    }
}

PeerReading peerReading(TWinamp& winamp) {
    // The owner is looked up afresh on every call.
    MprisPeer peer(testBus(), testBus().owner(winamp.BusName()), 1000);
    return peer.read();
}

} // namespace ortavina::test
