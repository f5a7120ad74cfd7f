#pragma once

#include <QString>
#include <QStringList>

namespace ortavina {

// The desktop's default application for mp3 files (audio/mpeg), as a command string whose
// program is an absolute path in quotes: "\"/usr/bin/audacious\" %U". Empty when none is set or
// its program cannot be found. Found the way the desktop finds it (`xdg-mime query default`): the
// mimeapps.list files, desktop-specific ones first, then the applications that the lists add
// and the desktop entries themselves announce (mimeinfo.cache), less those the lists remove.
// Runs nothing.
QString defaultAudioPlayerCommand();

// The same lookup over given folders, for tests: configuration folders and data folders in
// order of preference, the folders to search for the program (empty: PATH), and the names the
// current desktop goes by (as XDG_CURRENT_DESKTOP lists them).
QString defaultAudioPlayerCommand(const QStringList& configDirs, const QStringList& dataDirs,
                                  const QStringList& programDirs, const QStringList& desktops = {});

} // namespace ortavina
