#pragma once

#include <QString>

namespace ortavina {

// "%02d:%02d" of minutes and seconds with C's truncating division: minutes are not wrapped
// and negative times keep their sign (-1000 ms gives "00:-1").
QString formatTime(int ms);

// value * numerator / denominator with a 64-bit intermediate, truncated toward zero; 0 for a
// zero denominator.
int scaled(int value, int numerator, int denominator);

// The first position (ms) at which a bar widthPx pixels wide, showing position * maximum /
// length, draws its thumb on another pixel; past any int when it never will.
long long nextBarPixelAt(int position, int length, int maximum, int widthPx);

} // namespace ortavina
