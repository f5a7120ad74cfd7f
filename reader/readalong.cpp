/*
 * Keeps a local picture of a media player's state from D-Bus signals and asynchronous property
 * reads. A change of status, track or rate leads to readAll(), which refreshes everything; seeks
 * and the timer bring in a position alone. Both ways end in takePosition(), which sets the clock,
 * starts or stops the timer and emits changed(). Listeners then ask positionUs(), which estimates
 * from the clock without a call to the player.
 */
#include "reader/readalong.h"

#include "platform/busvalue.h"
#include "platform/nativepath.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ortavina::reader {
namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Shorter than kResyncMs, so a timed read has been answered or has failed before the next one is
// due.
constexpr int kCallMs = 2000;

// The path part up to the last "." of its file name; the whole path when the name has none.
QString withoutExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: in "/a.b/c" the dot is at 2 and the slash at 4, so
    // the path comes back whole.
    return dot > slash ? path.left(dot) : path;
}

// Empty when the folder cannot be resolved. realpath allocates the result itself, so it is copied
// and then freed here.
QByteArray realFolder(const QByteArray& folder) {
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return {};
    QByteArray out(real);
    ::free(real);
    return out;
}

} // namespace

bool urlIsFragment(const QString& url, const QString& stem) {
    const QUrl parsed(url);
    if (!parsed.isValid() || !parsed.isLocalFile() || stem.isEmpty())
        return false;
    // The bytes on disk, also where they are not UTF-8 (percent-encoded Windows-1251 names).
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(parsed.path(QUrl::FullyEncoded).toLatin1());
    const QByteArray track = toNative(withoutExtension(fromNative(bytes)));
    const QByteArray text = toNative(stem);
    if (track == text)
        return true;
    // The same folder reached another way (a link, "..", a doubled slash).
    const qsizetype trackSlash = track.lastIndexOf('/');
    const qsizetype textSlash = text.lastIndexOf('/');
    // The file names must agree byte for byte; only the folders are resolved, so a link to the
    // file under another name does not match.
    if (trackSlash < 0 || textSlash < 0 || track.sliced(trackSlash) != text.sliced(textSlash))
        return false;
    const QByteArray trackDir = realFolder(track.first(trackSlash + 1));
    // Without the check for empty, two folders that both fail to resolve would count as the same
    // one.
    return !trackDir.isEmpty() && trackDir == realFolder(text.first(textSlash + 1));
}

ReadAlong::ReadAlong(const QDBusConnection& bus, const QString& playerName, const QString& stem,
                     qint64 fallbackLengthUs, QObject* parent)
    : QObject(parent), bus_(bus), player_(playerName), stem_(stem),
      fallbackLengthUs_(fallbackLengthUs) {
    resync_.setInterval(kResyncMs);
    connect(&resync_, &QTimer::timeout, this, &ReadAlong::readPosition);
    // With no player or bus the object stays idle: status_ remains empty, so active() is false and
    // the timer is not started.
    if (player_.isEmpty() || !bus_.isConnected())
        return;
    bus_.connect(player_, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    bus_.connect(player_, kPath, kPlayer, QStringLiteral("Seeked"), this,
                 SLOT(onSeeked(qlonglong)));
    auto* watcher =
        new QDBusServiceWatcher(player_, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &ReadAlong::onOwnerChanged);
    // Asked for after the subscriptions, so that a change during the first read is still reported.
    readAll();
}

qint64 ReadAlong::positionUs() const {
    qint64 position = clock_.Now(playing());
    // Between readings the estimate can run past the end: at a length of 60000000 an estimate of
    // 61000000 gives 60000000. An unknown length sets no upper limit.
    if (lengthUs() > 0)
        position = std::min(position, lengthUs());
    return std::max<qint64>(position, 0);
}

void ReadAlong::readAll() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(player_, kPath, kProperties, QStringLiteral("GetAll"));
    call.setArguments({kPlayer});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        // On an error or a timeout the last known state stands.
        if (reply.isError())
            return;
        const QVariantMap all = reply.value();
        // Taken before status_ and sameTrack_ are overwritten, as playing() depends on both. The
        // extra read below is then made only when playback of this fragment begins, not on each
        // refresh.
        const bool wasPlaying = playing();
        status_ = busValue(all.value(QStringLiteral("PlaybackStatus"))).toString();
        bool ok = false;
        const double rate = busValue(all.value(QStringLiteral("Rate"))).toDouble(&ok);
        // A rate that is missing, not a number or outside 0..100 counts as normal speed.
        clock_.SetRate(ok && rate > 0 && rate < 100 ? rate : 1.0, false);
        takeMetadata(all.value(QStringLiteral("Metadata")));
        // Last, because it emits changed() and sets the timer by playing(): status, rate and track
        // must be the new ones by then.
        takePosition(busValue(all.value(QStringLiteral("Position"))).toLongLong());
        if (playing() && !wasPlaying)
            QTimer::singleShot(kSettleMs, this, &ReadAlong::readPosition);
    });
}

void ReadAlong::readPosition() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(player_, kPath, kProperties, QStringLiteral("Get"));
    call.setArguments({kPlayer, QStringLiteral("Position")});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError())
            takePosition(reply.value().variant().toLongLong());
    });
}

void ReadAlong::takeMetadata(const QVariant& metadata) {
    const QVariantMap map = busMap(metadata);
    sameTrack_ = urlIsFragment(busValue(map.value(QStringLiteral("xesam:url"))).toString(), stem_);
    bool ok = false;
    const qint64 length = busValue(map.value(QStringLiteral("mpris:length"))).toLongLong(&ok);
    // -1 makes lengthUs() use the fallback length given to the constructor.
    lengthUs_ = ok && length > 0 ? length : -1;
}

void ReadAlong::takePosition(qlonglong positionUs) {
    clock_.Set(std::max<qlonglong>(positionUs, 0));
    updateResync();
    emit changed();
}

void ReadAlong::updateResync() {
    if (playing())
        resync_.start();
    else
        resync_.stop();
}

void ReadAlong::onPropertiesChanged(const QString& interface, const QVariantMap& changedProperties,
                                    const QStringList& invalidated) {
    if (interface != kPlayer)
        return;
    static const QStringList kWatched = {QStringLiteral("PlaybackStatus"),
                                         QStringLiteral("Metadata"), QStringLiteral("Rate")};
    for (const QString& name : kWatched) {
        // A player may name a property as invalidated without sending its value, so the values are
        // read anew instead of being taken from the signal.
        if (changedProperties.contains(name) || invalidated.contains(name)) {
            readAll(); // the position goes with it: a new state or track moves it
            return;
        }
    }
}

void ReadAlong::onSeeked(qlonglong positionUs) {
    takePosition(positionUs);
}

void ReadAlong::onOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // An empty owner means the player has left the bus. The state is cleared before
    // updateResync(), which then sees playing() false and stops the timer.
    if (newOwner.isEmpty()) {
        status_.clear();
        sameTrack_ = false;
        updateResync();
        emit changed();
        return;
    }
    readAll();
}

} // namespace ortavina::reader
