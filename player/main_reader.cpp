// Comfortable reading: the companion reader follows the current fragment's printed text.
#include "player/main.h"

namespace ortavina {

void TForm1::ToolButton16Click() {
    // Only the mode switch so far; starting and closing the reader program is not built yet,
    // so the toolbar button is not wired either.
    ReaderOn = 1 - ReaderOn;
    ReaderLaunching = 0;
}

} // namespace ortavina
