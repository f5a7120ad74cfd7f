#include "app/mediacontrols.h"

#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "player/booksession.h"
#include "player/commands.h"
#include "player/listeningcontrol.h"
#include "player/playback.h"
#include "player/volume.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ortavina {
namespace {

// A reading for the bus must not throw: an error of the device reads as nothing there.
template <typename F, typename T> T orElse(F f, T fallback) {
    try {
        return f();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

PlayerMediaControls::PlayerMediaControls(Playback& playback, Commands& commands,
                                         BookSession& session, Volume& volume, Listening& listening,
                                         Dialogs& dialogs, std::function<void()> raiseWindow,
                                         std::function<void()> closeProgram, QObject* parent)
    : MediaControls(parent), playback_(playback), commands_(commands), session_(session),
      volume_(volume), listening_(listening), dialogs_(dialogs),
      raiseWindow_(std::move(raiseWindow)), closeProgram_(std::move(closeProgram)) {}

QString PlayerMediaControls::playbackStatus() {
    switch (orElse([this] { return playback_.Backend().State(); }, PlayerState::NotReady)) {
    case PlayerState::Playing:
        return QStringLiteral("Playing");
    case PlayerState::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

bool PlayerMediaControls::loaded() {
    // Nothing open yet, or the last open failed: the device is not ready.
    return orElse([this] { return playback_.Backend().State(); }, PlayerState::NotReady) !=
           PlayerState::NotReady;
}

MediaTrack PlayerMediaControls::track() {
    const int index = playback_.CurrentFragment();
    if (!loaded() || index < 0 || index >= playback_.FragmentCount())
        return {};
    MediaTrack track;
    track.index = index;
    track.title = playback_.Title();
    track.album = session_.Caption();
    track.file = playback_.FragmentFiles().at(index);
    const int length = orElse([this] { return playback_.Backend().Length(); }, 0);
    track.lengthUs = qint64(std::max(length, 0)) * 1000;
    return track;
}

qint64 PlayerMediaControls::positionUs() {
    return qint64(std::max(orElse([this] { return playback_.Backend().Position(); }, 0), 0)) * 1000;
}

MediaAbilities PlayerMediaControls::abilities() {
    const TransportAvailability& available = playback_.Availability();
    const int index = playback_.CurrentFragment();
    MediaAbilities can;
    // Next and Previous also need somewhere to go: the media controls grey them out at the ends.
    can.next = available.toolbar && index + 1 < playback_.FragmentCount();
    can.previous = available.toolbar && index > 0;
    can.play = available.toolbar;
    can.pause = available.toolbar && available.pause;
    can.seek = available.bar;
    return can;
}

double PlayerMediaControls::volume() {
    return volume_.Slider() / 100.0;
}

bool PlayerMediaControls::busy() {
    return playback_.Opening();
}

QString PlayerMediaControls::refusal() {
    if (!dialogs_.PromptOpen())
        return {};
    return QStringLiteral("Ортавина ждёт ответа: «%1»").arg(dialogs_.PromptText());
}

void PlayerMediaControls::later(DuringPrompt prompt, std::function<void()> command) {
    QTimer::singleShot(busy() ? MprisServer::kCommandGapMs : 0, this,
                       [this, prompt, command = std::move(command)] {
                           if (busy())
                               return later(prompt, command);
                           carryOut(prompt, command);
                       });
}

void PlayerMediaControls::carryOut(DuringPrompt prompt, const std::function<void()>& command) {
    if (prompt == DuringPrompt::Dropped && dialogs_.PromptOpen())
        return;
    guarded(command)();
}

void PlayerMediaControls::click(ToolButton button, bool enabled) {
    if (enabled)
        commands_.Click(button);
}

// The transport comes from the bus side's own timer, once the calls have been answered and the
// program is not busy: carried out at once.

void PlayerMediaControls::play() {
    carryOut(DuringPrompt::Dropped,
             [this] { click(ToolButton::Play, playback_.Availability().toolbar); });
}

void PlayerMediaControls::pause() {
    carryOut(DuringPrompt::Done, [this] { click(ToolButton::Pause, abilities().pause); });
}

void PlayerMediaControls::playPause() {
    // The Pause button while playing, otherwise the Play button, which also lets the book go on
    // past this fragment.
    const bool playing = playbackStatus() == QLatin1String("Playing");
    carryOut(playing ? DuringPrompt::Done : DuringPrompt::Dropped, [this, playing] {
        if (playing)
            click(ToolButton::Pause, abilities().pause);
        else
            click(ToolButton::Play, playback_.Availability().toolbar);
    });
}

void PlayerMediaControls::stop() {
    // With a bookmark, as the button does.
    carryOut(DuringPrompt::Done,
             [this] { click(ToolButton::Stop, playback_.Availability().toolbar); });
}

void PlayerMediaControls::next() {
    carryOut(DuringPrompt::Dropped,
             [this] { click(ToolButton::NextFragment, playback_.Availability().toolbar); });
}

void PlayerMediaControls::previous() {
    carryOut(DuringPrompt::Dropped,
             [this] { click(ToolButton::PreviousFragment, playback_.Availability().toolbar); });
}

void PlayerMediaControls::seekTo(qint64 us) {
    const int ms = int(std::clamp<qint64>(us / 1000, 0, std::numeric_limits<int>::max()));
    carryOut(DuringPrompt::Dropped, [this, ms] {
        if (playback_.Availability().bar)
            playback_.SeekTo(ms);
    });
}

void PlayerMediaControls::setVolume(double volume) {
    if (!std::isfinite(volume))
        return;
    // As if the user had moved the slider there.
    volume_.MoveSlider(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

double PlayerMediaControls::rate() {
    return playback_.Speed() / 10.0;
}

double PlayerMediaControls::minimumRate() {
    return kMinSpeed / 10.0;
}

double PlayerMediaControls::maximumRate() {
    return kMaxSpeed / 10.0;
}

void PlayerMediaControls::setRate(double rate) {
    if (rate == 0) {
        later(DuringPrompt::Done, [this] { click(ToolButton::Pause, abilities().pause); });
        return;
    }
    if (!std::isfinite(rate) || rate < minimumRate() || rate > maximumRate())
        return;
    // As the speed keys would: kept for the book, and spoken when speaking is on.
    const int tenths = int(std::lround(rate * 10));
    later(DuringPrompt::Done, [this, tenths] { listening_.SetSpeed(tenths); });
}

void PlayerMediaControls::raise() {
    later(DuringPrompt::Done, [this] { raiseWindow_(); }); // it shows the prompt
}

void PlayerMediaControls::quit() {
    later(DuringPrompt::Dropped, [this] { closeProgram_(); });
}

} // namespace ortavina
