#pragma once

#include "platform/beeper.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace ortavina {

// The beep that confirms a window's activation. Activations that follow one another closely with
// no command of the listener's between them come of one change (a dialog closed: the window
// manager brings its owner forward, then the window that was active before it), and beep once.
class ActivationBeeps final : public Beeper {
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back
    // Activations within this time of the one before are the same change.
    static constexpr qint64 kBurstMs = 250;

    ActivationBeeps(Beeper* beeper, Clock clock);

    // A window was activated, with confirmation on.
    void MessageBeep() override;
    // The listener gave a command: the activation it brings is a change of its own.
    void CommandGiven();

private:
    Beeper* beeper_;
    Clock clock_;
    std::optional<qint64> last_; // the latest activation of the change under way
};

} // namespace ortavina
