#pragma once

#include <QString>

class QWidget;

namespace ortavina {

class Dialogs;
class Registry;

// Only an absolute path names a home folder: an empty or relative one would put the settings
// files wherever the book happens to be run from.
bool isHomeFolder(const QString& path);

// $HOME/murkel: offered when nothing is remembered yet.
QString defaultHomePath();

// Creates every missing level of path; on the first level that cannot be made, says so and
// returns false.
bool MakePath(const QString& path, Dialogs& dialogs, QWidget* parent);

// The remembered home folder, or the one the user names (asked until it exists or can be made),
// which is then remembered. Only an absolute path counts: an empty or relative one, stored or
// entered, is asked for again. When the store cannot be opened the default is used silently.
QString DetermineHomePath(Registry& registry, Dialogs& dialogs, QWidget* parent,
                          const QString& caption);

} // namespace ortavina
