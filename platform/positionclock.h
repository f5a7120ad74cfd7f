#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace ortavina {

// Where a position that was baseUs has got to after elapsedMs of clock time at rate (media time per
// clock time).
qint64 carriedPosition(qint64 baseUs, qint64 elapsedMs, double rate);
// The clock time, in ms, a position at fromMs takes to reach toMs at rate; 0 when it is there.
qint64 clockTimeTo(qint64 fromMs, qint64 toMs, double rate);

// A playing position between readings: the last one known, carried forward by the clock at the
// playing rate, as desktop media applets show a player's position.
class PositionClock {
public:
    // The position is known to be `us` now.
    void Set(qint64 us);
    // The rate (media time per clock time) from now on; a running position keeps where it got to.
    void SetRate(double rate, bool running);
    double Rate() const { return rate_; }
    // The position now: the last one known, moved on by the clock while running.
    qint64 Now(bool running) const;

private:
    qint64 baseUs_ = 0;
    double rate_ = 1.0;
    QElapsedTimer since_;
};

} // namespace ortavina
