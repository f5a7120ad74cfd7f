// Real media players on the session bus for the external back-end's tests.
#pragma once

#include "platform/programs.h"
#include "platform/sessionbus.h"
#include "winamp/externalplayer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

namespace ortavina::test {

struct PeerKind {
    const char* name;
    QString (*program)();
};

inline void PrintTo(const PeerKind& kind, std::ostream* out) {
    *out << kind.name;
}

QString mpvPeer();       // mpv with its MPRIS plug-in, idle
QString audaciousPeer(); // Audacious, headless

SessionBus& testBus();
Programs& testPrograms();

// The media players on the bus.
QStringList mediaPlayers();
// A player told to quit leaves the bus a little later; the next test must not find it.
bool waitForNoPlayers(int ms = 8000);

std::unique_ptr<TWinamp> connectPeer(const QString& program, TWinamp::Timing timing = {});

// Hands a file to the player the way a user would, behind the controller's back.
void handOver(TWinamp& winamp, const QString& program, const QString& file);

// The player's own reading.
PeerReading peerReading(TWinamp& winamp);

} // namespace ortavina::test
