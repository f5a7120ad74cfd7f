#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ortavina {

// Where and how the companion reader is started for a fragment.
struct ReaderLaunch {
    QString folder;   // the reader's working directory: the text's folder
    QString fileName; // the text file's bare name, its first argument
};

// The text of a fragment: its path with everything from the last "." replaced by ".txt";
// nothing when the path has no "." at all.
std::optional<QString> readerTextFor(const QString& fragmentPath);

// The text file split at its last "/": folder and bare name. A text directly in the root
// folder gets "/" as its folder.
ReaderLaunch splitReaderText(const QString& textPath);

// The position in thousandths of the fragment, as the position bar shows it (0..1000).
int readerPerMille(qint64 positionMs, qint64 lengthMs);

// The reader's arguments after "--": the bare file name, "<per-mille>%<length>" and the home path,
// each one argument whatever it holds. Held paths go back to the bytes on disk.
QList<QByteArray> readerArguments(const QString& fileName, int perMille, int lengthMs,
                                  const QString& homePath);

// A started program, as far as the player keeps track of it: whether it is still running.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    virtual qint64 pid() const = 0;
    virtual bool running() const = 0;
    // Ends it (SIGTERM) if it is still running.
    virtual void end() = 0;
};

// Starts program (a path) with arguments in folder, detached in a session of its own, with the
// extra environment variables given; no shell anywhere. Nothing when it could not be started.
// Its exit is collected in the background, so that it never lingers as a zombie.
std::unique_ptr<StartedProgram> startProgramIn(const QString& program,
                                               const QList<QByteArray>& args, const QString& folder,
                                               const QList<QByteArray>& extraEnvironment);

} // namespace ortavina
