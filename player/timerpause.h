#pragma once

#include <QTimer>

namespace ortavina {

// Keeps the position timer off for a pause-seek-play and starts it again, also when a step fails.
class TimerPause {
public:
    explicit TimerPause(QTimer* timer) : timer_(timer) { timer_->stop(); }
    ~TimerPause() { timer_->start(); }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    QTimer* timer_;
};

} // namespace ortavina
