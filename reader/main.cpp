// The companion reader: ortavina-reader [--] TEXT_FILE PER-MILLE%LENGTH HOME_PATH, started by the
// player in the text's folder. Shows the fragment's text where the listener is and, when the
// player's MPRIS name is in ORTAVINA_MPRIS_NAME, reads along with the voice.
#include "platform/commandline.h"
#include "platform/nativepath.h"
#include "platform/ownedwindow.h"
#include "platform/readerprotocol.h"
#include "reader/readalong.h"
#include "reader/service.h"
#include "reader/window.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>

using namespace ortavina;
using namespace ortavina::reader;

namespace {

// The arguments as the bytes they are: names need not be UTF-8.
CommandLine readerCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fromNative(argv[i]);
    return parseCommandLine(
        arguments,
        {QStringLiteral("ortavina-reader"),
         QStringLiteral("Companion reader of the Ортавина audio book player: shows the text of "
                        "the fragment being heard."),
         {{QStringLiteral("TEXT_FILE"), QStringLiteral("The text to show.")},
          {QStringLiteral("POSITION"),
           QStringLiteral("Where to open it, PER-MILLE%LENGTH_MS: thousandths of the fragment "
                          "and its length in milliseconds.")},
          {QStringLiteral("HOME_PATH"), QStringLiteral("The player's folder for book settings.")}},
         1});
}

} // namespace

int main(int argc, char** argv) {
    // Help, version and a missing text need no desktop. One of Qt's own options (-platform,
    // -style...) waits for the application, which takes them out of argv first.
    if (const CommandLine early = readerCommandLine(argc, argv);
        early.outcome != CommandLine::Outcome::Run && !early.qtOption)
        return reportCommandLine(early);
    QApplication app(argc, argv);
    const CommandLine line = readerCommandLine(argc, argv);
    if (line.outcome != CommandLine::Outcome::Run)
        return reportCommandLine(line);
    const QStringList& args = line.positional;
    // The player's window class: the reader's window is grouped with the player's under its menu
    // entry.
    QApplication::setApplicationName(QStringLiteral("ortavina"));

    ReaderOptions options;
    options.textPath = args.at(0);
    if (args.size() > 1)
        options.position = parsePositionArgument(args.at(1));
    if (args.size() > 2)
        options.homePath = args.at(2);
    options.player = parsePlayerPlace(qEnvironmentVariable(kPlayerPlaceVariable));

    TVelmaDoc window(options);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString player = qEnvironmentVariable(kMprisNameVariable);
    if (!player.isEmpty() && bus.isConnected()) {
        const qint64 lengthUs =
            options.position.lengthMs > 0 ? options.position.lengthMs * 1000 : 0;
        window.follow(new ReadAlong(bus, player, window.fragmentStem(), lengthUs, &window));
    }
    // Started by the player for a new fragment: it shows without taking the focus from the
    // player (or anything else); the listener's own press may give it the focus.
    if (qEnvironmentVariable(kQuietVariable) == QLatin1String("1"))
        window.setAttribute(Qt::WA_ShowWithoutActivating);
    // A window of its own in the player's group: the listener reaches it as any other window.
    joinGroupOf(&window, qEnvironmentVariable(kOwnerWindowVariable).toULong());
    window.show();
    auto* service = new ReaderService(bus, &window);
    // The name goes with the window, before anything else is torn down, and the program ends
    // with it: a window with an owner is never the last window Qt waits for.
    QObject::connect(&window, &TVelmaDoc::closed, service, &ReaderService::withdraw);
    QObject::connect(&window, &TVelmaDoc::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
