/*
 * Starts the program and keeps it running until the event loop ends. The platform choice comes
 * before the application object, because Qt reads it while constructing that. The book folder
 * becomes the current directory before the registry and form exist. A folder that cannot be
 * entered ends the run with 2; an exception caught here is shown and gives 0.
 */
#include "app/run.h"

#include "app/application.h"
#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "platform/mpvplayer.h"
#include "platform/registry.h"
#include "player/main.h"
#include "player/texts.h"

#include <QDir>
#include <QIcon>

#include <cstdio>

namespace ortavina {

int runApplication(int argc, char** argv) {
    // A desktop without X11 still runs the program through XWayland: docking needs
    // global window positions.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    TApplication app(argc, argv);
    TApplication::setApplicationName(texts::AppTitle);
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ortavina.png")));
    QtDialogs dialogs;
    app.setDialogs(&dialogs);

    const QStringList args = TApplication::arguments();
    if (args.size() > 1 && !QDir::setCurrent(args.at(1))) {
        std::fprintf(stderr, "ortavina: no such book folder: %s\n", qPrintable(args.at(1)));
        return 2;
    }

    try {
        IniRegistry registry(IniRegistry::defaultFilePath());
        CanberraBeeper beeper;
        Platform platform{dialogs, registry, [] { return std::make_unique<MpvPlayer>(); }, &beeper};
        // Declared last, so it is destroyed first, while the registry and beeper are still alive.
        TForm1 form(platform);
        form.FormCreate();
        // Creation itself can end the program; the event loop is then never entered.
        if (form.Terminated())
            return 0;
        form.show();
        return TApplication::exec();
    } catch (const std::exception& error) {
        app.ShowException(error);
        return 0;
    }
}

} // namespace ortavina
