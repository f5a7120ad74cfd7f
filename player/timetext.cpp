#include "player/timetext.h"

#include <limits>

namespace ortavina {

QString formatTime(int ms) {
    return QString::asprintf("%02d:%02d", ms / 60000, (ms / 1000) % 60);
}

int scaled(int value, int numerator, int denominator) {
    if (denominator == 0)
        return 0;
    const long long r = static_cast<long long>(value) * numerator / denominator;
    if (r > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (r < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

} // namespace ortavina
