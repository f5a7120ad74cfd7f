// The playback operations on the external player. The player's own state is mirrored: each
// answer comes from the last reading, taken afresh when the player announces a change (its state,
// track, rate or volume, a jump) and otherwise at most every couple of seconds while it plays,
// with the playing position carried forward by the clock in between. A paused or stopped player
// is not asked at all until it announces something.
#include "winamp/externalplayer.h"

#include "platform/nativepath.h"
#include "platform/textcodec.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <utility>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace ortavina {
namespace {

// The file a path leads to, links resolved; empty when there is none.
QString canonical(const QString& path) {
    char resolved[PATH_MAX];
    if (::realpath(toNative(path).constData(), resolved) == nullptr)
        return {};
    return fromNative(QByteArrayView(resolved));
}

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");

constexpr int kAskMs = 50;         // between questions while a command waits for the player
constexpr int kSoonMs = 250;       // the first look at a player just started, moved or sped up
constexpr int kAgreeMs = 150;      // a reading this close to the clock bears it out
constexpr int kEndCheckMs = 500;   // the end is looked for no more often than this
constexpr int kDueMarginMs = 250;  // a look at a moment due lands this much after it
constexpr int kRetryMs = 1000;     // after a player did not answer
constexpr int kSilentMs = 5000;    // a player that answers nothing this long is not commanded
constexpr int kConfirmMs = 1000;   // for a player to confirm play or pause
constexpr int kSmoothMs = 300;     // a reading this far behind the clock does not move it back
constexpr int kJustSentMs = 1000;  // a player sent somewhere tells the place before for this long
constexpr int kRecoveredMs = 1000; // played this far past a silence, the player is over it
constexpr int kDroppedMs = 3000;   // a fragment left this far before its end was not finished
constexpr int kLeavingMs = 1000;   // how long a player being closed may take to leave the bus
constexpr int kStalledMs = 4000;   // a player playing this long without moving on is nudged
constexpr qint64 kStillUs = 50000; // a reading this close to the last one has not moved on

// file:// and the bytes of an absolute path, each outside the unreserved set percent-encoded.
QByteArray fileUrl(const QByteArray& path) {
    return "file://" + path.toPercentEncoding("/");
}

// Marks a command under way for as long as it runs; when the outermost one is through, done
// runs.
class Busy {
public:
    Busy(bool& flag, std::function<void()> done)
        : flag_(flag), was_(std::exchange(flag, true)), done_(std::move(done)) {}
    ~Busy() {
        flag_ = was_;
        if (!was_)
            done_();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& flag_;
    bool was_;
    std::function<void()> done_;
};

} // namespace

bool TWinamp::usable() const {
    return winampState_ == 0 && peer_ && peer_->alive();
}

bool TWinamp::Gone() const {
    return winampState_ == 0 && peer_ && !peer_->alive();
}

// A player that is busy (a loaded machine) answers late now and then; one that stays silent is
// not commanded until it answers again. Either way it is not a stopped player: the mirror keeps
// its last state.
bool TWinamp::answering() const {
    return usable() && reading_.ok && !(lateSince_.isValid() && lateSince_.elapsed() >= kSilentMs);
}

// The player left the bus (closed or ended): the fragment stands where it was last known to be.
void TWinamp::noticeLoss() {
    if (lost_ || !Gone())
        return;
    lost_ = true;
    if (mode_ != Mode::Stopped)
        stopPos_ = leftEarly_.isValid() && leftAt_ ? *leftAt_ : currentPosition();
    leftEarly_.invalidate();
    leftAt_.reset();
    mode_ = Mode::Stopped;
    heldPos_.reset();
    silentAt_.reset();
    endStale();
}

void TWinamp::endStale() {
    staleSince_.invalidate();
    staleAnchor_ = false;
    shownFloor_.reset();
}

// Behind the clock while it may still tell the place it was held at: the old place. A step or
// two on from it is no sign that it tells where its sound is (a busy mpv moves a little and
// stands again), so only the window's end or a reading that bears the clock out counts.
bool TWinamp::stale(const PeerReading& r) const {
    return staleSince_.isValid() && !staleAnchor_ && mode_ == Mode::Playing && ours(r) &&
           r.status == kPlaying && r.positionUs < clock_.Now(true) - qint64{kAgreeMs} * 1000;
}

// Waits while the windows are drawn and timers run; what the user types or clicks waits. A change
// the player announces ends the wait early.
void TWinamp::serve(int ms) {
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    QObject::connect(peer_.get(), &MprisPeer::changed, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

bool TWinamp::SetChangeListener(std::function<void()> listener) {
    changed_ = std::move(listener);
    return true;
}

void TWinamp::notify() {
    if (changed_)
        changed_();
}

// The player said something changed: the next question reads it.
void TWinamp::announced() {
    dirty_ = true;
    notify();
}

// The player jumped, from its own window or on our command: the place it tells is where the clock
// goes on from, whatever a reading right after still says.
void TWinamp::jumped(qint64 us) {
    if (!ours(reading_))
        return;
    reading_.positionUs = us;
    endStale();
    heardPlaying_ = false; // the pace is judged anew from the first reading after a jump
    const int ms = static_cast<int>(std::min<qint64>(us / 1000, std::numeric_limits<int>::max()));
    if (mode_ == Mode::Playing)
        setBase(ms);
    else if (mode_ == Mode::Paused)
        heldPos_ = ms;
    lookMs_ = kSoonMs;
    arm();
    notify();
}

// A command is through: what it changed is there to be shown.
void TWinamp::settled() {
    lookMs_ = kSoonMs;
    arm();
    notify();
}

// Between announcements only the clock moves: the mirror looks again by itself only when the
// playing fragment is due to end, when a player that let its fragment go may be leaving, and
// when an answer is owed by a player that did not give one.
void TWinamp::arm() {
    qint64 wait = -1;
    if (!usable() || fragment_.isEmpty())
        wait = -1;
    else if (leftEarly_.isValid())
        wait = std::max<qint64>(kLeavingMs - leftEarly_.elapsed(), 0) + kDueMarginMs;
    else if (failedAt_.isValid() && (dirty_ || mode_ == Mode::Playing))
        wait = std::max<qint64>(kRetryMs - failedAt_.elapsed(), 0) + kDueMarginMs;
    else if (mode_ == Mode::Playing && lengthUs_ >= 0)
        wait = std::max<qint64>(
            clockTimeTo(currentPosition(), lengthMs(), clock_.Rate()) + kDueMarginMs, kEndCheckMs);
    if (wait < 0)
        due_.stop();
    else
        due_.start(static_cast<int>(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

PeerReading TWinamp::ask() {
    const PeerReading r = peer_->read();
    if (r.ok) {
        failedAt_.invalidate();
        // Awake again: where it was last heard is kept until it has played on from there.
        if (lateSince_.isValid() && silentAt_)
            wokenPlace_ = silentAt_;
        // A player held still (mpv) catches up with the sound it missed and, while that plays
        // out, tells the place it was held at: for about as long as it was still, its sound goes
        // on from there while its place stands.
        if (lateSince_.isValid() && mode_ == Mode::Playing) {
            if (staleSince_.isValid()) {
                // Silent again for a moment while it plays that out (a busy machine): where it
                // first woke stands, and the old place may be told for as much longer.
                staleForMs_ += lateSince_.elapsed();
            } else {
                // The silence is known from its first unanswered question, up to a look later
                // than it began; the player may take as long again to catch up on a busy machine.
                staleSince_.start();
                staleForMs_ = 2 * (lateSince_.elapsed() + timing_.refreshMs) + kStalledMs;
                staleAnchor_ = true;
                shownFloor_ = silentAt_;
            }
        }
        lateSince_.invalidate();
        silentAt_.reset();
    } else {
        failedAt_.restart();
        if (!lateSince_.isValid()) {
            lateSince_.start();
            // Only what played up to the last answer is known to have been heard.
            if (mode_ == Mode::Playing)
                silentAt_ = currentPosition();
        }
    }
    return r;
}

bool TWinamp::ours(const PeerReading& r) const {
    if (fragment_.isEmpty() || r.file.isEmpty())
        return false;
    if (r.file == fragment_)
        return true;
    return !fragmentCanonical_.isEmpty() && canonical(r.file) == fragmentCanonical_;
}

int TWinamp::lengthMs() const {
    const qint64 seconds =
        std::min<qint64>((lengthUs_ + 500000) / 1000000, std::numeric_limits<int>::max() / 1000);
    const int ms = static_cast<int>(seconds) * 1000;
    return ms == 0 ? 1 : ms;
}

void TWinamp::setBase(int ms) {
    clock_.Set(qint64{ms} * 1000);
}

void TWinamp::sentTo(int ms) {
    setBase(ms);
    sentMs_ = ms;
    sentAt_.start();
}

std::optional<int> TWinamp::justSentPlace() const {
    if (!sentAt_.isValid() || sentAt_.elapsed() >= kJustSentMs)
        return std::nullopt;
    const qint64 us = carriedPosition(qint64{sentMs_} * 1000, sentAt_.elapsed(), clock_.Rate());
    return static_cast<int>(us / 1000);
}

void TWinamp::refresh(bool force) {
    if (busy_)
        return; // a command under way reads the player itself
    if (!usable()) {
        noticeLoss();
        arm();
        return;
    }
    // Nothing read, nothing the next look depends on changed: the look armed stands (a tick asks
    // several times, and each would restart the timer for the same moment).
    if (!force && !dirty_ && readAt_.isValid() &&
        (mode_ != Mode::Playing || readAt_.elapsed() < lookMs_))
        return;
    // A player that did not answer is not asked again at once, so the window stays usable; a
    // command still asks unless the player has been silent for long.
    if (failedAt_.isValid() && failedAt_.elapsed() < kRetryMs && (!force || !answering()))
        return;
    struct Rearm {
        TWinamp& winamp;
        ~Rearm() { winamp.arm(); }
    } rearm{*this};
    const PeerReading r = ask();
    readAt_.restart();
    // No answer says nothing about the player: the last reading stands and the clock goes on.
    if (!r.ok)
        return;
    dirty_ = false;
    // The clock is trusted for longer each time the player agrees with it, up to the limit; a
    // player that does not (its sound only starting, a new pace) is looked at again soon.
    // The clock held back from stepping back stays a little ahead of the player for good: what
    // bears it out then is that the player kept the pace since it was last heard.
    const bool playing = mode_ == Mode::Playing && ours(r) && r.status == kPlaying;
    auto near = [](qint64 us, qint64 expectedUs) {
        return std::abs(us - expectedUs) <= qint64{kAgreeMs} * 1000;
    };
    const bool old = stale(r);
    const bool agrees = playing && (old || near(r.positionUs, clock_.Now(true)) ||
                                    (heardPlaying_ && near(r.positionUs, heard_.Now(true))));
    lookMs_ = agrees ? std::min(lookMs_ * 2, timing_.refreshMs) : kSoonMs;
    heardPlaying_ = playing;
    heard_.SetRate(clock_.Rate(), false);
    heard_.Set(r.positionUs);
    reading_ = r;
    // Heard well past where it fell silent: it got over the silence.
    if (wokenPlace_ && ours(r) && r.status == kPlaying &&
        r.positionUs / 1000 >= qint64{*wokenPlace_} + kRecoveredMs)
        wokenPlace_.reset();
    if (droppedWhileSilent(r)) {
        // The player could not keep up while silent and let the fragment go long before its
        // end (mpv takes such an underrun for the end of the file): it was not finished, and
        // goes on from where it was last heard.
        const int place = *wokenPlace_;
        wokenPlace_.reset();
        const Busy busy(busy_, [this] { settled(); });
        stopPos_ = place;
        mode_ = Mode::Stopped;
        heldPos_.reset();
        startStopped();
        return;
    }
    follow(r, old);
    watchStill(r);
}

// mpv now and then stands still after its sound ran dry, waiting for sound that is gone, while
// it says it plays: a jump to where it stands sets it going again. Any other player's jump to its
// own place costs nothing.
void TWinamp::watchStill(const PeerReading& r) {
    // Its place standing is no sign that its sound does while it plays out what it missed: sent
    // to that place, it would play that again.
    if (mode_ != Mode::Playing || !ours(r) || r.status != kPlaying || staleSince_.isValid()) {
        stillSince_.invalidate();
        return;
    }
    if (!stillSince_.isValid() || std::abs(r.positionUs - stillUs_) > kStillUs) {
        stillUs_ = r.positionUs;
        stillSince_.start();
        return;
    }
    if (stillSince_.elapsed() < kStalledMs)
        return;
    peer_->setPosition(r.trackId, r.positionUs);
    stillSince_.start();
}

bool TWinamp::droppedWhileSilent(const PeerReading& r) const {
    if (!wokenPlace_ || mode_ != Mode::Playing || lengthUs_ < 0)
        return false;
    return (!ours(r) || r.status == kStopped) && lengthMs() - *wokenPlace_ > kDroppedMs;
}

void TWinamp::follow(const PeerReading& r, bool old) {
    const bool onFragment = ours(r);
    if (onFragment && r.lengthUs >= 0)
        lengthUs_ = r.lengthUs;
    const Mode before = mode_;
    if (mode_ != Mode::Stopped) {
        if (!onFragment || r.status == kStopped) {
            // A player being closed stops, or lets its file go, a moment before it leaves the
            // bus: a fragment left well before its end is over only if the player is still
            // there after that moment. Another file playing is the listener's choice: at once.
            const bool early = (onFragment || r.status != kPlaying) && lengthUs_ >= 0 &&
                               lengthMs() - currentPosition() > kDroppedMs;
            if (early && !leftEarly_.isValid()) {
                leftAt_ = currentPosition();
                leftEarly_.start();
            }
            if (early && leftEarly_.elapsed() < kLeavingMs)
                return;
            leftEarly_.invalidate();
            leftAt_.reset();
            // Played to its end, or the player went on to something else: either way the
            // fragment is over here, and nothing else is to play in its place.
            if (!onFragment && r.status == kPlaying)
                peer_->command(QStringLiteral("Stop"));
            mode_ = Mode::Stopped;
            stopPos_ = lengthUs_ >= 0 ? lengthMs() : 0;
            heldPos_.reset();
            return;
        }
        leftEarly_.invalidate();
        leftAt_.reset();
        mode_ = r.status == kPlaying ? Mode::Playing : Mode::Paused;
    } else if (onFragment && r.status == kPlaying) {
        mode_ = Mode::Playing; // started from the player's own controls
    }
    if (staleSince_.isValid() && (mode_ != Mode::Playing || !onFragment || r.status != kPlaying ||
                                  staleSince_.elapsed() >= staleForMs_))
        endStale();
    if (mode_ != Mode::Playing)
        return;
    heldPos_.reset();
    const int reported = static_cast<int>(r.positionUs / 1000);
    if (staleSince_.isValid()) {
        // Its first place after waking is where its sound goes on from; the clock carries it
        // on past the old place the player keeps telling, until the player tells where it is.
        if (std::exchange(staleAnchor_, false)) {
            setBase(reported);
            return;
        }
        if (old)
            return;
    }
    if (shownFloor_ && clock_.Now(true) / 1000 >= *shownFloor_)
        shownFloor_.reset();
    const int predicted = static_cast<int>(clock_.Now(true) / 1000);
    if (before == Mode::Playing && reported < predicted && predicted - reported < kSmoothMs)
        setBase(predicted);
    else
        setBase(reported);
}

std::optional<PeerReading>
TWinamp::awaitReading(const std::function<bool(const PeerReading&)>& pred, int ms) {
    QElapsedTimer clock;
    clock.start();
    int unanswered = 0;
    for (;;) {
        const PeerReading r = ask();
        // One late answer is waited out; a player that is gone or misses twice in a row is not.
        if (!r.ok && (!peer_->alive() || ++unanswered > 1))
            return std::nullopt;
        if (r.ok) {
            unanswered = 0;
            if (pred(r))
                return r;
        }
        if (clock.elapsed() >= ms)
            return std::nullopt;
        serve(kAskMs);
    }
}

// A command whose answer came late may still have been carried out: what the player does next
// tells.
bool TWinamp::send(const QString& method, const QVariantList& args) {
    return peer_->command(method, args) || peer_->late();
}

bool TWinamp::commandAndAwait(const QString& method, const QString& status) {
    if (!send(method))
        return false;
    const auto r = awaitReading([&](const PeerReading& p) { return ours(p) && p.status == status; },
                                kConfirmMs);
    dirty_ = true;
    if (!r)
        return false;
    reading_ = *r;
    readAt_.restart();
    dirty_ = false;
    return true;
}

// Leaves the player paused at the start of the fragment, the fragment alone in its playlist.
bool TWinamp::putFragmentOnPeer() {
    if (!isRegularFile(fragment_) || ::access(toNative(fragment_).constData(), R_OK) != 0)
        return false;
    if (offer_.loop)
        peer_->setLoopNone();
    std::optional<PeerReading> r;
    if (loadWay_ == LoadWay::OpenUri) {
        // Built from the name's bytes, so that a name that is not UTF-8 reaches the player as is.
        const QString url = QString::fromLatin1(fileUrl(toNative(fragment_)));
        if (!send(QStringLiteral("OpenUri"), {url}))
            return false;
        // Paused before the first sound.
        peer_->command(QStringLiteral("Pause"));
        // A file it cannot play shows up and is gone again: no need to wait any longer.
        bool seen = false;
        r = awaitReading(
            [&](const PeerReading& p) {
                const bool now = ours(p);
                const bool dropped = seen && !now;
                seen = seen || now;
                return (now && p.lengthUs >= 0) || dropped;
            },
            timing_.settleMs);
        if (r && !ours(*r))
            return false;
    } else {
        // The program's command line hands the file to the running player, which starts it at
        // once: silenced until it is paused and back at the start. The path is absolute, so it
        // is never taken for an option.
        const double volume = reading_.volume;
        if (volume > 0)
            peer_->setVolume(0);
        // A command line takes text: a name that is not UTF-8 goes as an address of its bytes.
        const QByteArray native = toNative(fragment_);
        const QString argument =
            isValidUtf8(native) ? fragment_ : QString::fromLatin1(fileUrl(native));
        if (programs_.runBriefly(program_, {argument}, timing_.settleMs))
            r = awaitReading(
                [this](const PeerReading& p) { return ours(p) && p.status != kStopped; },
                timing_.settleMs);
        if (r && r->status == kPlaying) {
            peer_->command(QStringLiteral("Pause"));
            r = awaitReading(
                [this](const PeerReading& p) { return ours(p) && p.status == kPaused; },
                kConfirmMs);
        }
        if (volume > 0)
            peer_->setVolume(volume);
    }
    if (!r)
        return false;
    // Pause works only on a playing file (a player may open it stopped, and mpv's plug-in keeps
    // saying "Stopped" until its pause flag changes): stopped at the start is as good.
    if (r->status == kPlaying) {
        peer_->command(QStringLiteral("Pause"));
        r = awaitReading([this](const PeerReading& p) { return ours(p) && p.status == kPaused; },
                         kConfirmMs);
        if (!r)
            return false;
    }
    if (r->lengthUs < 0)
        r = awaitReading([this](const PeerReading& p) { return ours(p) && p.lengthUs >= 0; },
                         timing_.settleMs);
    if (!r)
        return false;
    if (r->positionUs != 0)
        peer_->setPosition(r->trackId, 0);
    lengthUs_ = r->lengthUs;
    reading_ = *r;
    reading_.positionUs = 0;
    readAt_.restart();
    dirty_ = true;
    return true;
}

void TWinamp::seekPeer(int ms) {
    endStale();
    const qint64 us = qint64(ms) * 1000;
    if (!reading_.trackId.isEmpty())
        peer_->setPosition(reading_.trackId, us);
    else
        peer_->command(QStringLiteral("Seek"), {QVariant::fromValue(us - reading_.positionUs)});
    reading_.positionUs = us;
    sentTo(ms);
    if (mode_ == Mode::Paused)
        heldPos_ = ms; // some players report the old place until they play again
}

int TWinamp::currentPosition() const {
    if (fragment_.isEmpty())
        return 0;
    int ms = 0;
    switch (mode_) {
    case Mode::Stopped:
        return stopPos_;
    case Mode::Paused:
        ms = heldPos_ ? *heldPos_ : static_cast<int>(reading_.positionUs / 1000);
        break;
    case Mode::Playing:
        ms = silentAt_ ? *silentAt_ : static_cast<int>(clock_.Now(true) / 1000);
        // The place shown through a silence does not run back once the player wakes behind it.
        if (shownFloor_)
            ms = std::max(ms, *shownFloor_);
        break;
    }
    if (lengthUs_ >= 0)
        ms = std::min(ms, lengthMs());
    return std::max(ms, 0);
}

int TWinamp::Status() {
    refresh(false);
    switch (mode_) {
    case Mode::Playing:
        return 1;
    case Mode::Paused:
        return 3;
    case Mode::Stopped:
        break;
    }
    return 0;
}

PlayerState TWinamp::State() {
    // A fragment being opened or started is not one that stopped: nothing moves on from it.
    if (busy_ && mode_ == Mode::Stopped)
        return PlayerState::Opened;
    switch (Status()) {
    case 1:
        return PlayerState::Playing;
    case 3:
        return PlayerState::Paused;
    default:
        return PlayerState::Stopped;
    }
}

int TWinamp::Position() {
    refresh(false);
    return currentPosition();
}

int TWinamp::Length() {
    refresh(false);
    if (fragment_.isEmpty())
        return 1;
    return lengthUs_ < 0 ? -1000 : lengthMs();
}

void TWinamp::SetVolume(int volume) {
    const int v = std::clamp(volume, 0, 65535) * 255 / 65535;
    if (usable())
        peer_->setVolume(v / 255.0);
}

bool TWinamp::SetSpeed(double speed) {
    if (speed == clock_.Rate())
        return true;
    if (!usable() || !(speed >= offer_.minRate && speed <= offer_.maxRate) ||
        !peer_->setRate(speed))
        return false;
    // The clock between readings runs at the new pace from here on.
    if (mode_ == Mode::Playing)
        setBase(currentPosition());
    clock_.SetRate(speed, false);
    heardPlaying_ = false;
    lookMs_ = kSoonMs;
    arm();
    return true;
}

void TWinamp::Load(const QString& path) {
    if (busy_)
        return;
    refresh(true);
    if (!answering())
        return;
    const Busy busy(busy_, [this] { settled(); });
    fragment_ = fromNative(absoluteNative(path));
    fragmentCanonical_ = canonical(fragment_);
    mode_ = Mode::Stopped;
    stopPos_ = 0;
    lengthUs_ = -1;
    heldPos_.reset();
    heardPlaying_ = false;
    wokenPlace_.reset();
    endStale();
    leftEarly_.invalidate();
    leftAt_.reset();
    if (!putFragmentOnPeer()) {
        // Not taken: the previous fragment must not stay ready to play in its place.
        peer_->command(QStringLiteral("Stop"));
    }
    dirty_ = true;
}

void TWinamp::Play() {
    if (busy_)
        return;
    refresh(true);
    if (!answering() || fragment_.isEmpty())
        return;
    const Busy busy(busy_, [this] { settled(); });
    switch (mode_) {
    case Mode::Playing:
        return;
    case Mode::Paused:
        if (commandAndAwait(QStringLiteral("Play"), kPlaying)) {
            mode_ = Mode::Playing;
            sentTo(heldPos_ ? *heldPos_ : static_cast<int>(reading_.positionUs / 1000));
            heldPos_.reset();
        }
        return;
    case Mode::Stopped:
        break;
    }
    startStopped();
}

void TWinamp::startStopped() {
    endStale();
    // From the end, a fragment plays again from its start.
    const int target = lengthUs_ >= 0 && stopPos_ >= lengthMs() ? 0 : stopPos_;
    if (!(ours(reading_) && reading_.status == kPaused) && !putFragmentOnPeer())
        return;
    const auto r = awaitReading([this](const PeerReading& p) { return ours(p); }, kConfirmMs);
    if (!r)
        return;
    if (std::abs(r->positionUs / 1000 - target) > 20)
        peer_->setPosition(r->trackId, qint64(target) * 1000);
    if (commandAndAwait(QStringLiteral("Play"), kPlaying)) {
        mode_ = Mode::Playing;
        sentTo(target);
    }
}

void TWinamp::Pause() {
    if (busy_)
        return;
    refresh(true);
    if (!answering())
        return;
    const Busy busy(busy_, [this] { settled(); });
    if (mode_ == Mode::Playing) {
        // Paused just after it was sent somewhere, a player may count what its output still held
        // as played (audacious: half a second), and its readings until then are of the place
        // before: the fragment stays where it was sent, on by the time since.
        const std::optional<int> sent = justSentPlace();
        // Paused while it still tells the old place it woke at, it is where the clock says.
        const bool woken = staleSince_.isValid() || shownFloor_;
        const int clockPlace = currentPosition();
        if (commandAndAwait(QStringLiteral("Pause"), kPaused)) {
            mode_ = Mode::Paused;
            if (sent && ours(reading_) && std::abs(reading_.positionUs / 1000 - *sent) > kSmoothMs)
                heldPos_ = *sent;
            if (woken && ours(reading_) && reading_.positionUs / 1000 < clockPlace)
                heldPos_ = clockPlace;
        }
    } else if (mode_ == Mode::Paused) {
        if (commandAndAwait(QStringLiteral("Play"), kPlaying)) {
            mode_ = Mode::Playing;
            sentTo(heldPos_ ? *heldPos_ : static_cast<int>(reading_.positionUs / 1000));
            heldPos_.reset();
        }
    }
}

// The player is only paused: its own stop would forget the place, or the file.
void TWinamp::Stop() {
    if (busy_)
        return;
    refresh(true);
    if (!answering() || mode_ == Mode::Stopped)
        return;
    const Busy busy(busy_, [this] { settled(); });
    if (mode_ == Mode::Playing) {
        const int playedTo = currentPosition();
        if (!commandAndAwait(QStringLiteral("Pause"), kPaused))
            return;
        mode_ = Mode::Paused;
        // The reading right after the pause may lag behind what was heard.
        heldPos_ = std::max(playedTo, static_cast<int>(reading_.positionUs / 1000));
    }
    stopPos_ = currentPosition();
    mode_ = Mode::Stopped;
    heldPos_.reset();
}

void TWinamp::Seek(int ms) {
    if (busy_)
        return;
    refresh(true);
    if (!answering() || fragment_.isEmpty())
        return;
    const Busy busy(busy_, [this] { settled(); });
    ms = std::max(ms, 0);
    const bool known = lengthUs_ >= 0;
    if (mode_ == Mode::Stopped) {
        stopPos_ = known ? std::min(ms, lengthMs()) : ms;
        return;
    }
    if (known && ms >= lengthMs()) {
        // Beyond the end is the end.
        if (mode_ == Mode::Playing && !commandAndAwait(QStringLiteral("Pause"), kPaused))
            return;
        mode_ = Mode::Stopped;
        stopPos_ = lengthMs();
        heldPos_.reset();
        return;
    }
    seekPeer(ms);
}

} // namespace ortavina
