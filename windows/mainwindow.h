#pragma once

#include "player/booksession.h"
#include "player/commands.h"
#include "player/playback.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QSystemTrayIcon;
class QTimer;

namespace Ui {
class TForm1;
}

namespace ortavina {

class Dialogs;
class Notice;
class TZakl;
class THtml;
class TInfo;

// What the speed and sleep indicator and the listening items show.
struct ListeningShown {
    QString indicator;   // beside the position bar; empty: nothing to show
    QString description; // the indicator in words, for screen readers
    QString sleepCaption;
    bool speechOn = false;
    QString speechCaption;
    bool evenVoiceOn = false;
    bool evenVoiceOffered = false; // the player playing can even the voice
};

// Form1, the main window: the transport toolbar, the position bar, the time displays, the title
// line and the volume slider, the command menu with its keys, and the tray. It shows what the
// playback logic, the book's session and the commands tell it, and reports what the listener
// does; the three satellites are put beside it when the program is put together.
class TForm1 : public QWidget, public PlaybackView, public BookWindows, public CommandWindows {
    Q_OBJECT
public:
    // trayAvailable: whether the desktop shows tray icons; empty: it does not.
    TForm1(Dialogs& dialogs, std::function<bool()> trayAvailable, QWidget* parent = nullptr);
    ~TForm1() override;

    // The satellites it owns; each answers the command keys as the main window does.
    void AttachSatellites(TZakl* zakl, THtml* html, TInfo* info);
    // The command menu, each item running its entry through commands.
    void BuildMenu(Commands& commands);
    QAction* command(const char* name) const;
    QMenu* PopupMenu2 = nullptr;
    QSystemTrayIcon* Tray = nullptr;
    QMenu* TrayMenu = nullptr;        // the tray icon's menu: the way back, then the command menu
    QLabel* ListeningLabel = nullptr; // the speed and the sleep timer, beside the position bar

    void ShowSoundConfirm(int value);
    void ShowVolume(int value); // what the sound server says: not reported back as a move
    void ShowListening(const ListeningShown& shown);
    // The listener's place in the whole book: the position bar's hint, and the title line's
    // description for screen readers.
    void ShowProgress(const QString& hint, const QString& description);

    void ApplicationMinimize();
    void TrayDblClick();
    void Panel2MouseMove();

    // PlaybackView.
    void ShowTitle(const QString& title) override;
    void ShowFragmentOpened() override;
    void ShowTransport(TransportButton down) override;
    void ShowPauseEnabled(bool enabled) override;
    void ShowNotReady() override;
    void ShowTick(const TickInfo& tick) override;
    int NextVisibleChange(const TickInfo& tick) override;
    void ShowIllustrations(const QString& page) override;

    // BookWindows.
    QWidget* DialogParent() override { return this; }
    QString Caption() const override;
    void SetCaption(const QString& caption) override;
    void SetBookFolders(const QStringList& folders) override;
    void LoadInfoPage(const QString& page) override;
    void ApplyPlaces(const BookSettings& settings) override;
    void StorePlaces(BookSettings& settings) const override;
    bool IsShown() const override { return isVisible(); }
    void Close() override { close(); }

    // CommandWindows.
    bool IsActive(ActiveWindow window) const override;
    bool IsVisible(ActiveWindow window) const override;
    void Activate(ActiveWindow window) override;
    void ShowSatellite(ActiveWindow window) override;
    void ToggleSatellite(ActiveWindow window) override;
    void StepLink(ActiveWindow window, bool next) override;
    void ShowHelp() override;
    void ShowAbout() override;
    void ShowReading(bool on) override;
    void SetShortcut(const char* item, const QKeySequence& key) override;
    void Tell(const QString& text) override;
    void Notify(const QString& text) override;

signals:
    void toolButtonClicked(ToolButton button);
    void trackMoved(int value); // the listener moved the position bar (0..1000)
    void volumeMoved(int value);
    // A window of the program became active (the keys follow it); the main window itself.
    void windowActivated();
    void mainActivated();
    // Something the position timer shows may have changed: the windows shown, the minimising.
    void displayChanged();
    // The close box, or anything that closes the window: the program ends.
    void closing();
    // The position bar's hint is about to show: what it says is due now.
    void progressWanted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectWidgets();
    void shareCommands(QWidget* window);
    QWidget* windowOf(ActiveWindow window) const;
    QList<QWidget*> satellites() const;
    // Visible, or hidden only while the program sits in the tray.
    bool shownToUser(const QWidget* window) const;
    void showTime(QLineEdit* edit, int ms, int& shownSeconds);

    Dialogs& dialogs_;
    std::function<bool()> trayAvailable_;
    std::unique_ptr<Ui::TForm1> ui;
    TZakl* zakl_ = nullptr;
    THtml* html_ = nullptr;
    TInfo* info_ = nullptr;
    int soundConfirm_ = 0;
    bool readingOn_ = false;
    QList<QAction*> commands_; // every menu item, the hidden ones too
    bool inTray_ = false;
    QList<QWidget*> shownBeforeTray_;
    QTimer* trayWatch_ = nullptr;
    Notice* notice_ = nullptr; // what a command did, for a screen reader
    int shownTimeSeconds_ = std::numeric_limits<int>::min();
    int shownLenSeconds_ = std::numeric_limits<int>::min();
};

} // namespace ortavina
