#pragma once

#include <QString>

namespace ortavina {

// "%02d:%02d" of minutes and seconds with C's truncating division: minutes are not wrapped
// and negative times keep their sign (-1000 ms gives "00:-1").
QString formatTime(int ms);

// value * numerator / denominator with a 64-bit intermediate, truncated toward zero; 0 for a
// zero denominator.
int scaled(int value, int numerator, int denominator);

} // namespace ortavina
