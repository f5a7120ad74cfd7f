/*
 * Passes a beep on only after a command or a gap of at least 250 ms: requests at 0, 200 and 400 ms
 * sound once.
 */
#include "player/activationbeeps.h"

#include <utility>

namespace ortavina {

ActivationBeeps::ActivationBeeps(Beeper* beeper, Clock clock)
    : beeper_(beeper), clock_(std::move(clock)) {}

void ActivationBeeps::MessageBeep() {
    const qint64 now = clock_();
    const bool sameChange = last_ && now - *last_ < kBurstMs;
    last_ = now; // each one carries the change on
    if (!sameChange && beeper_)
        beeper_->MessageBeep();
}

void ActivationBeeps::CommandGiven() {
    last_.reset();
}

} // namespace ortavina
