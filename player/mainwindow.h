#pragma once

#include "player/playback.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <limits>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QSystemTrayIcon;

namespace Ui {
class TForm1;
}

namespace ortavina {

class Beeper;
struct BookSettings;
class Dialogs;
class Registry;
class Shell;
class TZakl;
class THtml;
class TInfo;
class Volume;
enum class ActiveWindow;

class Programs;
class ComfortReading;
class Listening;

// The services of the desktop the main window works through; tests hand in their own.
struct Platform {
    Dialogs& dialogs;
    Registry& registry;
    Beeper* beeper = nullptr;
    // For the player settings: the desktop's mp3 player command, a way to start programs, and
    // the external player's connection (for the trial run).
    std::function<QString()> readPlayerCommand;
    Programs* programs = nullptr;
    ExternalPlayerFactory connectPlayer;
    Shell* shell = nullptr; // where page links other than fragments go
    // Whether the desktop shows tray icons; empty: it does not.
    std::function<bool()> trayAvailable;
};

// What start-up learns about the book and where its settings are kept.
struct BookPlaces {
    QString BookId;
    QString InfoPage = QStringLiteral("start.htm");
    QString BookFolder = QStringLiteral(".");
    QString HomePath;
    bool ShowIllustrationsDefault = true;
    bool ShowInfoDefault = true;
};

// Form1, the main window: the start-up sequence, the transport toolbar, the position bar, the
// time displays and the volume slider, the command menu, and the owner of the three satellite
// windows. Playback logic lives in Playback and the slider's in Volume; the handlers here
// forward to them, and they report back through PlaybackHost and signals.
class TForm1 : public QWidget, private PlaybackHost {
    Q_OBJECT
public:
    TForm1(Platform& platform, Playback& playback, Volume& volume, QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up sequence. Afterwards Terminated() tells whether the program is to end.
    void FormCreate();
    bool Terminated() const { return terminated_; }

    const Ui::TForm1& form() const { return *ui; }
    const BookPlaces& Book() const { return book_; }
    QString SettingsFileName() const;

    // The application-wide error handler.
    void AppException(const std::exception& error);

    // Handlers of the toolbar, the position bar and the menu.
    void ToolButton1Click() { playback_.Play(); }
    void ToolButton2Click() { playback_.Pause(); }
    void ToolButton3Click();
    void N2Click() { playback_.TogglePlay(); }
    void N3Click() { playback_.PlainStop(); }
    void ToolButton6Click() { playback_.JumpBack(); }
    void ToolButton7Click() { playback_.JumpForward(); }
    void ToolButton8Click() { playback_.NextFragment(); }
    void ToolButton5Click() { playback_.PreviousFragment(); }
    void ToolButton13Click() { playback_.NextChapter(); }
    void ToolButton14Click() { playback_.PreviousChapter(); }
    void TrackChange(int value) { playback_.SeekBar(value); }
    void ToolButton15Click(); // the player settings
    void ToolButton16Click(); // comfortable reading on and off
    // The comfortable-reading mode the button drives and shows; set once when the program is
    // put together.
    void SetComfortReading(ComfortReading* reading);
    // The speed, the sleep timer and spoken feedback the listening items drive; set once.
    void SetListening(Listening* listening);
    void N34Click(); // slower
    void N35Click(); // faster
    void N36Click(); // the book's own speed
    void N37Click(); // the sleep timer's next choice
    void N38Click(); // spoken titles on and off
    // The sleep timer's end: pause where the fade began, with a bookmark there.
    void PauseWithBookmarkAt(int fragment, int position);
    void VolChange(int value);
    void N17Click(); // volume up
    void N18Click(); // volume down
    void FormClose();

    // Bookmarks and the settings file.
    void SetBookmark() override;
    void SetBookmarkAt(int fragment, int position);
    void ResumeBookmark();
    void N8Click();
    void N19Click();
    void N20Click();
    void N33Click(); // the help page
    void N1Click();  // the About box
    // Window commands, beeps and links.
    void N22Click();
    void N23Click();
    void N24Click();
    void N25Click(); // the next window
    void N27Click(); // sound confirmation on and off
    void N28Click(); // the next link of a page
    void N29Click(); // the previous link
    void ToolButton11Click();
    void ToolButton12Click();
    void FormActivate();
    void Panel2MouseMove();
    // The keys of the items that depend on the active window, set for the one active now.
    void SwitchKeys();
    void ApplicationMinimize();
    void TrayDblClick();
    QAction* command(const char* name) const;
    // A fragment link of a page: the first fragment whose path holds it starts playing.
    void OpenLinkedFragment(const QString& path);
    void ToolButton10Click();
    void ReadBookSettings();
    void WriteBookSettings();

    int SoundConfirm() const { return soundConfirm_; }
    void SetSoundConfirm(int value);

    QMenu* PopupMenu2 = nullptr;
    QLabel* ListeningLabel = nullptr; // the speed and the sleep timer, beside the position bar
    QSystemTrayIcon* Tray = nullptr;
    TZakl* Zakl = nullptr;
    THtml* Html = nullptr;
    TInfo* Info = nullptr;

signals:
    // The user gave a command: a key, a menu item, a toolbar button, the bar, a bookmark.
    void commandGiven();
    // The book's settings file has been read (its home and identifier are known).
    void bookSettingsRead();
    // Results of the bookmark commands.
    void bookmarkSet();
    void bookmarkDeleted();
    void bookmarkResumed(const QString& caption);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // PlaybackHost.
    void ShowTitle(const QString& title) override;
    void ShowFragmentOpened() override;
    void ShowTransport(TransportButton down) override;
    void ShowPauseEnabled(bool enabled) override;
    void ShowNotReady() override;
    void ShowTick(const TickInfo& tick) override;
    int NextVisibleChange(const TickInfo& tick) override;
    void ShowIllustrations(const QString& page) override;
    bool AskForDisc() override;
    void CloseProgram() override;

    void connectHandlers();
    void createSatellites();
    void createMenu();
    // The command keys answer in a satellite as in the main window.
    void shareCommands(QWidget* window);
    ActiveWindow activeProgramWindow() const;
    void beep();
    void linkStep(bool next);
    QList<QWidget*> satellites() const;
    // Visible, or hidden only while the program sits in the tray.
    bool shownToUser(const QWidget* window) const;
    void readBookDescription();
    void choosePlayerAtStartup();
    // Runs the player settings dialog; true when it closed with OK (the choice is then taken).
    bool runPlayerSettings(int itemIndex);
    void FirstPlayback();
    void ApplySettings(const BookSettings& settings);
    void showTime(QLineEdit* edit, int ms, int& shownSeconds);
    void showListening();

    Platform& platform_;
    Playback& playback_;
    Volume& volume_;
    ComfortReading* comfortReading_ = nullptr;
    Listening* listening_ = nullptr;
    std::unique_ptr<Ui::TForm1> ui;
    BookPlaces book_;
    int soundConfirm_ = 0;
    QList<QAction*> commands_; // every menu item, the hidden ones too
    bool inTray_ = false;
    QList<QWidget*> shownBeforeTray_;
    bool terminated_ = false;
    bool closed_ = false;
    bool settingsRead_ = false; // nothing is written over a file that was never read
    int shownTimeSeconds_ = std::numeric_limits<int>::min();
    int shownLenSeconds_ = std::numeric_limits<int>::min();
};

} // namespace ortavina
