#pragma once

#include <QString>
#include <QStringList>

namespace ortavina {

// The desktop's default application for mp3 files (audio/mpeg), as a command string whose
// program is an absolute path in quotes: "\"/usr/bin/audacious\" %U". Empty when none is set or
// its program cannot be found. Reads the mimeapps.list files and the application's .desktop
// entry the way the desktop does; runs nothing.
QString defaultAudioPlayerCommand();

// The same lookup over given folders, for tests: configuration folders and data folders in
// order of preference, and the folders to search for the program.
QString defaultAudioPlayerCommand(const QStringList& configDirs, const QStringList& dataDirs,
                                  const QStringList& programDirs);

} // namespace ortavina
