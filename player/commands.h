#pragma once

#include "player/commandkeys.h"
#include "player/playback.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <vector>

namespace ortavina {

class Beeper;
class BookProgress;
class BookSession;
class ComfortReading;
class Listening;
class Volume;

// What the commands need of the windows: which is active or up, activating and showing them,
// the pages' link mark, the help page and the About box, the keys of the menu's items.
class CommandWindows {
public:
    virtual ~CommandWindows() = default;
    virtual bool IsActive(ActiveWindow window) const = 0;
    virtual bool IsVisible(ActiveWindow window) const = 0;
    // Raises and activates it, unless it is active already.
    virtual void Activate(ActiveWindow window) = 0;
    // Shows a satellite and activates it (the information window, the bookmarks, the pictures).
    virtual void ShowSatellite(ActiveWindow window) = 0;
    // Shows a hidden satellite, hides a shown one.
    virtual void ToggleSatellite(ActiveWindow window) = 0;
    // Moves the link mark of a page window.
    virtual void StepLink(ActiveWindow window, bool next) = 0;
    virtual void ShowHelp() = 0;
    virtual void ShowAbout() = 0;
    virtual void ShowTransport(TransportButton down) = 0;
    // The comfortable-reading button shows whether the mode is on.
    virtual void ShowReading(bool on) = 0;
    virtual void SetShortcut(const char* item, const QKeySequence& key) = 0;
    // Tells the listener something unasked for, when nothing speaks: the screen reader reads it,
    // else a short hint shows it.
    virtual void Tell(const QString& text) = 0;
    // Words for a running screen reader alone, of a command whose result the focus does not show.
    virtual void Notify(const QString& text) = 0;
};

// The toolbar's buttons, by their design numbers.
enum class ToolButton {
    Play = 1,
    Pause = 2,
    Stop = 3,
    PreviousFragment = 5,
    JumpBack = 6,
    JumpForward = 7,
    NextFragment = 8,
    Bookmarks = 10,
    Information = 11,
    Illustrations = 12,
    NextChapter = 13,
    PreviousChapter = 14,
    PlayerSettings = 15,
    ComfortReading = 16,
};

class Commands;

// One item of the command menu PopupMenu2, in menu order, with its handler; a separator has no
// name. A hidden item shows no entry but answers its key.
struct CommandEntry {
    const char* name = nullptr;
    QString caption;
    int shortcut = 0; // the key as a TShortCut value: key code, +16384 Ctrl, +32768 Alt
    bool visible = true;
    void (Commands::*handler)() = nullptr;
};

// The listener's commands: the menu with its keys, the toolbar, the position bar and the bookmark
// list's resume, each reported as given before it runs; the keys that follow the active window,
// window cycling and the confirming beeps. Widget-free: the windows report what the listener did
// and show what they are told.
class Commands : public QObject {
    Q_OBJECT
public:
    Commands(Playback& playback, Volume& volume, BookSession& session, Listening& listening,
             BookProgress& progress, ComfortReading& reading, CommandWindows& windows,
             Beeper* beeper, Beeper* activationBeeper, QObject* parent = nullptr);

    const std::vector<CommandEntry>& Entries() const { return entries_; }
    const CommandEntry* Entry(const char* name) const;

    // The listener gave a command.
    void Trigger(const CommandEntry& entry);
    void Click(ToolButton button);
    void TrackChange(int value); // the position bar was moved to value (0..1000)
    void BookmarkDblClick();     // resume the selected bookmark

    // The handlers. Items that share a handler with a toolbar button run that button's handler.
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton5Click();
    void ToolButton6Click();
    void ToolButton7Click();
    void ToolButton8Click();
    void ToolButton10Click();
    void ToolButton11Click();
    void ToolButton12Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton15Click();
    void ToolButton16Click();
    void N1Click();  // the About box
    void N2Click();  // play / pause
    void N3Click();  // the plain stop
    void N8Click();  // set a bookmark
    void N17Click(); // volume up
    void N18Click(); // volume down
    void N19Click(); // delete a bookmark
    void N20Click(); // rename a bookmark
    void N22Click(); // the information window
    void N23Click(); // the bookmarks
    void N24Click(); // the illustrations
    void N25Click(); // the next window
    void N27Click(); // sound confirmation on and off
    void N28Click(); // the next link of a page
    void N29Click(); // the previous link
    void N33Click(); // the help page
    void N34Click(); // slower
    void N35Click(); // faster
    void N36Click(); // the book's own speed
    void N37Click(); // the sleep timer's next choice
    void N38Click(); // spoken titles on and off
    void N39Click(); // where am I in the book
    void N40Click(); // the even voice on and off

    // The keys of the items that depend on the active window, set for the one active now.
    void SwitchKeys();
    // A window of the program was activated.
    void FormActivate();

signals:
    // The user gave a command: a key, a menu item, a toolbar button, the bar, a bookmark.
    void commandGiven();

private:
    ActiveWindow activeWindow() const;
    void beep();
    void linkStep(bool next);

    Playback& playback_;
    Volume& volume_;
    BookSession& session_;
    Listening& listening_;
    BookProgress& progress_;
    ComfortReading& reading_;
    CommandWindows& windows_;
    Beeper* beeper_;
    Beeper* activationBeeper_; // one beep for each change of window
    std::vector<CommandEntry> entries_;
};

} // namespace ortavina
