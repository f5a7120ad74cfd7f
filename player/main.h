#pragma once

#include "player/backend.h"

#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <limits>
#include <memory>

class QMenu;
class QTimer;

namespace Ui {
class TForm1;
}

namespace ortavina {

class Beeper;
struct BookSettings;
class Dialogs;
class Registry;
class TZakl;
class THtml;
class TInfo;

// The services of the desktop the main window works through; tests hand in their own.
struct Platform {
    Dialogs& dialogs;
    Registry& registry;
    std::function<std::unique_ptr<PlaybackBackend>()> makeMediaPlayer;
    Beeper* beeper = nullptr;
};

// The main window: start-up and catalogue, opening fragments, transport, navigation.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(Platform& platform, QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up sequence. Afterwards Terminated() tells whether the program is to end.
    void FormCreate();
    bool Terminated() const { return terminated_; }

    const Ui::TForm1& form() const { return *ui; }

    // Shared operations on the catalogue.
    bool OpenFragment(int index);
    int FindFragment(const QString& name) const;

    // The back-end chosen by PlayerMode, read afresh at every call.
    PlaybackBackend& Backend();

    // The application-wide error handler.
    void AppException(const std::exception& error);

    // Transport (toolbar and menu).
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void N2Click();
    void N3Click();
    void ToolButton6Click();
    void ToolButton7Click();
    void TrackChange(int value);
    void FormClose();
    void Timer1Timer();

    // Navigation.
    void ToolButton8Click();
    void ToolButton5Click();
    void ToolButton13Click();
    void ToolButton14Click();

    // Comfortable reading toggle.
    void ToolButton16Click();

    // Bookmarks and the settings file.
    void SetBookmark();
    void ResumeBookmark();
    void N8Click();
    void N19Click();
    void N20Click();
    void ToolButton10Click();
    void ReadBookSettings();
    void WriteBookSettings();
    QString SettingsFileName() const;

    QMenu* PopupMenu2 = nullptr;

    QTimer* Timer1 = nullptr;
    TZakl* Zakl = nullptr;
    THtml* Html = nullptr;
    TInfo* Info = nullptr;

    // Book-wide values fixed at start-up.
    QString HomePath;
    QString BookId;
    QString InfoPage = QStringLiteral("start.htm");
    QString BookFolder = QStringLiteral(".");

    int PlayRequested = 0;
    int FollowMixer = 0;
    int MainMoving = 0;
    QStringList FragmentFiles;
    int FragmentCount = 0;
    int CurrentFragment = 0;
    int SoundConfirm = 0;
    int PlayerMode = -1;
    QString WinampPath;
    int ReaderOn = 0;
    int ReaderLaunching = 0;
    bool ShowIllustrationsDefault = true;
    bool ShowInfoDefault = true;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    bool BuildCatalogue(const QString& folder);
    void DetermineHomeFolder();
    void ApplySettings(const BookSettings& settings);
    void createMenu();
    void CloseMainWindow();
    void HaltWithBookmark();
    void setTransportButtons(QObject* down);

    Platform& platform_;
    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<PlaybackBackend> MediaPlayer1;
    bool terminated_ = false;
    bool closed_ = false;
    bool inTick_ = false;
    int shownTimeSeconds_ = std::numeric_limits<int>::min();
    int shownLenSeconds_ = std::numeric_limits<int>::min();
    bool settingsRead_ = false; // nothing is written over a file that was never read
};

} // namespace ortavina
