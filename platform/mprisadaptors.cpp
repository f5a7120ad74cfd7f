/*
 * Turns what D-Bus clients ask of the player into calls on the program. Properties are read from
 * MediaControls through the server each time, so no copy is kept here. Transport calls are handed
 * to MprisServer::command, which merges them and acts later from its timer, while the volume, a
 * rate other than 0, Raise and Quit go to the controls directly. Seek and SetPosition check the
 * request against the current track before they queue anything.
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

void MprisRootAdaptor::Quit() {
    server_.controls().quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, MprisServer& server)
    : QDBusAbstractAdaptor(object), server_(server) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    return server_.controls().playbackStatus();
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
    return mprisMetadata(server_.controls().track());
}

double MprisPlayerAdaptor::Rate() const {
    return server_.controls().rate();
}

// Only an exact 0 becomes a pause; 0.01 goes on to the controls as a rate.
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

void MprisPlayerAdaptor::Next() {
    server_.command(PendingCommands::Kind::Next);
}

void MprisPlayerAdaptor::Previous() {
    server_.command(PendingCommands::Kind::Previous);
}

void MprisPlayerAdaptor::Pause() {
    server_.command(PendingCommands::Kind::Pause);
}

void MprisPlayerAdaptor::PlayPause() {
    server_.command(PendingCommands::Kind::PlayPause);
}

void MprisPlayerAdaptor::Stop() {
    server_.command(PendingCommands::Kind::Stop);
}

void MprisPlayerAdaptor::Play() {
    server_.command(PendingCommands::Kind::Play);
}

// The offset counts from the position at the time of the call, and the result is queued as an
// absolute place.
void MprisPlayerAdaptor::Seek(qlonglong offsetUs) {
    // MPRIS: before the start means the start; past the end means the next track.
    MediaControls& controls = server_.controls();
    const MediaTrack track = controls.track();
    if (track.index < 0)
        return;
    const qlonglong position = controls.positionUs();
    // The sum is capped before it is made, since signed overflow is undefined: with the greatest
    // offset a client can send, any position above 0 would pass the limit.
    const qlonglong target =
        offsetUs > 0 && position > std::numeric_limits<qlonglong>::max() - offsetUs
            ? std::numeric_limits<qlonglong>::max()
            : position + offsetUs;
    // In a 60 s fragment at 50 s, +10 s gives 60 s and so Next, while -70 s gives -20 s and is
    // raised to 0. A length of 0 means unknown: there is no end to compare with, and the place is
    // queued without an upper bound.
    if (track.lengthUs > 0 && target >= track.lengthUs)
        server_.command(PendingCommands::Kind::Next);
    else
        server_.command(PendingCommands::Kind::SeekTo, std::max<qlonglong>(target, 0));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
    // A stale track id (the fragment changed meanwhile) or a place outside it is ignored.
    MediaControls& controls = server_.controls();
    const MediaTrack track = controls.track();
    // A position equal to the length is still accepted here, unlike in Seek, where reaching it
    // means Next.
    if (track.index < 0 || trackId.path() != mprisTrackId(track.index) || positionUs < 0 ||
        (track.lengthUs > 0 && positionUs > track.lengthUs))
        return;
    server_.command(PendingCommands::Kind::SeekTo, positionUs);
}

} // namespace ortavina
