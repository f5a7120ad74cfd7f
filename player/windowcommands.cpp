// The main window's command menu and its keys, the window commands, beeps and focus, and the
// tray.
#include "player/mainwindow.h"

#include "ui_mainwindow.h"

#include "app/application.h"
#include "bookmarks/bookmarkswindow.h"
#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "player/listeningcontrol.h"
#include "windows/aboutbox.h"
#include "windows/commandtable.h"
#include "windows/htmlview.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTreeWidget>

namespace ortavina {

namespace {

using Handler = void (TForm1::*)();

struct Binding {
    const char* name;
    Handler handler;
};

// Items that share a handler with a toolbar button run that button's handler.
const Binding kBindings[] = {
    {"N2", &TForm1::N2Click},
    {"N3", &TForm1::N3Click},
    {"N7", &TForm1::ToolButton3Click},
    {"N17", &TForm1::N17Click},
    {"N18", &TForm1::N18Click},
    {"N11", &TForm1::ToolButton7Click},
    {"N12", &TForm1::ToolButton6Click},
    {"N4", &TForm1::ToolButton8Click},
    {"N5", &TForm1::ToolButton5Click},
    {"N14", &TForm1::ToolButton13Click},
    {"N15", &TForm1::ToolButton14Click},
    {"N8", &TForm1::N8Click},
    {"N19", &TForm1::N19Click},
    {"N20", &TForm1::N20Click},
    {"N1", &TForm1::N1Click},
    {"N22", &TForm1::N22Click},
    {"N23", &TForm1::N23Click},
    {"N24", &TForm1::N24Click},
    {"N25", &TForm1::N25Click},
    {"N27", &TForm1::N27Click},
    {"N28", &TForm1::N28Click},
    {"N29", &TForm1::N29Click},
    {"N30", &TForm1::N29Click},
    {"N31", &TForm1::N28Click},
    {"N33", &TForm1::N33Click},
    {"N34", &TForm1::N34Click},
    {"N35", &TForm1::N35Click},
    {"N36", &TForm1::N36Click},
    {"N37", &TForm1::N37Click},
    {"N38", &TForm1::N38Click},
};

// Searches kBindings in order and gives nullptr for a name it lacks. createMenu calls the result
// without a test, so a named entry in popupMenuEntries needs a row in the table.
Handler handlerOf(const char* name) {
    for (const Binding& b : kBindings) {
        if (qstrcmp(b.name, name) == 0)
            return b.handler;
    }
    return nullptr;
}

// The window system's activation of a visible window; nothing when it is active already.
void activate(QWidget* window) {
    if (window->isActiveWindow())
        return;
    window->raise();
    window->activateWindow();
}

} // namespace

// Builds the actions once from popupMenuEntries and hangs them on the menu, the main window and
// the tray. It uses ui->Panel2, so the form's widgets must exist before it runs.
void TForm1::createMenu() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    for (const MenuEntry& entry : popupMenuEntries()) {
        if (!entry.name) {
            PopupMenu2->addSeparator();
            continue;
        }
        auto* action = new QAction(entry.caption, PopupMenu2);
        // command() finds the action by this name later, when SwitchKeys changes its shortcut.
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcut(shortcutKey(entry.shortcut));
        // Looked up once here; the lambda keeps the pointer and emits commandGiven before the
        // handler runs.
        const Handler handler = handlerOf(entry.name);
        connect(action, &QAction::triggered, this, guarded([this, handler](bool) {
                    emit commandGiven();
                    (this->*handler)();
                }));
        // A hidden item shows no entry but answers its key: Qt ignores the keys of hidden
        // actions, so it stays visible and out of the menu.
        if (entry.visible)
            PopupMenu2->addAction(action);
        commands_.append(action);
    }
    // Adding the actions to the window itself makes their shortcuts work while the menu is closed,
    // hidden entries included.
    addActions(commands_);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(mapToGlobal(at)); });

    Tray = new QSystemTrayIcon(windowIcon(), this);
    Tray->setContextMenu(PopupMenu2);
    connect(Tray, &QSystemTrayIcon::activated, this,
            guarded([this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    TrayDblClick();
            }));
    // Without tracking, Qt reports mouse moves only while a button is held, and Panel2MouseMove
    // would miss plain hovering.
    ui->Panel2->setMouseTracking(true);
    ui->Panel2->installEventFilter(this);
    // The window filters its own events too, so its Show, Hide and WindowActivate pass through
    // eventFilter like those of the windows given to shareCommands.
    installEventFilter(this);
}

QAction* TForm1::command(const char* name) const {
    for (QAction* action : commands_) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    return nullptr;
}

// The windows share the same QAction objects, so one setShortcut in SwitchKeys changes the key in
// all of them.
void TForm1::shareCommands(QWidget* window) {
    window->addActions(commands_);
    // The keys follow the active window as soon as it changes, before a key can reach it.
    window->installEventFilter(this);
}

// Html maps to Information and Info to Illustrations, whatever the member names suggest. A dialog,
// or a window of another program, gives None.
ActiveWindow TForm1::activeProgramWindow() const {
    const QWidget* active = QApplication::activeWindow();
    if (!active)
        return ActiveWindow::None;
    if (active == this)
        return ActiveWindow::Main;
    if (active == Zakl)
        return ActiveWindow::Bookmarks;
    if (active == Html)
        return ActiveWindow::Information;
    if (active == Info)
        return ActiveWindow::Illustrations;
    return ActiveWindow::None;
}

void TForm1::SwitchKeys() {
    const auto keys = switchedKeys(activeProgramWindow());
    if (!keys)
        return; // another window: the keys stay as they were
    for (const SwitchedKey& key : *keys) {
        if (QAction* action = command(key.name))
            action->setShortcut(shortcutKey(key.shortcut));
    }
}

void TForm1::beep() {
    if (soundConfirm_ == 1 && platform_.beeper)
        platform_.beeper->MessageBeep();
}

// Window commands -------------------------------------------------------------------------------

void TForm1::N22Click() {
    Html->setVisible(true);
    activate(Html);
}

void TForm1::N23Click() {
    Zakl->show();
    Zakl->raise();
    activate(Zakl);
}

void TForm1::N24Click() {
    Info->show();
    Info->raise();
    activate(Info);
}

// Toggles, where N22Click only shows and activates; a window opened here is not raised or
// activated by this code.
void TForm1::ToolButton11Click() {
    Html->setVisible(!Html->isVisible());
}

void TForm1::ToolButton12Click() {
    Info->setVisible(!Info->isVisible());
}

void TForm1::N25Click() {
    // This order must match visible[] below, because nextWindow works on positions and its result
    // indexes this array.
    QWidget* const windows[4] = {this, Zakl, Html, Info};
    int active = -1;
    for (int i = 0; i < 4; ++i) {
        if (windows[i]->isActiveWindow())
            active = i;
    }
    // None of the four is active, for example while a dialog is in front, so there is no place to
    // step from.
    if (active < 0)
        return;
    const bool visible[4] = {isVisible(), Zakl->isVisible(), Html->isVisible(), Info->isVisible()};
    activate(windows[nextWindow(active, visible)]);
}

void TForm1::N27Click() {
    SetSoundConfirm(1 - soundConfirm_);
}

// Sends the step to the viewer of whichever of the two windows is active. With neither active it
// returns before the beep, so the sound confirms a step that was passed on.
void TForm1::linkStep(bool next) {
    if (Html->isActiveWindow())
        Html->Viewer()->GoNextURL(next);
    else if (Info->isActiveWindow())
        Info->Viewer()->GoNextURL(next);
    else
        return;
    beep();
}

void TForm1::N28Click() {
    linkStep(true);
}

void TForm1::N29Click() {
    linkStep(false);
}

// Listening comforts ---------------------------------------------------------------------------

void TForm1::N34Click() {
    // listening_ can be null, in which case this command and the four after it do nothing.
    if (listening_)
        listening_->Slower();
}

void TForm1::N35Click() {
    if (listening_)
        listening_->Faster();
}

void TForm1::N36Click() {
    if (listening_)
        listening_->NormalSpeed();
}

void TForm1::N37Click() {
    if (listening_)
        listening_->StepSleep();
}

void TForm1::N38Click() {
    if (listening_)
        listening_->ToggleSpeech();
}

void TForm1::N1Click() {
    TWork work(this);
    platform_.dialogs.exec(work);
}

// Activation, the mouse and the tray ------------------------------------------------------------

void TForm1::FormActivate() {
    beep();
}

void TForm1::Panel2MouseMove() {
    // Hovering brings the window forward only while the sounds are off; with them on, activation
    // would beep through FormActivate.
    if (soundConfirm_ == 0 && !isActiveWindow())
        activateWindow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Panel2 && event->type() == QEvent::MouseMove)
        guarded([this] { Panel2MouseMove(); })();
    if (event->type() == QEvent::WindowActivate)
        SwitchKeys();
    // The toolbar shows which windows are up, and the main window's own display only moves
    // while it can be seen.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        playback_.Wake();
    // The base filter returns false, so the watched widget still receives the event.
    return QWidget::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        SwitchKeys();
        // ActivationChange comes on losing activation as well as gaining it; the beep belongs to
        // gaining alone.
        if (isActiveWindow())
            guarded([this] { FormActivate(); })();
    }
    if (event->type() == QEvent::WindowStateChange)
        playback_.Wake();
    // Once the minimising is over: hiding inside it would be undone by its end.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !inTray_)
        QMetaObject::invokeMethod(this, guarded([this] {
                                      // Tested again because the call is queued: the window may
                                      // have been restored, or already sent to the tray, by the
                                      // time it runs.
                                      if (isMinimized() && !inTray_)
                                          ApplicationMinimize();
                                  }),
                                  Qt::QueuedConnection);
}

void TForm1::ApplicationMinimize() {
    if (!platform_.trayAvailable || !platform_.trayAvailable())
        return; // no tray: the taskbar entry stays the way back
    Tray->setToolTip(ui->Glav->text());
    Tray->show();
    // The program leaves the taskbar with all its windows, and comes back with the same ones.
    inTray_ = true;
    for (QWidget* window : satellites()) {
        if (window->isVisible()) {
            // Noted before hiding, so shownToUser already answers true for the window when its
            // Hide event arrives.
            shownBeforeTray_.append(window);
            window->hide();
        }
    }
    hide();
}

void TForm1::TrayDblClick() {
    if (!inTray_)
        return;
    inTray_ = false;
    // showNormal rather than show, since the window went to the tray minimised and would otherwise
    // come back that way.
    showNormal();
    for (QWidget* window : std::as_const(shownBeforeTray_))
        window->show();
    // Emptied so that the next trip to the tray records only the windows visible then.
    shownBeforeTray_.clear();
    Tray->hide();
    activateWindow();
}

QList<QWidget*> TForm1::satellites() const {
    return {Zakl, Html, Info};
}

bool TForm1::shownToUser(const QWidget* window) const {
    // In the tray, a window counts as shown if it will return with the program; the cast only
    // serves the list's pointer type and changes nothing.
    if (inTray_)
        return window == this || shownBeforeTray_.contains(const_cast<QWidget*>(window));
    return window->isVisible();
}

} // namespace ortavina
