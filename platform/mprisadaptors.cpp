/*
 * Translates D-Bus method calls and property reads into calls on MprisServer and its
 * MediaControls. The playback getters ask the controls afresh at each read, so no copy of the
 * state is kept here. Transport methods that can be refused ask the server first and then queue a
 * command, which runs later, outside the bus call. Raise, Quit, the volume and a nonzero rate skip
 * that queue and reach the controls at once.
 */
#include "platform/mprisadaptors.h"

#include "platform/mprisserver.h"

#include <algorithm>
#include <limits>

namespace ortavina {

MprisRootAdaptor::MprisRootAdaptor(QObject* object, MprisServer& server)
    : QDBusAbstractAdaptor(object), server_(server) {}

QString MprisRootAdaptor::Identity() const {
    return QStringLiteral("Ортавина");
}

QString MprisRootAdaptor::DesktopEntry() const {
    return server_.desktopEntry();
}

void MprisRootAdaptor::Raise() {
    server_.controls().raise();
}

// refuse sends the error reply itself, so a refused call needs nothing more here.
void MprisRootAdaptor::Quit(const QDBusMessage& call) {
    if (!server_.refuse(call))
        server_.controls().quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, MprisServer& server)
    : QDBusAbstractAdaptor(object), server_(server) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    return server_.controls().playbackStatus();
}

// Built by the same function that feeds the change signals, so a client reading the property and
// one listening for changes get the same map.
QVariantMap MprisPlayerAdaptor::Metadata() const {
    return mprisMetadata(server_.controls().track());
}

double MprisPlayerAdaptor::Rate() const {
    return server_.controls().rate();
}

void MprisPlayerAdaptor::setRate(double rate) {
    if (rate == 0) // the interface's way to pause: in turn with the other commands
        server_.command(PendingCommands::Kind::Pause);
    else
        server_.controls().setRate(rate);
}

double MprisPlayerAdaptor::MinimumRate() const {
    return server_.controls().minimumRate();
}

double MprisPlayerAdaptor::MaximumRate() const {
    return server_.controls().maximumRate();
}

double MprisPlayerAdaptor::Volume() const {
    return server_.controls().volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
    server_.controls().setVolume(volume);
}

// Changes of the position are not announced through PropertiesChanged; a client reads it here and
// learns of jumps from Seeked.
qlonglong MprisPlayerAdaptor::Position() const {
    return server_.controls().positionUs();
}

bool MprisPlayerAdaptor::CanGoNext() const {
    return server_.controls().abilities().next;
}

bool MprisPlayerAdaptor::CanGoPrevious() const {
    return server_.controls().abilities().previous;
}

bool MprisPlayerAdaptor::CanPlay() const {
    return server_.controls().abilities().play;
}

bool MprisPlayerAdaptor::CanPause() const {
    return server_.controls().abilities().pause;
}

bool MprisPlayerAdaptor::CanSeek() const {
    return server_.controls().abilities().seek;
}

// True means the error reply has already been sent: the caller must return without queueing
// anything.
bool MprisPlayerAdaptor::refused(const QDBusMessage& call) {
    return server_.refuse(call);
}

void MprisPlayerAdaptor::Next(const QDBusMessage& call) {
    if (!refused(call))
        server_.command(PendingCommands::Kind::Next);
}

void MprisPlayerAdaptor::Previous(const QDBusMessage& call) {
    if (!refused(call))
        server_.command(PendingCommands::Kind::Previous);
}

// Pause and Stop are always taken: the listener's wish to silence the book.
void MprisPlayerAdaptor::Pause() {
    server_.command(PendingCommands::Kind::Pause);
}

// Looks at the refusal text without answering, because a prompt alone does not decide the outcome:
// while the book plays the call becomes Pause and succeeds. Only with a prompt open and nothing
// playing does refused send the error.
void MprisPlayerAdaptor::PlayPause(const QDBusMessage& call) {
    // While a prompt is open the toggle only silences.
    if (server_.controls().refusal().isEmpty())
        server_.command(PendingCommands::Kind::PlayPause);
    else if (server_.controls().playbackStatus() == QLatin1String("Playing"))
        server_.command(PendingCommands::Kind::Pause);
    else
        refused(call);
}

void MprisPlayerAdaptor::Stop() {
    server_.command(PendingCommands::Kind::Stop);
}

void MprisPlayerAdaptor::Play(const QDBusMessage& call) {
    if (!refused(call))
        server_.command(PendingCommands::Kind::Play);
}

void MprisPlayerAdaptor::OpenUri(const QString&, const QDBusMessage& call) {
    server_.answerWithError(call, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                            QStringLiteral("Книга открывается папкой"));
}

void MprisPlayerAdaptor::Seek(qlonglong offsetUs, const QDBusMessage& call) {
    if (refused(call))
        return;
    // MPRIS: before the start means the start; past the end means the next track.
    MediaControls& controls = server_.controls();
    // Taken once, so that the index and the length compared below belong to the same fragment.
    const MediaTrack track = controls.track();
    if (track.index < 0)
        return;
    const qlonglong position = controls.positionUs();
    // Adding a huge offset to the position would overflow a signed number, which is undefined in
    // C++. The check subtracts instead of adding, and such a target is held at the largest value.
    const qlonglong target =
        offsetUs > 0 && position > std::numeric_limits<qlonglong>::max() - offsetUs
            ? std::numeric_limits<qlonglong>::max()
            : position + offsetUs;
    // With a length of 60000000, position 50000000 and offset 15000000 the target is 65000000, so
    // Next is queued; an offset of -70000000 gives -20000000, raised to 0. With an unknown length
    // (0) the target is passed on however large it is.
    if (track.lengthUs > 0 && target >= track.lengthUs)
        server_.command(PendingCommands::Kind::Next);
    else
        server_.command(PendingCommands::Kind::SeekTo, std::max<qlonglong>(target, 0));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs,
                                     const QDBusMessage& call) {
    if (refused(call))
        return;
    // A stale track id (the fragment changed meanwhile) or a place outside it is ignored.
    MediaControls& controls = server_.controls();
    const MediaTrack track = controls.track();
    // A position equal to the length is accepted here, while Seek takes the same place as the next
    // track. An unknown length leaves the upper end unchecked.
    if (track.index < 0 || trackId.path() != mprisTrackId(track.index) || positionUs < 0 ||
        (track.lengthUs > 0 && positionUs > track.lengthUs))
        return;
    server_.command(PendingCommands::Kind::SeekTo, positionUs);
}

} // namespace ortavina
