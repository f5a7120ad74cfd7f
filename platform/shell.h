#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ortavina {

// Hands a link's DOS path to the desktop: documents and web addresses open in their default
// application. A book is written by strangers, so this never starts a program.
class Shell {
public:
    virtual ~Shell() = default;
    // True when something was handed to the desktop; callers ignore the result as a failed
    // shell call is ignored.
    virtual bool open(const QString& dosPath) = 0;
};

class DesktopShell final : public Shell {
public:
    bool open(const QString& dosPath) override;
};

// Where a DOS path goes: an http, https or mailto address as it is; a local file or folder (a
// relative path taken from currentDir) as the file URL of what it resolves to (links followed)
// when that is a regular file or a folder and no program or launcher. Nothing for any other
// scheme, a missing file, a pipe or device, or anything that could run.
std::optional<QUrl> shellTarget(const QString& dosPath, const QString& currentDir);

// A file that opening would run: anything with a run bit, a desktop entry, an executable or
// installer of any system, an application image.
bool isLauncher(const QString& localPath);

} // namespace ortavina
