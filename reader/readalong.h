#pragma once

#include "platform/positionclock.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace ortavina::reader {

// Whether a player's track (its xesam:url) is the fragment a text belongs to: the same path
// up to the last ".", compared as the bytes on disk. stem is the text's absolute path (held as
// platform/nativepath keeps it) without its extension.
bool urlIsFragment(const QString& url, const QString& stem);

// Follows a media player's MPRIS2 interface for one fragment: whether it is playing that
// fragment, and where. The position is read when the player reports a change (status, track,
// seek) and every few seconds while it plays, and estimated from the clock in between, so the
// player is never polled fast. Every call is asynchronous; the window never waits for it.
class ReadAlong : public QObject {
    Q_OBJECT
public:
    ReadAlong(const QDBusConnection& bus, const QString& playerName, const QString& stem,
              qint64 fallbackLengthUs, QObject* parent = nullptr);

    // The player has this fragment loaded (playing or paused).
    bool active() const { return sameTrack_ && (status_ == u"Playing" || status_ == u"Paused"); }
    bool playing() const { return sameTrack_ && status_ == u"Playing"; }
    qint64 positionUs() const; // estimated for now
    qint64 lengthUs() const { return lengthUs_ > 0 ? lengthUs_ : fallbackLengthUs_; }

    static constexpr int kResyncMs = 3000;
    // Soon after playback starts the player's clock settles (its sound output starting): the
    // place is read again then.
    static constexpr int kSettleMs = 1000;

signals:
    // Something was learnt: state, track, or a position that need not follow the clock.
    void changed();

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changedProperties,
                             const QStringList& invalidated);
    void onSeeked(qlonglong positionUs);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void readAll();
    void readPosition();
    void takeMetadata(const QVariant& metadata);
    void takePosition(qlonglong positionUs);
    void updateResync();

    QDBusConnection bus_;
    QString player_;
    QString stem_;
    qint64 fallbackLengthUs_;
    QString status_;
    bool sameTrack_ = false;
    qint64 lengthUs_ = -1;
    PositionClock clock_; // the position between readings
    QTimer resync_;
};

} // namespace ortavina::reader
