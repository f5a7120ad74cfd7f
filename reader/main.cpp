// The companion reader: ortavina-reader TEXT_FILE PER-MILLE%LENGTH HOME_PATH, started by the player
// in the text's folder. Shows the fragment's text where the listener is and, when the player's
// MPRIS name is in ORTAVINA_MPRIS_NAME, reads along with the voice.
#include "platform/nativepath.h"
#include "platform/ownedwindow.h"
#include "platform/readerprotocol.h"
#include "reader/readalong.h"
#include "reader/service.h"
#include "reader/window.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <vector>

using namespace ortavina;
using namespace ortavina::reader;

int main(int argc, char** argv) {
    // The arguments as the bytes they are, before Qt looks at them: names need not be UTF-8.
    std::vector<QByteArray> args(argv, argv + argc);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: ortavina-reader TEXT_FILE [PER-MILLE%%LENGTH] [HOME_PATH]\n");
        return 2;
    }
    QApplication app(argc, argv);
    // The player's window class: the reader's window is grouped with the player's under its menu
    // entry.
    QApplication::setApplicationName(QStringLiteral("ortavina"));

    ReaderOptions options;
    options.textPath = fromNative(args[1]);
    if (args.size() > 2)
        options.position = parsePositionArgument(QString::fromUtf8(args[2]));
    if (args.size() > 3)
        options.homePath = fromNative(args[3]);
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
