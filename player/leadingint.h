#pragma once

#include <QStringView>

namespace ortavina {

// The number at the start of a text, read the way C's atoi reads it: leading blanks, an optional
// sign, digits; anything else ends the number; no digits gives 0; out of range saturates.
int parseLeadingInt(QStringView text);

} // namespace ortavina
