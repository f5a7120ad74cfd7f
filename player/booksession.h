#pragma once

#include "player/playback.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QWidget;

namespace ortavina {

class BookmarkList;
struct BookSettings;
class Dialogs;
class Registry;
class Volume;

// What start-up learns about the book and where its settings are kept.
struct BookPlaces {
    QString BookId;
    QString InfoPage = QStringLiteral("start.htm");
    QString BookFolder = QStringLiteral(".");
    QString HomePath;
    bool ShowIllustrationsDefault = true;
    bool ShowInfoDefault = true;
};

// What the book's session needs of the windows.
class BookWindows {
public:
    virtual ~BookWindows() = default;
    // The window the session's prompts belong to.
    virtual QWidget* DialogParent() = 0;
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    // The folders the pages may show files from.
    virtual void SetBookFolders(const QStringList& folders) = 0;
    // Raises "Can't locate file: " for a missing page.
    virtual void LoadInfoPage(const QString& page) = 0;
    // The stored places: the main window moves (it keeps its own size), then each satellite.
    virtual void ApplyPlaces(const BookSettings& settings) = 0;
    // Each window's outer bounds, and whether the listener has it up (also while in the tray).
    virtual void StorePlaces(BookSettings& settings) const = 0;
    virtual void ShowTransport(TransportButton down) = 0;
    // The main window is on the screen: the program closes through its close box.
    virtual bool IsShown() const = 0;
    virtual void Close() = 0;
};

// The player settings dialog's answer: OK or not, the item chosen (0: the external player, 1: the
// built-in one) and the path to keep: the one it shows after OK, else the stored one as the dialog
// left it (it may have filled or emptied it, whatever its result).
struct PlayerSettingsAnswer {
    bool ok = false;
    int itemIndex = 1;
    QString path;
};
// Runs the dialog on the item given (-1: the one the path suggests) and the stored path.
using PlayerSettingsPrompt =
    std::function<PlayerSettingsAnswer(int itemIndex, const QString& path)>;

// One book's session: the start-up sequence once the windows exist, the settings file, the
// bookmark commands, the choice of player and the close. Widget-free: it works on the bookmark
// list and the windows through narrow interfaces, and on the desktop through its prompts.
class BookSession : public QObject, public PlaybackHost {
    Q_OBJECT
public:
    BookSession(Playback& playback, Volume& volume, BookmarkList& bookmarks, BookWindows& windows,
                Dialogs& dialogs, Registry& registry, PlayerSettingsPrompt askPlayer,
                QObject* parent = nullptr);
    ~BookSession() override;

    // The start-up sequence. Afterwards Terminated() tells whether the program is to end.
    void FormCreate();
    bool Terminated() const { return terminated_; }
    // Asked once the book is found, before anything of it is read or asked: false when the book
    // is open in another copy of the program, and this one is to end without a sound or a write.
    void SetBookClaim(std::function<bool(const QString& bookId)> claim) {
        claimBook_ = std::move(claim);
    }

    const BookPlaces& Book() const { return book_; }
    QString SettingsFileName() const;
    // The book's caption, as the main window shows it.
    QString Caption() const { return windows_.Caption(); }

    // The application-wide error handler.
    void AppException(const std::exception& error);

    // The settings file.
    void ReadBookSettings();
    void WriteBookSettings();
    int SoundConfirm() const { return soundConfirm_; }
    void SetSoundConfirm(int value);

    // Bookmarks.
    void SetBookmark() override;
    void SetBookmarkAt(int fragment, int position);
    void ResumeBookmark();   // the selected one
    void N8Click();          // set one
    void N19Click();         // delete the selected one, when the listener agrees
    void N20Click();         // rename the selected one
    void ToolButton3Click(); // stop with a bookmark
    // The sleep timer's end: pause where the fade began, with a bookmark there.
    void PauseWithBookmarkAt(int fragment, int position);

    // The player settings, from the toolbar.
    void ToolButton15Click();

    // Closing: halt with a bookmark where playback was, and save.
    void FormClose();
    // The close path, once, however the program ends.
    void Close();

    // PlaybackHost.
    bool AskForDisc() override;
    void CloseProgram() override;
    void PeerLost() override;

signals:
    // The book's settings file has been read (its home and identifier are known).
    void bookSettingsRead();
    void soundConfirmChanged(int value);
    // Results of the bookmark commands.
    void bookmarkSet();
    void bookmarkDeleted();
    void bookmarkResumed(const QString& caption);

private:
    // start.ini read into the book's places; false when there is none.
    bool readBookDescription();
    // Finds the book (asking for its folder when the current one is none); false: none chosen.
    bool findBook();
    void choosePlayerAtStartup();
    // Runs the player settings dialog; true when it closed with OK (the choice is then taken).
    bool runPlayerSettings(int itemIndex);
    void FirstPlayback();
    void ApplySettings(const BookSettings& settings);

    Playback& playback_;
    Volume& volume_;
    BookmarkList& bookmarks_;
    BookWindows& windows_;
    Dialogs& dialogs_;
    Registry& registry_;
    PlayerSettingsPrompt askPlayer_;
    std::function<bool(const QString& bookId)> claimBook_;
    BookPlaces book_;
    int soundConfirm_ = 0;
    bool terminated_ = false;
    bool closed_ = false;
    bool settingsRead_ = false; // nothing is written over a file that was never read
};

} // namespace ortavina
