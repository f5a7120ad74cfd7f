#include "player/sleeptimer.h"

#include "player/playback.h"

#include <algorithm>
#include <limits>

namespace ortavina {
namespace {

int clampedMs(qint64 ms) {
    return static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

SleepTimer::SleepTimer(Playback& playback, SleepTimings timings, QObject* parent)
    : QObject(parent), playback_(playback), timings_(timings) {
    wait_.setSingleShot(true);
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, &SleepTimer::startFade);
    steps_.setInterval(timings_.stepMs);
    connect(&steps_, &QTimer::timeout, this, &SleepTimer::fadeStep);
}

void SleepTimer::PlaybackMoved() {
    // "End of this fragment" follows the place, the pace and the fragment playing.
    if (choice_ == SleepChoice::FragmentEnd && !fading_)
        arm();
}

void SleepTimer::FragmentOpened() {
    // The book went on to the next fragment while the end of the last one faded.
    if (fading_ && choice_ == SleepChoice::FragmentEnd) {
        fadeClock_.invalidate(); // the fade is over at once
        fadeStep();
    } else {
        PlaybackMoved();
    }
}

SleepTimer::~SleepTimer() {
    if (fading_)
        endFade();
}

void SleepTimer::Set(SleepChoice choice) {
    if (fading_)
        endFade();
    wait_.stop();
    choice_ = choice;
    if (choice_ != SleepChoice::Off)
        arm();
    emit choiceChanged(choice_);
}

void SleepTimer::arm() {
    if (const int minutes = sleepMinutes(choice_); minutes > 0) {
        wait_.start(clampedMs(qint64{minutes} * timings_.minuteMs - timings_.fadeMs));
        return;
    }
    // The end of the fragment: in clock time, at the speed playing now.
    wait_.stop();
    try {
        PlaybackBackend& backend = playback_.Backend();
        if (backend.State() != PlayerState::Playing)
            return; // armed again when it plays
        const qint64 left = qint64{backend.Length()} - backend.Position();
        const qint64 clock = left * kNormalSpeed / std::max(playback_.Speed(), 1);
        wait_.start(clampedMs(clock - timings_.fadeMs - timings_.endMarginMs));
    } catch (const std::exception&) {
        // Nothing open: nothing plays to an end.
    }
}

void SleepTimer::startFade() {
    PlaybackBackend& backend = playback_.Backend();
    bool playing = false;
    try {
        playing = backend.State() == PlayerState::Playing;
        fadePosition_ = backend.Position();
    } catch (const std::exception&) {
    }
    if (!playing) {
        if (choice_ != SleepChoice::FragmentEnd)
            Set(SleepChoice::Off); // nothing to put to sleep: the time is up all the same
        return;
    }
    fadeFragment_ = playback_.CurrentFragment();
    fading_ = true;
    fadeClock_.start();
    steps_.start();
}

void SleepTimer::fadeStep() {
    const qint64 elapsed = fadeClock_.isValid() ? fadeClock_.elapsed() : timings_.fadeMs;
    const double level = 1.0 - double(elapsed) / std::max(timings_.fadeMs, 1);
    if (level > 0) {
        playback_.Backend().SetFadeLevel(level);
        return;
    }
    playback_.Backend().SetFadeLevel(0);
    steps_.stop();
    emit asleep(fadeFragment_, fadePosition_);
    Set(SleepChoice::Off);
}

void SleepTimer::endFade() {
    steps_.stop();
    fading_ = false;
    playback_.Backend().SetFadeLevel(1.0); // paused by now, or heard again at once
}

void SleepTimer::CommandGiven() {
    if (fading_)
        Set(SleepChoice::Off);
}

} // namespace ortavina
