#pragma once

#include "platform/sessionbus.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <optional>

namespace ortavina {

// One reading of a media player's Player object.
struct PeerReading {
    bool ok = false; // false: no answer
    QString status;  // "Playing", "Paused" or "Stopped"
    QString file;    // local file of the current track, empty when none
    QString trackId;
    qint64 lengthUs = -1; // -1 while unknown
    qint64 positionUs = 0;
    double volume = -1;
};

// What a media player offers over its MPRIS interface, found by introspection and its Can…
// properties.
struct PeerOffer {
    bool control = false; // CanControl: it takes commands at all
    bool openUri = false; // it loads a file when asked
    bool loop = false;    // LoopStatus exists
    bool quit = false;    // CanQuit
    double minRate = 1.0; // MinimumRate and MaximumRate: the speeds it plays at
    double maxRate = 1.0;
};

// An MPRIS2 media player on the session bus, addressed by the unique connection name that owned
// its well-known name when it was found, so that a later owner never gets its commands.
class MprisPeer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";

    MprisPeer(SessionBus& bus, const QString& connection, int callMs);
    ~MprisPeer() override;

    static std::optional<PeerOffer> probe(SessionBus& bus, const QString& name, int callMs);

    bool alive() const { return alive_; }
    // The last call got no answer in time: the player may be busy rather than gone, and may still
    // carry the call out.
    bool late() const { return late_; }
    const QString& connection() const { return connection_; }

    PeerReading read();
    bool command(const QString& method, const QVariantList& args = {});
    bool setPosition(const QString& trackId, qint64 us);
    bool setVolume(double volume);
    bool setRate(double rate);
    bool setLoopNone();
    bool quit();

signals:
    // Something changed on the player: its state, track, rate or volume, or it left the bus.
    void changed();
    // The player jumped to us (its own report: a reading just after may still give the old place).
    void seeked(qint64 us);

private slots:
    void onPropertiesChanged(const QDBusMessage& message);
    void onSeeked(const QDBusMessage& message);
    void onNameOwnerChanged(const QDBusMessage& message);

private:
    bool setProperty(const QString& interface, const QString& name, const QVariant& value);

    SessionBus& bus_;
    QString connection_;
    int callMs_;
    bool alive_ = true;
    bool late_ = false;
};

} // namespace ortavina
