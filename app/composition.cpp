// How the program is put together: the desktop's services, the back-ends, the playback logic and
// the windows, and what connects them.
#include "app/composition.h"

#include "app/mediacontrols.h"
#include "bookmarks/settingsfile.h"
#include "platform/application.h"
#include "platform/beeper.h"
#include "platform/cachefolder.h"
#include "platform/commandline.h"
#include "platform/defaultplayer.h"
#include "platform/dialogs.h"
#include "platform/exithook.h"
#include "platform/frameextents.h"
#include "platform/mixer.h"
#include "platform/mp3length.h"
#include "platform/mprisserver.h"
#include "platform/mpvplayer.h"
#include "platform/nativepath.h"
#include "platform/ownedwindow.h"
#include "platform/programs.h"
#include "platform/pulsemixer.h"
#include "platform/qttranslations.h"
#include "platform/registry.h"
#include "platform/sessionbus.h"
#include "platform/shell.h"
#include "platform/speech.h"
#include "platform/startuptrace.h"
#include "platform/terminationsignals.h"
#include "platform/windowbounds.h"
#include "platform/windowsystem.h"
#include "player/activationbeeps.h"
#include "player/besidefragment.h"
#include "player/bookprogress.h"
#include "player/booksession.h"
#include "player/comfortreading.h"
#include "player/commands.h"
#include "player/firstfragment.h"
#include "player/listening.h"
#include "player/listeningcontrol.h"
#include "player/onecopy.h"
#include "player/texts.h"
#include "player/volume.h"
#include "winamp/externalplayer.h"
#include "windows/bookmarkswindow.h"
#include "windows/docking.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"
#include "windows/mainwindow.h"
#include "windows/playersettingsdialog.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLocale>
#include <QSessionManager>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

#include <cstdio>

namespace ortavina {

Program::Program(Seams seams) : seams_(std::move(seams)) {
    if (!seams_.clock) {
        seams_.clock = [since = QElapsedTimer()]() mutable {
            if (!since.isValid())
                since.start();
            return since.elapsed();
        };
    }
    activationBeeps_ = std::make_unique<ActivationBeeps>(seams_.beeper, seams_.clock);
    // The engine first: it may start on the book's first file while the rest is built.
    playback_ = std::make_unique<Playback>(seams_.makeMediaPlayer(), seams_.makeExternalPlayer);
    startupStep("engine");
    if (seams_.makeMixer)
        mixer_ = seams_.makeMixer();
    startupStep("mixer");
    volume_ = std::make_unique<Volume>(mixer_.get(), *playback_);
    buildWindows();
    startupStep("windows");
    bookmarks_ = std::make_unique<ZaklBookmarks>(*zakl_);
    session_ = std::make_unique<BookSession>(
        *playback_, *volume_, *bookmarks_, *form_, seams_.dialogs, seams_.registry,
        [this](int itemIndex, const QString& stored) {
            QString path = stored;
            PlayerSettingsServices services{seams_.dialogs, seams_.readPlayerCommand,
                                            seams_.programs, seams_.makeExternalPlayer};
            TTools tools(form_.get(), path, services);
            if (itemIndex >= 0)
                tools.SetItemIndex(itemIndex);
            const bool ok = seams_.dialogs.exec(tools) == QDialog::Accepted;
            return PlayerSettingsAnswer{ok, tools.ItemIndex(), ok ? tools.PathText() : path};
        });
    session_->SetBookClaim(seams_.claimBook);
    playback_->SetView(form_.get());
    playback_->SetHost(session_.get());
    wireComfortReading();
    wireListening();
    wireProgress();
    commands_ =
        std::make_unique<Commands>(*playback_, *volume_, *session_, *listening_, *progress_,
                                   *comfortReading_, *form_, seams_.beeper, activationBeeps_.get());
    form_->BuildMenu(*commands_);
    wireWindows();
    showListening();
    // Errors that end a handler reach the session's handler.
    if (auto* app = TApplication::instance())
        app->OnException = [this](const std::exception& error) { session_->AppException(error); };
}

void Program::buildWindows() {
    form_ = std::make_unique<TForm1>(seams_.dialogs, seams_.trayAvailable);
    // The page windows beep only when they are activated.
    zakl_ = new TZakl(form_.get(), seams_.beeper, activationBeeps_.get());
    html_ = new THtml(form_.get(), activationBeeps_.get(), seams_.shell);
    info_ = new TInfo(form_.get(), activationBeeps_.get(), html_);
    form_->AttachSatellites(zakl_, html_, info_);
    // One entry on the taskbar: the satellites belong to the main window.
    for (QWidget* satellite : std::initializer_list<QWidget*>{zakl_, html_, info_}) {
        belongTo(satellite, [form = form_.get()] {
            form->winId(); // the owner exists before a satellite is first shown
            return form->windowHandle();
        });
    }
    new Docking(form_.get(), {Docking::satellite(zakl_, docking::DockEdge::Bottom),
                              Docking::satellite(html_, docking::DockEdge::Top),
                              Docking::satellite(info_, docking::DockEdge::Right)});
}

void Program::wireWindows() {
    TForm1* form = form_.get();
    Commands* commands = commands_.get();
    BookSession* session = session_.get();
    Playback* playback = playback_.get();
    Volume* volume = volume_.get();
    QObject::connect(form, &TForm1::toolButtonClicked, commands,
                     guarded([commands](ToolButton button) { commands->Click(button); }));
    QObject::connect(form, &TForm1::trackMoved, commands,
                     guarded([commands](int value) { commands->TrackChange(value); }));
    QObject::connect(form, &TForm1::volumeMoved, volume,
                     guarded([volume](int value) { volume->VolChange(value); }));
    QObject::connect(volume, &Volume::showSlider, form, &TForm1::ShowVolume);
    QObject::connect(form, &TForm1::windowActivated, commands, &Commands::SwitchKeys);
    QObject::connect(form, &TForm1::mainActivated, commands,
                     guarded([commands] { commands->FormActivate(); }));
    QObject::connect(form, &TForm1::displayChanged, playback, &Playback::Wake);
    QObject::connect(form, &TForm1::closing, session, &BookSession::Close);
    QObject::connect(session, &BookSession::soundConfirmChanged, form, &TForm1::ShowSoundConfirm);
    QObject::connect(
        html_, &THtml::fragmentLinkClicked, playback,
        guarded([playback](const QString& path) { playback->OpenLinkedFragment(path); }));
    QObject::connect(zakl_, &TZakl::captionEdited, session,
                     guarded([session] { session->WriteBookSettings(); }));
    QObject::connect(zakl_, &TZakl::resumeRequested, commands,
                     guarded([commands] { commands->BookmarkDblClick(); }));
    QObject::connect(commands, &Commands::commandGiven, listening_.get(), &Listening::CommandGiven);
    QObject::connect(commands, &Commands::commandGiven, commands,
                     [beeps = activationBeeps_.get()] { beeps->CommandGiven(); });
    // The slider follows the system volume, except between the listener's move and the next tick.
    if (mixer_)
        QObject::connect(mixer_.get(), &Mixer::MixerChanged, volume, &Volume::MixerChanged);
    QObject::connect(playback->Timer1, &QTimer::timeout, volume, &Volume::PositionTick);
    QObject::connect(playback->Timer1, &QTimer::timeout, playback,
                     guarded([playback] { playback->Timer1Timer(); }));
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
    ComfortReadingHost host{
        [this] {
            const int i = playback_->CurrentFragment();
            return i >= 0 && i < playback_->FragmentCount() ? playback_->FragmentFiles().at(i)
                                                            : QString();
        },
        ask(&PlaybackBackend::Length, -1),
        ask(&PlaybackBackend::Position, 0),
        [this] { return session_->Book().HomePath; },
        [this] { return MediaControlsName(); },
        [this] { return quint64(form_->winId()); },
        [this] {
            QRect bounds = outerBounds(form_.get());
            for (const QWidget* w : std::initializer_list<const QWidget*>{zakl_, html_, info_}) {
                if (w->isVisible())
                    bounds |= outerBounds(w);
            }
            return bounds;
        },
        [this] {
            // The widest frame of each side: the reader's own is not known before it is mapped.
            QMargins frame;
            for (const QWidget* w :
                 std::initializer_list<const QWidget*>{form_.get(), zakl_, html_, info_}) {
                const QMargins m = frameExtents(w).value_or(QMargins());
                frame = QMargins(std::max(frame.left(), m.left()), std::max(frame.top(), m.top()),
                                 std::max(frame.right(), m.right()),
                                 std::max(frame.bottom(), m.bottom()));
            }
            return frame;
        }};
    comfortReading_ = std::make_unique<ComfortReading>(
        seams_.readerProgram.isEmpty() ? ComfortReading::besideExecutable() : seams_.readerProgram,
        std::move(host));
    QObject::connect(comfortReading_.get(), &ComfortReading::readerOnChanged, form_.get(),
                     &TForm1::ShowReading);
    // A fragment with its own page gets the reader replaced by one for its text.
    QObject::connect(playback_.get(), &Playback::fragmentOpened, comfortReading_.get(),
                     [reading = comfortReading_.get()](int, const QString& path) {
                         if (!ownPageFor(path).isNull())
                             reading->Relaunch();
                     });
}

void Program::wireListening() {
    if (seams_.makeSpeech)
        speech_ = seams_.makeSpeech();
    listening_ = std::make_unique<Listening>(*playback_, speech_.get(), seams_.sleepTimings);
    TForm1* form = form_.get();
    BookSession* session = session_.get();
    Playback* playback = playback_.get();
    Listening* listening = listening_.get();
    QObject::connect(listening, &Listening::changed, form, [this] { showListening(); });
    QObject::connect(playback, &Playback::speedChanged, listening, &Listening::changed);
    QObject::connect(playback, &Playback::evenVoiceChanged, listening, &Listening::changed);
    if (speech_)
        QObject::connect(speech_.get(), &Speech::availabilityChanged, listening,
                         &Listening::SpeechAvailable);
    // "End of this fragment" follows the place, the pace and the fragment playing.
    SleepTimer* sleep = &listening->Sleep();
    QObject::connect(playback, &Playback::seeked, sleep, &SleepTimer::PlaybackMoved);
    QObject::connect(playback, &Playback::stateChanged, sleep, &SleepTimer::PlaybackMoved);
    QObject::connect(playback, &Playback::speedChanged, sleep, &SleepTimer::PlaybackMoved);
    QObject::connect(playback, &Playback::fragmentOpened, sleep, &SleepTimer::FragmentOpened);
    // Kept beside the settings file, in a file of its own: the settings file's format stays.
    QObject::connect(session, &BookSession::bookSettingsRead, listening, [session, listening] {
        listening->Load(bookFilePath(session->Book().HomePath, session->Book().BookId,
                                     QStringLiteral(".listening")));
    });
    QObject::connect(listening, &Listening::asleep, session,
                     guarded([session](int fragment, int position) {
                         session->PauseWithBookmarkAt(fragment, position);
                     }));
    // What is spoken: the title line of each fragment opened, and the bookmark commands' results.
    // A screen reader is not made to talk over the book when it goes on by itself.
    QObject::connect(playback, &Playback::fragmentOpened, listening, [playback, listening] {
        listening->Announce(playback->Title(), playback->WentOnByItself()
                                                   ? Listening::Unspoken::Dropped
                                                   : Listening::Unspoken::ToScreenReader);
    });
    QObject::connect(session, &BookSession::bookmarkSet, listening,
                     [listening] { listening->Announce(QStringLiteral("Закладка поставлена")); });
    QObject::connect(session, &BookSession::bookmarkDeleted, listening,
                     [listening] { listening->Announce(QStringLiteral("Закладка удалена")); });
    QObject::connect(session, &BookSession::bookmarkResumed, listening,
                     [listening](const QString& caption) { listening->Announce(caption); });
    QObject::connect(listening, &Listening::unspoken, form, &TForm1::Notify);
    QObject::connect(playback, &Playback::soundLost, listening,
                     [listening] { listening->Announce(texts::SoundLost); });
    // Whoever listens without looking hears what a prompt asks; a screen reader reads it itself.
    seams_.dialogs.SetPromptListener([listening](const QString& text) {
        listening->Announce(text, Listening::Unspoken::Dropped);
    });
}

void Program::showListening() {
    const SleepChoice sleep = listening_->Sleep().Choice();
    form_->ShowListening(
        {listening_->Indicator(), listening_->IndicatorDescription(),
         sleep == SleepChoice::Off ? QStringLiteral("Таймер сна") : sleepText(sleep),
         listening_->Settings().speech, listening_->SpeechCaption(),
         listening_->Settings().evenVoice, playback_->CanEvenVoice()});
    playback_->Wake(); // the bar's width sets when its next pixel is due
}

void Program::wireProgress() {
    ProgressHost host{[this] { return session_->Caption(); },
                      [this]() -> qint64 {
                          try {
                              return playback_->Backend().Position();
                          } catch (const std::exception&) {
                              return 0; // no device open: the fragment's start
                          }
                      },
                      [this] {
                          // Worked out again when lost: a cache, not the bookmarks folder's.
                          const QString cache = cacheFolder();
                          const BookPlaces& book = session_->Book();
                          return cache.isEmpty() || book.BookId.isEmpty()
                                     ? QString()
                                     : bookFilePath(cache, book.BookId, QStringLiteral(".lengths"));
                      }};
    progress_ = std::make_unique<BookProgress>(*playback_, std::move(host), &mp3FileLengthMs);
    BookProgress* progress = progress_.get();
    Playback* playback = playback_.get();
    // The lengths are worked out once the book sounds, a moment after: its first sound and the
    // windows never wait for them.
    constexpr int kAfterFirstSoundMs = 1000;
    QObject::connect(playback, &Playback::stateChanged, progress, [progress](PlayerState state) {
        if (state == PlayerState::Playing)
            QTimer::singleShot(kAfterFirstSoundMs, progress, [progress] { progress->Measure(); });
    });
    auto show = [this] { showProgress(); };
    QObject::connect(progress, &BookProgress::changed, form_.get(), show);
    QObject::connect(playback, &Playback::fragmentOpened, form_.get(), show);
    QObject::connect(playback, &Playback::speedChanged, form_.get(), show);
    QObject::connect(playback, &Playback::seeked, form_.get(), show);
    QObject::connect(playback, &Playback::stateChanged, form_.get(), show);
    QObject::connect(form_.get(), &TForm1::progressWanted, form_.get(), show);
}

void Program::showProgress() {
    form_->ShowProgress(progress_->Hint(), progress_->Spoken());
}

Program::~Program() {
    if (auto* app = TApplication::instance())
        app->OnException = nullptr;
    seams_.dialogs.SetPromptListener({});
    mpris_.reset(); // the bus side goes first: nothing is read of what is torn down below
    mediaControls_.reset();
    commands_.reset();
    comfortReading_.reset(); // a running reader stays open
    playback_->SetView(nullptr);
    playback_->SetHost(nullptr);
    session_.reset();
    bookmarks_.reset();
    form_.reset(); // the windows go before the playback logic they show
}

bool Program::Start() {
    session_->FormCreate();
    if (session_->Terminated())
        return false;
    form_->show();
    // The program's name where the desktop shows one, the tray icon's title among them; the
    // window class keeps the first name, taken once, when the first window was made.
    TApplication::setApplicationName(texts::AppTitle);
    startupStep("shown");
    started_ = true;
    return true;
}

void Program::End() {
    // Nobody is there to answer: the prompts open close, and a failure on the way out is told on
    // the terminal instead.
    seams_.dialogs.endPrompts();
    if (started_) {
        form_->close();
        return;
    }
    session_->CloseProgram();
}

void Program::EndWithoutDisplay() {
    seams_.dialogs.endPrompts();
    session_->Close();
}

bool Program::PublishMediaControls(const QDBusConnection& bus) {
    mpris_.reset();
    TForm1* form = form_.get();
    mediaControls_ = std::make_unique<PlayerMediaControls>(
        *playback_, *commands_, *session_, *volume_, *listening_, seams_.dialogs,
        [form] {
            form->TrayDblClick(); // back from the tray, when it is there
            if (form->isMinimized())
                form->showNormal();
            form->show();
            form->raise();
            form->activateWindow();
        },
        [form] { form->close(); }); // the close box's way: halt, bookmark, settings written
    MediaControls* controls = mediaControls_.get();
    QObject::connect(playback_.get(), &Playback::speedChanged, controls, &MediaControls::changed);
    QObject::connect(playback_.get(), &Playback::fragmentOpened, controls, &MediaControls::changed);
    QObject::connect(playback_.get(), &Playback::stateChanged, controls, &MediaControls::changed);
    // What the desktop may ask follows the controls that would do it.
    QObject::connect(playback_.get(), &Playback::availabilityChanged, controls,
                     &MediaControls::changed);
    QObject::connect(playback_.get(), &Playback::seeked, controls, [controls](int position) {
        emit controls->seeked(qint64(std::max(position, 0)) * 1000);
    });
    QObject::connect(volume_.get(), &Volume::sliderChanged, controls, &MediaControls::changed);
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

CommandLine playerCommandLine(const QStringList& arguments) {
    return parseCommandLine(
        arguments, {QStringLiteral("ortavina"),
                    QStringLiteral("Audio book player driven from the keyboard."),
                    {{QStringLiteral("BOOK_FOLDER"),
                      QStringLiteral("The book to play (default: the current directory).")}}});
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int runApplication(int argc, char** argv) {
    // A peer that went away (the speech service, a player, the reader) never ends the program.
    startupStep("main");
    // Help, version and a wrong count of folders need no desktop. One of Qt's own options
    // (-platform, -style...) waits for the application, which takes them out first.
    if (const CommandLine early = playerCommandLine(argumentsOf(argc, argv));
        early.outcome != CommandLine::Outcome::Run && !early.qtOption)
        return reportCommandLine(early);
    SurviveBrokenPipes();
    // A Wayland desktop still runs the program through XWayland: docking needs global window
    // positions.
    if (const QByteArray platform = chosenPlatform(qgetenv); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    // The windows are small and repaint a few pixels at a time while a book plays; through shared
    // memory every such repaint waits for the X server's completion event, which wakes the event
    // thread and then this one. Sent inline, a repaint wakes nothing.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    TApplication app(argc, argv);
    startupStep("application");
    app.Title = texts::AppTitle;
    // The window class, which the menu entry names as its StartupWMClass: the taskbar groups the
    // windows under the entry's icon.
    TApplication::setApplicationName(QStringLiteral("ortavina"));
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ortavina.png")));
    TApplication::setDesktopFileName(QStringLiteral(ORTAVINA_APP_ID));
    // Qt's own buttons and dialogs in the desktop's language; the program's texts are its own.
    installQtTranslations(app, QLocale::system());
    QtDialogs dialogs;
    app.setDialogs(&dialogs);

    const CommandLine line = playerCommandLine(TApplication::arguments());
    if (line.outcome != CommandLine::Outcome::Run)
        return reportCommandLine(line);
    if (!line.positional.isEmpty() && !QDir::setCurrent(line.positional.front())) {
        std::fprintf(stderr, "ortavina: no such book folder: %s\n",
                     qPrintable(line.positional.front()));
        return 2;
    }

    try {
        IniRegistry registry(IniRegistry::defaultFilePath());
        CanberraBeeper beeper;
        QtSessionBus bus;
        // Before the engine loads anything of it: a book already open in another copy is shown
        // there, and this copy ends.
        OneCopyPerBook oneCopy(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                                   "/ortavina",
                               bus, dialogs);
        if (!oneCopy.ClaimCurrentFolder())
            return 0;
        SystemPrograms programs;
        DesktopShell shell;
        const ExternalPlayerFactory connectExternal =
            [&bus, &programs](const QString& path) -> std::unique_ptr<PlaybackBackend> {
            auto winamp = std::make_unique<TWinamp>(path, bus, programs);
            if (winamp->WinampState() != 0)
                return nullptr; // not connected: the built-in player takes over
            return winamp;
        };
        // Caught from before the program is built (the sound may start while it is), and acted on
        // once the event loop runs, by which time the program is there to end.
        TerminationSignals endings;
        Program program(Seams{dialogs, registry, &beeper,
                              [&registry] {
                                  auto player = std::make_unique<MpvPlayer>();
                                  // The fragment the book will most likely open with loads while
                                  // the windows are built and the book is read.
                                  player->LoadAhead(expectedFirstFragment(registry));
                                  return player;
                              },
                              connectExternal, [] { return std::make_unique<PulseMixer>(); },
                              [] { return defaultAudioPlayerCommand(); }, &programs, &shell,
                              [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                              ComfortReading::besideExecutable(),
                              [] { return std::make_unique<SpeechDispatcher>(); },
                              sleepTimingsFromEnvironment(),
                              [&oneCopy](const QString& id) { return oneCopy.Claim(id); }});
        // Ended from outside, or by the end of the desktop session: the same as the close box
        // (halt, a bookmark where playback was, the settings file written), once.
        QObject::connect(&endings, &TerminationSignals::terminationRequested, &program.form(),
                         [&program] { program.End(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &program.form(),
                         [&program](QSessionManager&) { program.form().close(); });
        // The display lost: Qt ends the process from inside its event processing.
        const ExitHook lostDisplay([&program] { program.EndWithoutDisplay(); });
        // The desktop's media keys and controls; without a session bus the player plays on. Up
        // before the start, whose prompts may wait while the book plays.
        if (program.PublishMediaControls(QDBusConnection::sessionBus())) {
            qputenv("ORTAVINA_MPRIS_NAME", program.MediaControlsName().toUtf8());
            oneCopy.SetBusName(program.MediaControlsName()); // where a second start raises us
        } else {
            qunsetenv("ORTAVINA_MPRIS_NAME"); // not one inherited from whoever started us
        }
        if (!program.Start())
            return 0;
        return TApplication::exec();
    } catch (const std::exception& error) {
        app.ShowException(error);
        return 0;
    }
}

} // namespace ortavina
