/*
 * Turns playing times into text and into bar positions, with integer arithmetic only;
 * nextBarPixelAt builds on scaled to find when the thumb next moves.
 */
#include "player/timetext.h"

#include <algorithm>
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

long long nextBarPixelAt(int position, int length, int maximum, int widthPx) {
    constexpr long long never = std::numeric_limits<long long>::max();
    if (length <= 0 || maximum <= 0)
        return never;
    const long long span = widthPx > 0 ? widthPx : 1;
    const long long value = std::clamp<long long>(scaled(position, maximum, length), 0, maximum);
    const long long pixel = value * span / maximum;
    // With length 60000, maximum 1000 and 200 pixels, position 1000 has value 16 on pixel 3; pixel
    // 4 starts at value 20, first reached at 1200 ms.
    const long long nextValue = ((pixel + 1) * maximum + span - 1) / span; // ceil
    if (nextValue > maximum)
        return never;
    return (nextValue * length + maximum - 1) / maximum; // ceil
}

} // namespace ortavina
