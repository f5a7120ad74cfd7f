#pragma once

#include <QString>

namespace ortavina {

// Where the program keeps what it can work out again (the fragments' lengths, the reader's
// alignments): `$XDG_CACHE_HOME/ortavina`, by default `~/.cache/ortavina`. Not made here: what
// writes there makes the folders it writes into.
QString cacheFolder();

} // namespace ortavina
