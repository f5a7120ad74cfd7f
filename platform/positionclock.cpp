#include "platform/positionclock.h"

#include <cmath>

namespace ortavina {

void PositionClock::Set(qint64 us) {
    baseUs_ = us;
    since_.start();
}

void PositionClock::SetRate(double rate, bool running) {
    if (running)
        Set(Now(true));
    rate_ = rate;
}

qint64 PositionClock::Now(bool running) const {
    if (!running || !since_.isValid())
        return baseUs_;
    return baseUs_ + std::llround(static_cast<double>(since_.elapsed()) * 1000.0 * rate_);
}

} // namespace ortavina
