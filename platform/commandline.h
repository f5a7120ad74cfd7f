#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ortavina {

// The version of the build, as the package, the description and the manual pages give it.
QString programVersion();

// What a program's command line takes besides --help and --version: its positional arguments.
struct CommandLineSyntax {
    struct Argument {
        QString name;        // as the help shows it
        QString description; // one line
    };
    QString program;     // the program's name, as the listener types it
    QString description; // one line about the program
    QList<Argument> arguments;
    qsizetype required = 0; // the first ones must be given; the rest may be left out
};

// What the command line asks for. The options come first; "--" or the first positional argument
// ends them: an argument after it is positional whatever it looks like.
struct CommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    QString message; // the help, the version line or what is wrong
    QStringList positional;
    // An option unknown here that is one of Qt's own: the application takes those out first.
    bool qtOption = false;
};

// arguments[0] is the program as started.
CommandLine parseCommandLine(const QStringList& arguments, const CommandLineSyntax& syntax);

// Prints the help or the version to the standard output or what is wrong to the standard error,
// and gives the exit code for it: 0, or 2 for an error.
int reportCommandLine(const CommandLine& line);

} // namespace ortavina
