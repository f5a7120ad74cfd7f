#include "player/playback.h"

#include "bookmarks/bookmarktext.h"
#include "platform/nativepath.h"
#include "player/besidefragment.h"
#include "player/catalogue.h"
#include "player/chapters.h"
#include "player/id3tag.h"
#include "player/listening.h"
#include "player/timetext.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace ortavina {
namespace {

constexpr int kJumpMs = 5000;
constexpr int kPollMs = 10;
// A scheduled tick lands this much after the change it is for, so that it is sure to see it.
constexpr int kDueMarginMs = 2;

} // namespace

// Keeps the position timer off for a pause-seek-play and starts it again, also when a step fails.
class TimerPause {
public:
    explicit TimerPause(Playback& playback) : playback_(playback) { playback_.disableTimer(); }
    ~TimerPause() { playback_.enableTimer(); }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    Playback& playback_;
};

Playback::Playback(std::unique_ptr<PlaybackBackend> mediaPlayer, ExternalPlayerFactory makeExternal,
                   QObject* parent)
    : QObject(parent), mediaPlayer_(std::move(mediaPlayer)),
      makeExternal_(std::move(makeExternal)) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kPollMs);
    Timer1->setTimerType(Qt::PreciseTimer);
    mediaNotifies_ = mediaPlayer_->SetChangeListener([this] { Wake(); });
}

Playback::~Playback() = default;

PlaybackBackend& Playback::Backend() {
    if (playerMode_ == 1 && winamp_)
        return *winamp_;
    return *mediaPlayer_;
}

void Playback::SetPlayerChoice(int mode, const QString& winampPath) {
    playerMode_ = mode;
    winampPath_ = winampPath;
}

void Playback::ConnectBackend() {
    winamp_.reset();
    peerLossTold_ = false;
    if (playerMode_ == 0) {
        applyEvenVoice();
        return;
    }
    if (makeExternal_)
        winamp_ = makeExternal_(winampPath_);
    playerMode_ = winamp_ ? 1 : 0;
    winampNotifies_ = winamp_ && winamp_->SetChangeListener([this] { Wake(); });
    if (timerEnabled_)
        enableTimer(); // polled or not, as the new back-end needs
    applySpeed();
    applyEvenVoice();
}

bool Playback::restartLostPlayer(bool keepPlace) {
    if (playerMode_ != 1 || !winamp_ || !winamp_->Gone())
        return false;
    // The chosen player is started again and set where the book was last heard; without it the
    // built-in player takes over there.
    const int kept = winamp_->Position();
    const QScopedValueRollback<bool> opening(opening_, true);
    ConnectBackend();
    if (keepPlace && current_ >= 0 && current_ < FragmentCount()) {
        Backend().Load(files_[current_]);
        Backend().Seek(kept);
    }
    return true;
}

void Playback::SetEvenVoice(bool on) {
    wantedEven_ = on;
    applyEvenVoice();
}

void Playback::applyEvenVoice() {
    // The built-in player, when not the one chosen, plays the book as it is.
    if (&Backend() != mediaPlayer_.get())
        mediaPlayer_->SetEvenVoice(false);
    Backend().SetEvenVoice(wantedEven_ && Backend().CanEvenVoice());
    emit evenVoiceChanged();
}

void Playback::SetSpeed(int tenths) {
    wantedSpeed_ = clampSpeed(tenths);
    applySpeed();
}

void Playback::applySpeed() {
    // The built-in player, when not the one chosen, goes back to the book's own pace.
    if (&Backend() != mediaPlayer_.get())
        mediaPlayer_->SetSpeed(1.0);
    const int speed = Backend().SetSpeed(wantedSpeed_ / 10.0) ? wantedSpeed_ : kNormalSpeed;
    if (speed != speed_) {
        speed_ = speed;
        emit speedChanged(speed_);
    }
    Wake(); // the display moves at another pace now
}

void Playback::setAvailability(TransportAvailability availability) {
    if (availability == availability_)
        return;
    availability_ = availability;
    emit availabilityChanged();
}

bool Playback::backendPolled() {
    return &Backend() == mediaPlayer_.get() ? !mediaNotifies_ : !winampNotifies_;
}

void Playback::enableTimer() {
    timerEnabled_ = true;
    if (backendPolled()) {
        Timer1->setSingleShot(false);
        Timer1->start(kPollMs);
    } else {
        Timer1->setSingleShot(true);
        Timer1->start(0);
    }
}

void Playback::disableTimer() {
    timerEnabled_ = false;
    Timer1->stop();
    watchPosition(false);
}

bool Playback::watchPosition(bool on) {
    dueAt_ = -1;
    if (on != watching_) {
        watching_ = on && mediaPlayer_->WatchPosition([this](int ms) { positionMoved(ms); });
        if (!on)
            mediaPlayer_->WatchPosition({});
    }
    return watching_;
}

void Playback::positionMoved(int ms) {
    if (dueAt_ < 0 || ms < dueAt_)
        return;
    dueAt_ = -1;
    Wake();
}

void Playback::Wake() {
    if (!timerEnabled_ || backendPolled())
        return; // a polled back-end is looked at within 10 ms anyway
    Timer1->setSingleShot(true);
    Timer1->start(0);
}

void Playback::scheduleNextTick() {
    if (!timerEnabled_ || backendPolled()) {
        watchPosition(false);
        return;
    }
    if (tickMissed_) {
        tickMissed_ = false;
        Wake();
        return;
    }
    // Only playback moves what the tick shows; any other change is told by the back-end.
    PlaybackBackend& backend = Backend();
    if (backend.State() != PlayerState::Playing) {
        watchPosition(false);
        return;
    }
    const TickInfo now{PlayerState::Playing, backend.Position(), backend.Length()};
    const int due = view_->NextVisibleChange(now);
    if (due < 0) {
        watchPosition(false);
        return;
    }
    // The built-in player's place moves on in steps, a block of sound at a time: the tick comes
    // with the step that reaches the change, where a timer would come early and look again.
    if (&backend == mediaPlayer_.get() && watchPosition(true)) {
        dueAt_ = due;
        return;
    }
    watchPosition(false);
    // Book time passes speed times faster than the clock.
    qint64 wait =
        std::max<qint64>((qint64{due} - now.position) * kNormalSpeed / speed_, 0) + kDueMarginMs;
    // While the sound is held up the position stands still: look no more often than a poll would.
    if (now.position == scheduledFrom_)
        wait = std::max<qint64>(wait, kPollMs);
    scheduledFrom_ = now.position;
    Timer1->setSingleShot(true);
    Timer1->start(static_cast<int>(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

bool Playback::BuildCatalogue(const QString& folder) {
    for (;;) {
        files_ = BuildCatalogueList(folder);
        if (!files_.isEmpty())
            return true;
        if (!host_->AskForDisc())
            return false;
    }
}

bool Playback::OpenFragment(int index) {
    if (index < 0 || index >= FragmentCount())
        return false;
    const QString path = files_[index];
    while (!isRegularFile(path)) {
        if (!host_->AskForDisc()) {
            host_->CloseProgram();
            return false;
        }
    }
    title_ = fragmentTitle(path);
    view_->ShowTitle(title_);
    current_ = index;
    restartLostPlayer(false);
    {
        const QScopedValueRollback<bool> opening(opening_, true);
        Backend().SetTitle(title_);
        Backend().Load(path);
    }
    enableTimer();
    view_->ShowFragmentOpened();
    setAvailability({true, availability_.pause, availability_.bar});
    Backend().Play();
    setPlayRequested(1);
    emit fragmentOpened(index, path);

    const QString page = illustrationPageFor(path);
    if (!page.isNull())
        view_->ShowIllustrations(page);
    return true;
}

void Playback::setPlayRequested(int value) {
    playRequested_ = value;
    // What the end of the open fragment opens, readied while it plays: only when the book is
    // to go on by itself.
    const int next = current_ + 1;
    const bool goesOn = value == 1 && next < FragmentCount() && isRegularFile(files_[next]);
    Backend().PrepareNext(goesOn ? files_[next] : QString());
}

int Playback::FindFragment(const QString& name) const {
    return findFragment(files_, name);
}

void Playback::OpenLinkedFragment(const QString& path) {
    const int index = FindFragment(path);
    if (index >= 0)
        OpenFragment(index);
}

void Playback::Play() {
    restartLostPlayer(true);
    if (Backend().State() != PlayerState::Playing) {
        setPlayRequested(1);
        Backend().Play();
        tellIfSilent();
    }
}

void Playback::tellIfSilent() {
    outputLostNoticed_ = Backend().OutputLost();
    if (outputLostNoticed_)
        emit soundLost();
}

void Playback::Pause() {
    if (Backend().State() == PlayerState::Playing)
        Backend().Pause();
}

void Playback::HaltWithBookmark() {
    const QScopedValueRollback<bool> halting(halting_, true);
    // The bookmark is taken where playback halted, before any rewind: an external player is
    // paused at that moment, the built-in one stopped.
    if (Backend().External()) {
        if (Backend().State() == PlayerState::Playing)
            Backend().Pause();
        host_->SetBookmark();
        Backend().Stop();
    } else {
        Backend().Stop();
        host_->SetBookmark();
    }
}

bool Playback::beginStop() {
    if (halting_)
        return false; // a stop while a halt's bookmark is being saved: that halt goes on to its end
    if (!isActive(Backend().State())) {
        view_->ShowTransport(TransportButton::None);
        return false;
    }
    setPlayRequested(0);
    view_->ShowTransport(TransportButton::Stop);
    return true;
}

void Playback::StopWithBookmark() {
    if (!beginStop())
        return;
    HaltWithBookmark();
    Backend().Seek(0);
    emit seeked(Backend().Position());
}

void Playback::PlainStop() {
    if (!beginStop())
        return;
    Backend().Stop();
    Backend().Seek(0);
    emit seeked(Backend().Position());
}

bool Playback::TogglePlay() {
    // Leaves PlayRequested alone: after a stop, a fragment started here is not followed.
    if (Backend().State() == PlayerState::Playing) {
        Backend().Pause();
        view_->ShowTransport(TransportButton::Pause);
        return true;
    }
    restartLostPlayer(true);
    Backend().Play();
    view_->ShowTransport(TransportButton::Play);
    tellIfSilent();
    return false;
}

void Playback::seekAndPlay(int target) {
    PlaybackBackend& backend = Backend();
    backend.Seek(target);
    // A target at or past the end ends the fragment as playing to it would: the next tick moves
    // the book on. Play there would only start the fragment again.
    const int length = backend.Length();
    if (length > 1 && backend.Position() >= length)
        return;
    backend.Play();
}

void Playback::JumpBack() {
    if (Backend().External())
        Backend().Pause();
    const int position = Backend().Position();
    seekAndPlay(position >= kJumpMs ? position - kJumpMs : 0);
    emit seeked(Backend().Position());
}

void Playback::JumpForward() {
    if (Backend().External())
        Backend().Pause();
    const int position = Backend().Position();
    seekAndPlay(position > std::numeric_limits<int>::max() - kJumpMs
                    ? std::numeric_limits<int>::max()
                    : position + kJumpMs);
    emit seeked(Backend().Position());
}

void Playback::jumpTo(int target) {
    {
        const TimerPause pause(*this);
        Backend().Pause();
        seekAndPlay(target);
    }
    emit seeked(Backend().Position());
}

void Playback::SeekBar(int value) {
    jumpTo(scaled(Backend().Length(), value, 1000));
    setPlayRequested(1);
}

void Playback::SeekTo(int ms) {
    jumpTo(ms);
    setPlayRequested(1);
}

void Playback::HaltForClose() {
    setPlayRequested(0);
    if (isActive(Backend().State()))
        HaltWithBookmark();
}

void Playback::ResumeBookmark(const QString& positionText) {
    // The built-in player is stopped whichever back-end is chosen: after a switch it may still
    // be the one that plays.
    if (mediaPlayer_->State() == PlayerState::Playing)
        mediaPlayer_->Stop();
    const auto place = parseBookmarkPosition(positionText);
    if (!place || !OpenFragment(place->fragment))
        return;
    jumpTo(place->resumeMs);
    setPlayRequested(1);
}

void Playback::NextFragment() {
    OpenFragment(current_ + 1);
}

void Playback::PreviousFragment() {
    if (current_ > 0)
        OpenFragment(current_ - 1);
}

void Playback::NextChapter() {
    if (const int start = nextChapterStart(files_, current_); start >= 0)
        OpenFragment(start);
}

void Playback::PreviousChapter() {
    if (const int start = previousChapterStart(files_, current_); start >= 0)
        OpenFragment(start);
}

void Playback::Timer1Timer() {
    // A tick may sit in a modal prompt (auto-advance); ticks meanwhile are dropped.
    if (inTick_) {
        tickMissed_ = true;
        return;
    }
    inTick_ = true;
    struct Reset {
        Playback& playback;
        ~Reset() {
            playback.inTick_ = false;
            try {
                playback.scheduleNextTick();
            } catch (const std::exception&) {
                // Nothing is playing that could be shown; the next change wakes the timer.
            }
        }
    } reset{*this};

    PlaybackBackend& backend = Backend();
    if (backend.Gone() && !peerLossTold_) {
        // The external player left: the book stays where it was last known to be, marked, and
        // the listener is told once. Nothing moves on from a fragment not seen to its end.
        // Only a place that was being heard is marked: a fragment that stood stopped was not.
        peerLossTold_ = true;
        setPlayRequested(0);
        view_->ShowTransport(TransportButton::Stop);
        if (isActive(noticedState_))
            host_->SetBookmark();
        host_->PeerLost();
    }
    if (backend.OutputLost() != outputLostNoticed_) {
        // The sound went or came back: the transport shows whether the book plays or waits.
        outputLostNoticed_ = backend.OutputLost();
        if (isActive(backend.State()))
            view_->ShowTransport(backend.State() == PlayerState::Playing ? TransportButton::Play
                                                                         : TransportButton::Pause);
        if (outputLostNoticed_)
            emit soundLost();
    }
    if (const PlayerState state = backend.State(); state != noticedState_) {
        noticedState_ = state;
        emit stateChanged(state);
    }
    const bool pause = isActive(backend.State());
    view_->ShowPauseEnabled(pause);
    // Only the built-in player reports NotReady (nothing open, or the last open failed).
    if (backend.State() == PlayerState::NotReady) {
        view_->ShowNotReady();
        setAvailability({false, pause, false});
        return;
    }
    view_->ShowTick({backend.State(), backend.Position(), backend.Length()});
    setAvailability({true, pause, true});
    if (backend.State() == PlayerState::Stopped && playRequested_ == 1) {
        const QScopedValueRollback<bool> goingOn(goingOn_, true); // a failed open throws
        OpenFragment(current_ + 1);
    }
}

} // namespace ortavina
