/*
 * Drives one MPRIS player over the session bus, with calls for readings and commands and three
 * signal subscriptions for news from its side. A static probe, made by bus name, first tells what
 * the player offers; the object then addresses its connection name. The probe and read() both
 * fetch whole property maps through getAll, and read() turns one map into a PeerReading. Calls and
 * the owner signal share alive_: once false it stays false, and from then on no further reading or
 * command reaches the bus. The signal handlers pass on no property values, only that something
 * changed or where playback jumped to.
 */
#include "winamp/mprispeer.h"

#include "platform/busvalue.h"
#include "platform/nativepath.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace ortavina {
namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kDaemon = QStringLiteral("org.freedesktop.DBus");

// A track id may come as a D-Bus object path or as a plain string; both end as the path's text,
// and a missing id ends as an empty string.
QString toObjectPath(const QVariant& value) {
    const QVariant v = busValue(value);
    if (v.userType() == qMetaTypeId<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

// The bus's answer when the connection is gone for good.
bool gone(const BusReply& r) {
    return !r.ok && (r.error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                     r.error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

// Neither error tells whether the player carried the call out, so they set late_ and leave alive_
// as it is.
bool overdue(const BusReply& r) {
    return !r.ok && (r.error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                     r.error == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
}

// One GetAll gives all values of a reading in a single answer. The result is empty when the call
// fails or brings no value. lost and late are written before that return, and on success too, so
// the caller never sees a stale flag.
std::optional<QVariantMap> getAll(SessionBus& bus, const QString& service, const QString& iface,
                                  int callMs, bool* lost = nullptr, bool* late = nullptr) {
    const BusReply r =
        bus.call(service, kPath, kProperties, QStringLiteral("GetAll"), {iface}, callMs);
    if (lost)
        *lost = gone(r);
    if (late)
        *late = overdue(r);
    if (!r.ok || r.values.isEmpty())
        return std::nullopt;
    return busMap(r.values.front());
}

} // namespace

// The subscriptions come before the owner question: asked the other way round, a player leaving in
// between would go unnoticed. A unique connection name is owned by itself, so any other answer
// means it is gone.
MprisPeer::MprisPeer(SessionBus& bus, const QString& connection, int callMs)
    : bus_(bus), connection_(connection), callMs_(callMs) {
    bus_.connectSignal(connection_, kPath, kProperties, QStringLiteral("PropertiesChanged"), {},
                       this, SLOT(onPropertiesChanged(QDBusMessage)));
    bus_.connectSignal(connection_, kPath, kPlayer, QStringLiteral("Seeked"), {}, this,
                       SLOT(onSeeked(QDBusMessage)));
    // This one comes from the bus daemon, since a player that crashed cannot announce its own
    // leaving.
    bus_.connectSignal(kDaemon, QStringLiteral("/org/freedesktop/DBus"), kDaemon,
                       QStringLiteral("NameOwnerChanged"), {connection_}, this,
                       SLOT(onNameOwnerChanged(QDBusMessage)));
    // It may have gone between being found and now.
    alive_ = bus_.owner(connection_) == connection_;
}

// Each call repeats the arguments of its connectSignal in the constructor; a subscription changed
// there must be changed here too.
MprisPeer::~MprisPeer() {
    bus_.disconnectSignal(connection_, kPath, kProperties, QStringLiteral("PropertiesChanged"), {},
                          this, SLOT(onPropertiesChanged(QDBusMessage)));
    bus_.disconnectSignal(connection_, kPath, kPlayer, QStringLiteral("Seeked"), {}, this,
                          SLOT(onSeeked(QDBusMessage)));
    bus_.disconnectSignal(kDaemon, QStringLiteral("/org/freedesktop/DBus"), kDaemon,
                          QStringLiteral("NameOwnerChanged"), {connection_}, this,
                          SLOT(onNameOwnerChanged(QDBusMessage)));
}

// Asks up to three questions, so a silent player can cost up to three times callMs, 900 ms at 300
// ms each. One missing answer spoils the whole offer.
std::optional<PeerOffer> MprisPeer::probe(SessionBus& bus, const QString& name, int callMs) {
    const BusReply xml =
        bus.call(name, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                 QStringLiteral("Introspect"), {}, callMs);
    if (!xml.ok || xml.values.isEmpty())
        return std::nullopt;
    const QString text = xml.values.front().toString();
    // The quotes make the whole attribute value match, so a longer interface name that merely
    // begins the same way does not count.
    if (!text.contains(QStringLiteral("\"%1\"").arg(kPlayer)))
        return std::nullopt;
    const auto player = getAll(bus, name, kPlayer, callMs);
    const auto root = getAll(bus, name, kRoot, callMs);
    if (!player || !root)
        return std::nullopt;
    PeerOffer offer;
    // A property the player lacks reads as false here, so what is not stated counts as not
    // offered.
    offer.control = player->value(QStringLiteral("CanControl")).toBool();
    offer.openUri = text.contains(QStringLiteral("<method name=\"OpenUri\""));
    offer.loop = player->contains(QStringLiteral("LoopStatus"));
    offer.quit = root->value(QStringLiteral("CanQuit")).toBool();
    // Rate is optional: a player without it plays at its own pace only.
    bool minOk = false;
    bool maxOk = false;
    const double minRate = busValue(player->value(QStringLiteral("MinimumRate"))).toDouble(&minOk);
    const double maxRate = busValue(player->value(QStringLiteral("MaximumRate"))).toDouble(&maxOk);
    // The range counts only when it is above zero and includes normal speed: 0.25 to 4.0 is taken,
    // while 1.5 to 2.0 leaves both limits at 1.0.
    if (minOk && maxOk && player->contains(QStringLiteral("Rate")) && minRate > 0 &&
        minRate <= 1.0 && maxRate >= 1.0) {
        offer.minRate = minRate;
        offer.maxRate = maxRate;
    }
    return offer;
}

// When ok stays false, alive() and late() tell whether the player is gone or only slow.
PeerReading MprisPeer::read() {
    PeerReading r;
    if (!alive_)
        return r;
    bool lost = false;
    const auto all = getAll(bus_, connection_, kPlayer, callMs_, &lost, &late_);
    if (lost)
        alive_ = false; // the player left without the bus having told us yet
    if (!all)
        return r;
    r.ok = true;
    r.status = busValue(all->value(QStringLiteral("PlaybackStatus"))).toString();
    r.positionUs = busValue(all->value(QStringLiteral("Position"))).toLongLong();
    // -1 marks a player without a volume, as 0 is a real level.
    r.volume = all->contains(QStringLiteral("Volume"))
                   ? busValue(all->value(QStringLiteral("Volume"))).toDouble()
                   : -1;
    const QVariantMap meta = busMap(all->value(QStringLiteral("Metadata")));
    // A missing or remote address leaves file empty. In a local one, %E9 becomes the single byte
    // 0xE9 before fromNative sees it.
    const QUrl url(busValue(meta.value(QStringLiteral("xesam:url"))).toString());
    // The bytes of the name, as our paths hold them: a name that is not UTF-8 stays exact.
    if (url.isLocalFile())
        r.file =
            fromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    r.trackId = toObjectPath(meta.value(QStringLiteral("mpris:trackid")));
    bool ok = false;
    const qint64 length = busValue(meta.value(QStringLiteral("mpris:length"))).toLongLong(&ok);
    // A length that is absent, not a number or negative becomes -1, unknown; 0 stays 0.
    r.lengthUs = ok && length >= 0 ? length : -1;
    return r;
}

bool MprisPeer::command(const QString& method, const QVariantList& args) {
    if (!alive_)
        return false;
    const BusReply r = bus_.call(connection_, kPath, kPlayer, method, args, callMs_);
    if (gone(r))
        alive_ = false;
    // Set after each call made, so an answer in time clears an earlier lateness.
    late_ = overdue(r);
    return r.ok;
}

// SetPosition is declared with an object path and a 64-bit integer; a plain string or int would
// give the call another signature. MPRIS players ignore it when trackId is not the current track.
bool MprisPeer::setPosition(const QString& trackId, qint64 us) {
    return command(QStringLiteral("SetPosition"),
                   {QVariant::fromValue(QDBusObjectPath(trackId)), QVariant::fromValue(us)});
}

// Set expects its third argument as a D-Bus variant, hence the wrapping; the bare value would go
// out under its own type.
bool MprisPeer::setProperty(const QString& interface, const QString& name, const QVariant& value) {
    return alive_ && bus_.call(connection_, kPath, kProperties, QStringLiteral("Set"),
                               {interface, name, QVariant::fromValue(QDBusVariant(value))}, callMs_)
                         .ok;
}

bool MprisPeer::setVolume(double volume) {
    return setProperty(kPlayer, QStringLiteral("Volume"), volume);
}

bool MprisPeer::setRate(double rate) {
    return setProperty(kPlayer, QStringLiteral("Rate"), rate);
}

bool MprisPeer::setLoopNone() {
    return setProperty(kPlayer, QStringLiteral("LoopStatus"), QStringLiteral("None"));
}

// Quit belongs to the root interface, not to Player. alive_ is left alone here and falls when the
// bus reports the leaving or a later call finds the name gone.
bool MprisPeer::quit() {
    return alive_ && bus_.call(connection_, kPath, kRoot, QStringLiteral("Quit"), {}, callMs_).ok;
}

void MprisPeer::onPropertiesChanged(const QDBusMessage& message) {
    // A player that announces its position as it plays would otherwise cost a reading each time.
    const QVariantList args = message.arguments();
    // The arguments are the interface, the changed values and the names of values that changed
    // without being sent. Position alone is dropped; Position with Volume, or any invalidated
    // name, still gets through to changed().
    if (args.size() >= 2 && args.at(0).toString() == kPlayer) {
        QVariantMap changedProperties = busMap(args.at(1));
        changedProperties.remove(QStringLiteral("Position"));
        const QStringList invalidated =
            args.size() >= 3 ? args.at(2).toStringList() : QStringList();
        if (changedProperties.isEmpty() && invalidated.isEmpty())
            return;
    }
    emit changed();
}

// The argument is an absolute place in microseconds, with a negative one taken as 0. Without a
// usable number the listener is told of a plain change, so that it can read the place itself.
void MprisPeer::onSeeked(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    bool ok = false;
    const qint64 us = args.isEmpty() ? 0 : busValue(args.front()).toLongLong(&ok);
    if (ok)
        emit seeked(std::max<qint64>(us, 0));
    else
        emit changed();
}

void MprisPeer::onNameOwnerChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() == 3 && args.at(0).toString() == connection_ &&
        args.at(2).toString().isEmpty()) {
        // Set before the signal, so that a listener asking alive() already gets the new answer. An
        // empty new owner is how the bus reports a name given up.
        alive_ = false;
        emit changed();
    }
}

} // namespace ortavina
