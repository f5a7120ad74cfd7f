/*
 * Connects MediaControls with the session bus in both directions. Inward, the adaptors call
 * command, which merges requests in PendingCommands and lets a single-shot timer run carryOut from
 * the event loop. Outward, the controls' changed and seeked signals lead to sendChanges and
 * sendSeeked, which stay silent until publish has taken a name. publish also records the values
 * that sendChanges compares against.
 */
#include "platform/mprisserver.h"

#include "platform/mprisadaptors.h"
#include "platform/nativepath.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <cstdlib>

namespace ortavina {
namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// file:// and the path's bytes on disk, percent-encoded: exact also for names that are not UTF-8.
// "." and empty steps are dropped; ".." is left to the file system (it may follow a link).
QString fileUrl(const QString& path) {
    // A path /a//b/./c becomes /a/b/c, and the root alone leaves this empty, so its slash is put
    // back below. The encoding turns a space into %20 but keeps the slashes.
    QByteArray clean;
    for (const QByteArray& step : absoluteNative(path).split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        clean += '/';
        clean += step;
    }
    if (clean.isEmpty())
        clean = "/";
    // QByteArray's own encoding: QUrl's takes text, which would lose such bytes.
    return QStringLiteral("file://") + QString::fromLatin1(clean.toPercentEncoding("/"));
}

} // namespace

// SetPosition compares a client's id with this string to detect a stale one. The index must not be
// negative: a minus sign is not allowed in a D-Bus object path.
QString mprisTrackId(int index) {
    return QStringLiteral("/org/ortavina/fragment/%1").arg(index);
}

QVariantMap mprisMetadata(const MediaTrack& track) {
    // The id is sent even when there is no fragment, as the path MPRIS reserves for that. It is
    // wrapped as an object path so that it does not travel as a plain string.
    if (track.index < 0)
        return {
            {QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(mprisTrackId(track.index)))},
        {QStringLiteral("xesam:title"), track.title},
        {QStringLiteral("xesam:album"), track.album},
        {QStringLiteral("xesam:trackNumber"), track.index + 1},
        {QStringLiteral("xesam:url"), fileUrl(track.file)},
    };
    if (track.lengthUs > 0) // an external player may not know it yet
        metadata.insert(QStringLiteral("mpris:length"),
                        QVariant::fromValue(qlonglong(track.lengthUs)));
    return metadata;
}

// Next, Next, Previous leave one step forward. SeekTo followed by Next leaves only the step, while
// Next followed by SeekTo keeps both, the place then being in the new fragment.
void PendingCommands::add(Kind kind, qint64 us) {
    switch (kind) {
    case Kind::Next:
    case Kind::Previous:
        // Next and Previous cancel out in the count, yet a place or transport asked for before
        // them stays dropped.
        steps_ += kind == Kind::Next ? 1 : -1;
        place_.reset();
        transport_.reset();
        toggle_ = false;
        break;
    case Kind::SeekTo:
        place_ = us;
        break;
    case Kind::PlayPause:
        // Two toggles cancel each other. After Pause a toggle is kept beside it, and take returns
        // Pause and then PlayPause.
        toggle_ = !toggle_;
        break;
    case Kind::Play:
    case Kind::Pause:
    case Kind::Stop:
        // These name the final state outright, so a toggle waiting from before no longer matters.
        transport_ = kind;
        toggle_ = false;
        break;
    }
}

bool PendingCommands::empty() const {
    return steps_ == 0 && !place_ && !transport_ && !toggle_;
}

// Resets the object before returning, so commands that arrive while the list is being carried out
// form a new batch.
std::vector<PendingCommands::Command> PendingCommands::take() {
    std::vector<Command> out;
    // A count of -2 gives two Previous commands. Steps come first because the place and the
    // transport belong to the fragment they lead to.
    for (int i = 0; i < std::abs(steps_); ++i)
        out.push_back({steps_ > 0 ? Kind::Next : Kind::Previous});
    if (place_)
        out.push_back({Kind::SeekTo, *place_});
    if (transport_)
        out.push_back({*transport_});
    if (toggle_)
        out.push_back({Kind::PlayPause});
    *this = PendingCommands();
    return out;
}

MprisServer::MprisServer(QDBusConnection bus, MediaControls& controls, QString desktopEntry,
                         QObject* parent)
    : QObject(parent), bus_(std::move(bus)), controls_(controls),
      desktopEntry_(std::move(desktopEntry)) {
    // Owned by the server, and in turn owns the adaptors, which is why the results of new are not
    // deleted anywhere. Both adaptors must exist before publish registers this object.
    object_ = new QObject(this);
    new MprisRootAdaptor(object_, *this);
    player_ = new MprisPlayerAdaptor(object_, *this);
    connect(&controls_, &MediaControls::changed, this, &MprisServer::sendChanges);
    connect(&controls_, &MediaControls::seeked, this, &MprisServer::sendSeeked);
    carryOutTimer_.setSingleShot(true);
    connect(&carryOutTimer_, &QTimer::timeout, this, &MprisServer::carryOut);
}

void MprisServer::command(PendingCommands::Kind kind, qint64 us) {
    pending_.add(kind, us);
    // A running timer is not restarted, so a steady stream of commands cannot put off the batch
    // for ever.
    if (carryOutTimer_.isActive())
        return;
    // If the last batch began 30 ms ago the timer waits 70 ms; after 250 ms, or before any batch
    // has run, it waits 0. Even then it fires from the event loop, after the bus call has
    // returned.
    const qint64 since = lastCarriedOut_.isValid() ? lastCarriedOut_.elapsed() : kCommandGapMs;
    carryOutTimer_.start(int(std::max<qint64>(0, kCommandGapMs - since)));
}

bool MprisServer::refuse(const QDBusMessage& call) {
    const QString why = controls_.refusal();
    if (why.isEmpty())
        return false;
    answerWithError(call, QString::fromLatin1(kPromptOpenError), why);
    return true;
}

void MprisServer::answerWithError(const QDBusMessage& call, const QString& name,
                                  const QString& message) {
    // Without this QtDBus would send an empty success reply of its own when the slot returns.
    call.setDelayedReply(true); // the error is the answer
    bus_.send(call.createErrorReply(name, message));
}

void MprisServer::carryOut() {
    if (controls_.busy()) {
        carryOutTimer_.start(kCommandGapMs); // kept, merged with what comes meanwhile
        return;
    }
    // Restarted before the commands run, so one that arrives while they are still running is
    // spaced from the start of this batch.
    lastCarriedOut_.restart();
    using Kind = PendingCommands::Kind;
    for (const PendingCommands::Command& c : pending_.take()) {
        switch (c.kind) {
        case Kind::Play:
            controls_.play();
            break;
        case Kind::Pause:
            controls_.pause();
            break;
        case Kind::PlayPause:
            controls_.playPause();
            break;
        case Kind::Stop:
            controls_.stop();
            break;
        case Kind::Next:
            controls_.next();
            break;
        case Kind::Previous:
            controls_.previous();
            break;
        case Kind::SeekTo:
            controls_.seekTo(c.us);
            break;
        }
    }
}

MprisServer::~MprisServer() {
    // Undone in the reverse order of publish: the name goes first, so it never points to a missing
    // object.
    if (!busName_.isEmpty())
        bus_.unregisterService(busName_);
    if (registered_)
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool MprisServer::publish() {
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    // The object is there before the name is, so whoever sees the name can read it at once.
    if (!registered_)
        registered_ = bus_.registerObject(QString::fromLatin1(kObjectPath), object_,
                                          QDBusConnection::ExportAdaptors);
    // The registration is kept even if no name can be taken below, so that another call of publish
    // does not repeat it; the destructor removes it.
    if (!registered_)
        return false;
    // For process 4242 the second name ends in .instance4242, which keeps it apart from other
    // running copies.
    const QString names[] = {
        QString::fromLatin1(kBaseName),
        QStringLiteral("%1.instance%2").arg(kBaseName).arg(QCoreApplication::applicationPid())};
    for (const QString& name : names) {
        // Without queueing, a name held by another copy fails at once and the loop tries the next
        // one; otherwise this copy could wait in line and receive the name later, unnoticed.
        const auto reply =
            bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            busName_ = name;
            break;
        }
    }
    if (busName_.isEmpty())
        return false;
    // What is sent from now on is compared with what a client reading now would see.
    sentStatus_ = controls_.playbackStatus();
    sentMetadata_ = mprisMetadata(controls_.track());
    sentAbilities_ = controls_.abilities();
    sentVolume_ = controls_.volume();
    sentRate_ = controls_.rate();
    return true;
}

// The changed signal only says that something may differ, so each value is compared with the one
// last sent, and all differences go out in one message.
void MprisServer::sendChanges() {
    if (busName_.isEmpty())
        return;
    QVariantMap changed;
    if (const QString status = controls_.playbackStatus(); status != sentStatus_) {
        sentStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (const QVariantMap metadata = mprisMetadata(controls_.track()); metadata != sentMetadata_) {
        sentMetadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata);
    }
    if (const MediaAbilities can = controls_.abilities(); can != sentAbilities_) {
        // Pairs each bus property with its field, so that if only seek flips, only CanSeek is
        // sent. The stored copy is replaced after the loop, which still needs the old flags.
        const std::pair<const char*, bool MediaAbilities::*> fields[] = {
            {"CanGoNext", &MediaAbilities::next},
            {"CanGoPrevious", &MediaAbilities::previous},
            {"CanPlay", &MediaAbilities::play},
            {"CanPause", &MediaAbilities::pause},
            {"CanSeek", &MediaAbilities::seek}};
        for (const auto& [name, field] : fields) {
            if (can.*field != sentAbilities_.*field)
                changed.insert(QString::fromLatin1(name), can.*field);
        }
        sentAbilities_ = can;
    }
    if (const double volume = controls_.volume(); volume != sentVolume_) {
        sentVolume_ = volume;
        changed.insert(QStringLiteral("Volume"), volume);
    }
    if (const double rate = controls_.rate(); rate != sentRate_) {
        sentRate_ = rate;
        changed.insert(QStringLiteral("Rate"), rate);
    }
    if (!changed.isEmpty())
        emitPropertiesChanged(kPlayerInterface, changed);
}

void MprisServer::sendSeeked(qint64 positionUs) {
    if (!busName_.isEmpty())
        emit player_->Seeked(positionUs);
}

// Built by hand because QtDBus does not announce property changes of adaptors by itself.
void MprisServer::emitPropertiesChanged(const QString& interface, const QVariantMap& changed) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last list is for properties named as changed without a value. It stays empty, since
    // values are always sent, but the signal's signature requires it.
    signal.setArguments({interface, changed, QStringList()});
    bus_.send(signal);
}

} // namespace ortavina
