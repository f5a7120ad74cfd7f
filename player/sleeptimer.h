#pragma once

#include "player/listening.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace ortavina {

class Playback;

// How long the sleep timer's steps take; tests shorten them.
struct SleepTimings {
    int minuteMs = 60 * 1000;
    int fadeMs = 10 * 1000; // the fade over the last seconds
    int stepMs = 100;       // the fade's steps
    int endMarginMs = 1000; // "end of this fragment" is quiet this long before the end
};

// The sleep timer: after the chosen minutes, or near the end of the fragment playing, the sound
// fades out, then playback pauses with a bookmark at the place where the fade began. Any command
// during the fade ends it at once and switches the timer off. Idle while it waits: one timer to
// the fade's start, steps only while fading.
class SleepTimer : public QObject {
    Q_OBJECT
public:
    SleepTimer(Playback& playback, SleepTimings timings, QObject* parent = nullptr);
    ~SleepTimer() override;

    SleepChoice Choice() const { return choice_; }
    void Set(SleepChoice choice);
    bool Fading() const { return fading_; }
    // A command of the user's: a fade under way ends and the sound comes back.
    void CommandGiven();
    // Playback sought, changed its state or its pace: "end of this fragment" is reckoned again.
    void PlaybackMoved();
    // Another fragment was opened.
    void FragmentOpened();

signals:
    void choiceChanged(SleepChoice choice);
    // The fade is over: playback is to pause, with a bookmark at fragment and position (ms),
    // where the fade began.
    void asleep(int fragment, int position);

private:
    void arm();
    void startFade();
    void fadeStep();
    void endFade(); // the sound back at its full level

    Playback& playback_;
    SleepTimings timings_;
    SleepChoice choice_ = SleepChoice::Off;
    QTimer wait_;
    QTimer steps_;
    QElapsedTimer fadeClock_;
    bool fading_ = false;
    int fadeFragment_ = 0;
    int fadePosition_ = 0;
};

} // namespace ortavina
