/*
 * Estimates a playing position from the last one set and the time elapsed since, computed on
 * request without a timer.
 */
#include "platform/positionclock.h"

#include <cmath>

namespace ortavina {

qint64 carriedPosition(qint64 baseUs, qint64 elapsedMs, double rate) {
    return baseUs + std::llround(static_cast<double>(elapsedMs) * 1000.0 * rate);
}

qint64 clockTimeTo(qint64 fromMs, qint64 toMs, double rate) {
    if (toMs <= fromMs || !(rate > 0))
        return 0;
    return std::llround(static_cast<double>(toMs - fromMs) / rate);
}

void PositionClock::Set(qint64 us) {
    baseUs_ = us;
    since_.start();
}

void PositionClock::SetRate(double rate, bool running) {
    // Time already elapsed is settled at the old rate first; otherwise the new rate would apply to
    // it too.
    if (running)
        Set(Now(true));
    rate_ = rate;
}

qint64 PositionClock::Now(bool running) const {
    if (!running || !since_.isValid())
        return baseUs_;
    return carriedPosition(baseUs_, since_.elapsed(), rate_);
}

} // namespace ortavina
