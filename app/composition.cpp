// How the program is put together: the desktop's services, the back-ends, the playback logic and
// the windows, and what connects them.
#include "app/composition.h"

#include "app/application.h"
#include "app/mediacontrols.h"
#include "bookmarks/settingsfile.h"
#include "platform/beeper.h"
#include "platform/defaultplayer.h"
#include "platform/dialogs.h"
#include "platform/mprisserver.h"
#include "platform/mpvplayer.h"
#include "platform/nativepath.h"
#include "platform/programs.h"
#include "platform/pulsemixer.h"
#include "platform/qttranslations.h"
#include "platform/registry.h"
#include "platform/sessionbus.h"
#include "platform/shell.h"
#include "platform/speech.h"
#include "platform/terminationsignals.h"
#include "platform/windowsystem.h"
#include "player/besidefragment.h"
#include "player/listeningcontrol.h"
#include "player/mainwindow.h"
#include "player/texts.h"
#include "player/volume.h"
#include "ui_mainwindow.h"
#include "winamp/externalplayer.h"
#include "windows/comfortreading.h"

#include <QDBusConnection>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <cstdio>

namespace ortavina {

Program::Program(Seams seams)
    : seams_(std::move(seams)),
      platform_(std::make_unique<Platform>(Platform{
          seams_.dialogs, seams_.registry, seams_.beeper, seams_.readPlayerCommand, seams_.programs,
          seams_.makeExternalPlayer, seams_.shell, seams_.trayAvailable})) {
    if (seams_.makeMixer)
        mixer_ = seams_.makeMixer();
    playback_ = std::make_unique<Playback>(seams_.makeMediaPlayer(), seams_.makeExternalPlayer);
    volume_ = std::make_unique<Volume>(mixer_.get(), *playback_);
    form_ = std::make_unique<TForm1>(*platform_, *playback_, *volume_);
    wireComfortReading();
    wireListening();
    // Errors that end a handler reach the main window's handler.
    if (auto* app = TApplication::instance())
        app->OnException = [this](const std::exception& error) { form_->AppException(error); };
}

void Program::wireComfortReading() {
    // The back-end's answers; a device that raises an error has none to give here.
    auto ask = [this](int (PlaybackBackend::*query)(), int otherwise) {
        return [this, query, otherwise] {
            try {
                return (playback_->Backend().*query)();
            } catch (const std::exception&) {
                return otherwise;
            }
        };
    };
    ComfortReadingHost host{[this] {
                                const int i = playback_->CurrentFragment();
                                return i >= 0 && i < playback_->FragmentCount()
                                           ? playback_->FragmentFiles().at(i)
                                           : QString();
                            },
                            ask(&PlaybackBackend::Length, -1), ask(&PlaybackBackend::Position, 0),
                            [this] { return form_->Book().HomePath; },
                            [this] { return MediaControlsName(); }};
    comfortReading_ = std::make_unique<ComfortReading>(
        seams_.readerProgram.isEmpty() ? ComfortReading::besideExecutable() : seams_.readerProgram,
        std::move(host));
    form_->SetComfortReading(comfortReading_.get());
    // A fragment with its own page gets the reader replaced by one for its text.
    QObject::connect(playback_.get(), &Playback::fragmentOpened, comfortReading_.get(),
                     [reading = comfortReading_.get()](int, const QString& path) {
                         const QString page = replaceLastExtension(path, QStringLiteral(".htm"));
                         if (!page.isNull() && isRegularFile(page))
                             reading->Relaunch();
                     });
}

void Program::wireListening() {
    if (seams_.makeSpeech)
        speech_ = seams_.makeSpeech();
    listening_ = std::make_unique<Listening>(*playback_, speech_.get(), seams_.sleepTimings);
    form_->SetListening(listening_.get());
    TForm1* form = form_.get();
    Listening* listening = listening_.get();
    QObject::connect(form, &TForm1::commandGiven, listening, &Listening::CommandGiven);
    // Kept beside the settings file, in a file of its own: the settings file's format stays.
    QObject::connect(form, &TForm1::bookSettingsRead, listening, [form, listening] {
        listening->Load(
            bookFilePath(form->Book().HomePath, form->Book().BookId, QStringLiteral(".listening")));
    });
    QObject::connect(listening, &Listening::asleep, form,
                     guarded([form](int fragment, int position) {
                         form->PauseWithBookmarkAt(fragment, position);
                     }));
    // What is spoken: the title line of each fragment opened, and the bookmark commands' results.
    QObject::connect(playback_.get(), &Playback::fragmentOpened, listening,
                     [form, listening] { listening->Announce(form->form().Glav->text()); });
    QObject::connect(form, &TForm1::bookmarkSet, listening,
                     [listening] { listening->Announce(QStringLiteral("Закладка поставлена")); });
    QObject::connect(form, &TForm1::bookmarkDeleted, listening,
                     [listening] { listening->Announce(QStringLiteral("Закладка удалена")); });
    QObject::connect(form, &TForm1::bookmarkResumed, listening, &Listening::Announce);
}

Program::~Program() {
    if (auto* app = TApplication::instance())
        app->OnException = nullptr;
    mpris_.reset(); // the bus side goes first: nothing is read of what is torn down below
    mediaControls_.reset();
    comfortReading_.reset(); // a running reader stays open
    form_.reset();           // the window goes before the playback logic it shows
}

bool Program::Start() {
    form_->FormCreate();
    if (form_->Terminated())
        return false;
    form_->show();
    return true;
}

bool Program::PublishMediaControls(const QDBusConnection& bus) {
    mpris_.reset();
    mediaControls_ =
        std::make_unique<PlayerMediaControls>(*playback_, *form_, *volume_, *listening_);
    mpris_ = std::make_unique<MprisServer>(bus, *mediaControls_, QStringLiteral(ORTAVINA_APP_ID));
    return mpris_->publish();
}

QString Program::MediaControlsName() const {
    return mpris_ ? mpris_->busName() : QString();
}

namespace {

// A trial of the sleep timer cannot wait a quarter of an hour: it may shorten the minute.
SleepTimings sleepTimingsFromEnvironment() {
    SleepTimings timings;
    bool ok = false;
    const int minuteMs = qEnvironmentVariableIntValue("ORTAVINA_SLEEP_MINUTE_MS", &ok);
    if (ok && minuteMs > 0)
        timings.minuteMs = minuteMs;
    return timings;
}

} // namespace

int runApplication(int argc, char** argv) {
    // A Wayland desktop still runs the program through XWayland: docking needs global window
    // positions.
    if (const QByteArray platform = chosenPlatform(qgetenv); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);

    TApplication app(argc, argv);
    TApplication::setApplicationName(texts::AppTitle);
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ortavina.png")));
    TApplication::setDesktopFileName(QStringLiteral(ORTAVINA_APP_ID));
    // Qt's own buttons and dialogs in the desktop's language; the program's texts are its own.
    installQtTranslations(app, QLocale::system());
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
        QtSessionBus bus;
        SystemPrograms programs;
        DesktopShell shell;
        const ExternalPlayerFactory connectExternal =
            [&bus, &programs](const QString& path) -> std::unique_ptr<PlaybackBackend> {
            auto winamp = std::make_unique<TWinamp>(path, bus, programs);
            if (winamp->WinampState() != 0)
                return nullptr; // not connected: the built-in player takes over
            return winamp;
        };
        Program program(Seams{
            dialogs, registry, &beeper, [] { return std::make_unique<MpvPlayer>(); },
            connectExternal, [] { return std::make_unique<PulseMixer>(); },
            [] { return defaultAudioPlayerCommand(); }, &programs, &shell,
            [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
            ComfortReading::besideExecutable(), [] { return std::make_unique<SpeechDispatcher>(); },
            sleepTimingsFromEnvironment()});
        // Ended from outside, or by the end of the desktop session: the same as the close box
        // (halt, a bookmark where playback was, the settings file written), once.
        TerminationSignals endings;
        QObject::connect(&endings, &TerminationSignals::terminationRequested, &program.form(),
                         &QWidget::close);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &program.form(),
                         [&program](QSessionManager&) { program.form().close(); });
        if (!program.Start())
            return 0;
        // The desktop's media keys and controls; without a session bus the player plays on.
        if (program.PublishMediaControls(QDBusConnection::sessionBus()))
            qputenv("ORTAVINA_MPRIS_NAME", program.MediaControlsName().toUtf8());
        else
            qunsetenv("ORTAVINA_MPRIS_NAME"); // not one inherited from whoever started us
        return TApplication::exec();
    } catch (const std::exception& error) {
        app.ShowException(error);
        return 0;
    }
}

} // namespace ortavina
