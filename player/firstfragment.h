#pragma once

#include <QString>

namespace ortavina {

class Registry;

// The fragment the book in the current folder opens with when nothing on the way needs asking:
// start.ini read, the home folder remembered, the book's settings file read whole with the
// built-in player its choice; the first bookmark's fragment, else the first. Empty when any of
// that is not so, or the file is not there: start-up then takes its usual course, which asks.
// Only read, never written: a guess the player may act on ahead of time.
QString expectedFirstFragment(Registry& registry);

} // namespace ortavina
