/*
 * Turns an argument list into a CommandLine value, and such a value into terminal output and an
 * exit code. Parsing prints nothing and never exits, so the caller decides what to do with the
 * outcome. A syntax error wins over help, help over version, and only then are the positional
 * arguments counted against the syntax. The message built on the way is what reportCommandLine
 * later prints.
 */
#include "platform/commandline.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>

namespace ortavina {
namespace {

// What QGuiApplication, QApplication and the X11 platform take from the command line.
bool isQtOption(const QString& name) {
    static const QStringList names = {"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qmljsdebugger",
                                      "qwindowgeometry",
                                      "qwindowicon",
                                      "qwindowtitle",
                                      "reverse",
                                      "session",
                                      "display",
                                      "geometry",
                                      "style",
                                      "stylesheet",
                                      "widgetcount",
                                      "name",
                                      "title",
                                      "visual",
                                      "ncols",
                                      "cmap",
                                      "im",
                                      "inputstyle",
                                      "nograb",
                                      "dograb",
                                      "sync",
                                      "testability"};
    // Exact, case-sensitive match on the name without its dashes.
    return names.contains(name);
}

} // namespace

QString programVersion() {
    // The macro must expand to a string literal, since QStringLiteral works at compile time.
    return QStringLiteral(ORTAVINA_VERSION);
}

CommandLine parseCommandLine(const QStringList& arguments, const CommandLineSyntax& syntax) {
    QCommandLineParser parser;
    parser.setApplicationDescription(syntax.description);
    // -platform and its kind are words, never bundles of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options come first: after the first positional argument, "-7%60000" is a position.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Not Qt's own --help, which adds a --help-all with Qt's options that only its exit can show.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    QString usage;
    // With two arguments, book and position, and required = 1, usage becomes " book [position]".
    for (qsizetype i = 0; i < syntax.arguments.size(); ++i) {
        const auto& argument = syntax.arguments.at(i);
        const QString shown = i < syntax.required ? argument.name : '[' + argument.name + ']';
        parser.addPositionalArgument(argument.name, argument.description, shown);
        usage += ' ' + shown;
    }

    CommandLine line;
    // Fills the shared line and returns a copy of it, so anything else the result must carry, such
    // as qtOption, has to be set before the call.
    const auto error = [&](const QString& what) {
        line.outcome = CommandLine::Outcome::Error;
        line.message =
            syntax.program + QStringLiteral(": ") + what +
            QStringLiteral("\nTry '%1 --help' for more information.").arg(syntax.program);
        return line;
    };
    // parse() only reports failure, whereas process() would print and end the program itself.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // The empty check matters: all_of is true for an empty list, and errors such as a value
        // given to --help name no unknown option. One foreign option among Qt's own also makes
        // this false.
        line.qtOption =
            !unknown.isEmpty() && std::all_of(unknown.begin(), unknown.end(), isQtOption);
        return error(parser.errorText());
    }
    // Tested before the positional count, so --help works without the required arguments.
    if (parser.isSet(help)) {
        line.outcome = CommandLine::Outcome::Help;
        // The usage line names the program as it is typed, not the path it was started by.
        QString text = parser.helpText();
        // Replaces only the first line of Qt's text, up to its newline.
        text.replace(0, text.indexOf('\n'),
                     QStringLiteral("Usage: %1 [options]%2").arg(syntax.program, usage));
        line.message = text;
        return line;
    }
    if (parser.isSet(version)) {
        line.outcome = CommandLine::Outcome::Version;
        line.message = syntax.program + ' ' + programVersion() + '\n';
        return line;
    }
    line.positional = parser.positionalArguments();
    // The count given is also the index of the first one missing: with two required and one given,
    // at(1) is named. This needs required to be no larger than the argument list.
    if (line.positional.size() < syntax.required)
        return error(
            QStringLiteral("missing %1").arg(syntax.arguments.at(line.positional.size()).name));
    // Here the number of declared arguments is the index of the first surplus one.
    if (line.positional.size() > syntax.arguments.size())
        return error(QStringLiteral("unexpected argument: %1")
                         .arg(line.positional.at(syntax.arguments.size())));
    return line;
}

int reportCommandLine(const CommandLine& line) {
    switch (line.outcome) {
    case CommandLine::Outcome::Run:
        return 0;
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
        // fputs adds no newline, so these messages bring their own; the error branch adds one.
        std::fputs(line.message.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    case CommandLine::Outcome::Error:
        std::fprintf(stderr, "%s\n", line.message.toLocal8Bit().constData());
        return 2;
    }
    // Reached only if outcome holds a value outside the enum.
    return 2;
}

} // namespace ortavina
