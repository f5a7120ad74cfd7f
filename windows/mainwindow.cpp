#include "windows/mainwindow.h"

#include "ui_mainwindow.h"

#include "bookmarks/settingsfile.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/windowbounds.h"
#include "player/timetext.h"
#include "windows/aboutbox.h"
#include "windows/accessibility.h"
#include "windows/bookmarkswindow.h"
#include "windows/htmlview.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"
#include "windows/notice.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>

namespace ortavina {

namespace {

WindowPlace placeOf(const QWidget* w, bool shown) {
    const QRect r = outerBounds(w);
    return {r.left(), r.top(), r.width(), r.height(), shown ? 1 : 0};
}

// How often the tray is looked for while the player sits in it.
constexpr int kTrayWatchMs = 1000;

void applyPlace(QWidget* w, const WindowPlace& p) {
    w->setVisible(p.visible != 0);
    setOuterBounds(w, QRect(p.left, p.top, p.width, p.height));
}

// The window system's activation of a visible window; nothing when it is active already. A
// minimised window is brought back first: the window manager activates no icon.
void activate(QWidget* window) {
    if (window->isActiveWindow())
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

} // namespace

TForm1::TForm1(Dialogs& dialogs, std::function<bool()> trayAvailable, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), trayAvailable_(std::move(trayAvailable)),
      ui(std::make_unique<Ui::TForm1>()) {
    installAccessibility();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    ui->ToolBar1->setEnabled(false);
    ui->Glav->keepClearOf(ui->Len); // the length field lies over the title line's end
    ListeningLabel = new QLabel(ui->Panel2);
    ListeningLabel->setObjectName(QStringLiteral("ListeningLabel"));
    ListeningLabel->setAlignment(Qt::AlignCenter);
    ListeningLabel->hide();
    notice_ = new Notice(ui->Panel2);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(mapToGlobal(at)); });
    Tray = new QSystemTrayIcon(windowIcon(), this);
    // The command menu, after a first item that brings the player back.
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    QAction* restore = TrayMenu->addAction(QStringLiteral("Восстановить"));
    restore->setObjectName(QStringLiteral("TrayRestore"));
    connect(restore, &QAction::triggered, this, guarded([this](bool) { TrayDblClick(); }));
    TrayMenu->addSeparator();
    Tray->setContextMenu(TrayMenu);
    // Any activation brings it back: a StatusNotifier tray reports its click (and its
    // Activate) as a single one, never a double click.
    connect(Tray, &QSystemTrayIcon::activated, this,
            guarded([this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Context)
                    TrayDblClick();
            }));
    // A tray that goes away (its host ended) gives the windows back.
    trayWatch_ = new QTimer(this);
    trayWatch_->setInterval(kTrayWatchMs);
    connect(trayWatch_, &QTimer::timeout, this, guarded([this] {
                if (inTray_ && !(trayAvailable_ && trayAvailable_()))
                    TrayDblClick();
            }));
    ui->Panel2->setMouseTracking(true);
    ui->Panel2->installEventFilter(this);
    ui->Track->installEventFilter(this);
    installEventFilter(this);
    connectWidgets();
}

TForm1::~TForm1() {
    for (QWidget* window : satellites()) {
        if (window) // the satellites go after this part of the window: no more events for it
            window->removeEventFilter(this);
    }
}

void TForm1::connectWidgets() {
    const std::pair<QToolButton*, ToolButton> buttons[] = {
        {ui->ToolButton1, ToolButton::Play},
        {ui->ToolButton2, ToolButton::Pause},
        {ui->ToolButton3, ToolButton::Stop},
        {ui->ToolButton5, ToolButton::PreviousFragment},
        {ui->ToolButton6, ToolButton::JumpBack},
        {ui->ToolButton7, ToolButton::JumpForward},
        {ui->ToolButton8, ToolButton::NextFragment},
        {ui->ToolButton10, ToolButton::Bookmarks},
        {ui->ToolButton11, ToolButton::Information},
        {ui->ToolButton12, ToolButton::Illustrations},
        {ui->ToolButton13, ToolButton::NextChapter},
        {ui->ToolButton14, ToolButton::PreviousChapter},
        {ui->ToolButton15, ToolButton::PlayerSettings},
        {ui->ToolButton16, ToolButton::ComfortReading},
    };
    for (const auto& [widget, button] : buttons)
        connect(widget, &QAbstractButton::clicked, this,
                [this, button = button](bool) { emit toolButtonClicked(button); });
    // The click itself toggled the reading button: it shows the mode, not the click.
    connect(ui->ToolButton16, &QAbstractButton::clicked, this,
            [this](bool) { ui->ToolButton16->setChecked(readingOn_); });
    // Keys and clicks on the bar seek at once; a drag seeks where it is let go.
    connect(ui->Track, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            emit trackMoved(ui->Track->sliderPosition());
    });
    connect(ui->Track, &QSlider::sliderReleased, this,
            [this] { emit trackMoved(ui->Track->sliderPosition()); });
    connect(ui->Vol, &QSlider::valueChanged, this, &TForm1::volumeMoved);
}

void TForm1::ShowVolume(int value) {
    const QSignalBlocker shownOnly(ui->Vol); // what the sound server says is not written back
    ui->Vol->setValue(value);
}

void TForm1::AttachSatellites(TZakl* zakl, THtml* html, TInfo* info) {
    zakl_ = zakl;
    html_ = html;
    info_ = info;
    info_->Viewer()->setPopupMenu(PopupMenu2);
    for (QWidget* window : satellites())
        shareCommands(window);
    connect(zakl_, &TZakl::menuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(at); });
    ShowSoundConfirm(soundConfirm_);
}

void TForm1::BuildMenu(Commands& commands) {
    for (const CommandEntry& entry : commands.Entries()) {
        if (!entry.name) {
            PopupMenu2->addSeparator();
            continue;
        }
        auto* action = new QAction(entry.caption, PopupMenu2);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcut(shortcutKey(entry.shortcut));
        connect(action, &QAction::triggered, this,
                guarded([&commands, &entry](bool) { commands.Trigger(entry); }));
        // A hidden item shows no entry but answers its key: Qt ignores the keys of hidden
        // actions, so it stays visible and out of the menu.
        if (entry.visible)
            PopupMenu2->addAction(action);
        commands_.append(action);
    }
    addActions(commands_);
    TrayMenu->addActions(PopupMenu2->actions());
    for (QWidget* window : satellites()) {
        if (window)
            window->addActions(commands_);
    }
}

QAction* TForm1::command(const char* name) const {
    for (QAction* action : commands_) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    return nullptr;
}

void TForm1::shareCommands(QWidget* window) {
    window->addActions(commands_);
    // The keys follow the active window as soon as it changes, before a key can reach it.
    window->installEventFilter(this);
}

void TForm1::SetShortcut(const char* item, const QKeySequence& key) {
    if (QAction* action = command(item))
        action->setShortcut(key);
}

void TForm1::ShowSoundConfirm(int value) {
    soundConfirm_ = value;
    if (zakl_)
        zakl_->SoundConfirm = value;
    if (html_)
        html_->SoundConfirm = value;
    if (info_)
        info_->SoundConfirm = value;
}

void TForm1::ShowListening(const ListeningShown& shown) {
    // The bar gives up room to the indicator while there is something to show.
    const QRect bar(1, 31, 351, 16);
    if (shown.indicator.isEmpty()) {
        ListeningLabel->hide();
        ui->Track->setGeometry(bar);
    } else {
        const int width = ListeningLabel->fontMetrics().horizontalAdvance(shown.indicator) + 6;
        ui->Track->setGeometry(bar.adjusted(0, 0, -width, 0));
        ListeningLabel->setGeometry(bar.right() - width + 1, bar.top(), width + 18, bar.height());
        ListeningLabel->setText(shown.indicator);
        // A screen reader reads the words, not the signs.
        ListeningLabel->setAccessibleName(shown.description);
        ListeningLabel->show();
    }
    if (QAction* sleep = command("N37"))
        sleep->setText(shown.sleepCaption);
    if (QAction* speech = command("N38")) {
        speech->setCheckable(true);
        speech->setChecked(shown.speechOn);
        speech->setText(shown.speechCaption);
    }
    if (QAction* even = command("N40")) {
        even->setCheckable(true);
        even->setChecked(shown.evenVoiceOn);
        even->setEnabled(shown.evenVoiceOffered);
    }
}

void TForm1::ShowProgress(const QString& hint, const QString& description) {
    ui->Track->setToolTip(hint);
    ui->Glav->setAccessibleDescription(description);
}

void TForm1::Tell(const QString& text) {
    ui->Glav->setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        Notify(text);
        return;
    }
    constexpr int kShownMs = 10000;
    QToolTip::showText(ui->Glav->mapToGlobal(QPoint(0, ui->Glav->height())), text, ui->Glav,
                       QRect(), kShownMs);
}

void TForm1::Notify(const QString& text) {
    notice_->Say(text);
}

void TForm1::ShowReading(bool on) {
    readingOn_ = on;
    ui->ToolButton16->setChecked(on);
}

// What playback shows -------------------------------------------------------------------------

void TForm1::ShowTitle(const QString& title) {
    ui->Glav->setText(title);
    ui->Glav->setCursorPosition(0); // a long title shows its beginning
    Tray->setToolTip(title);
}

void TForm1::ShowFragmentOpened() {
    ui->Track->setMaximum(1000);
    ui->ToolBar1->setEnabled(true);
    ShowTransport(TransportButton::Play);
}

void TForm1::ShowTransport(TransportButton down) {
    ui->ToolButton1->setChecked(down == TransportButton::Play);
    ui->ToolButton2->setChecked(down == TransportButton::Pause);
    ui->ToolButton3->setChecked(down == TransportButton::Stop);
}

void TForm1::ShowPauseEnabled(bool enabled) {
    ui->ToolButton2->setEnabled(enabled);
}

void TForm1::ShowNotReady() {
    ui->Track->setEnabled(false);
    ui->ToolBar1->setEnabled(false);
}

void TForm1::showTime(QLineEdit* edit, int ms, int& shownSeconds) {
    // The display is a function of whole seconds: format and repaint only when they change.
    if (ms / 1000 == shownSeconds && !edit->text().isEmpty())
        return;
    shownSeconds = ms / 1000;
    edit->setText(formatTime(ms));
}

void TForm1::ShowTick(const TickInfo& tick) {
    ui->ToolButton10->setChecked(zakl_->isVisible());
    ui->ToolButton11->setChecked(html_->isVisible());
    ui->ToolButton12->setChecked(info_->isVisible());
    ui->ToolBar1->setEnabled(true);
    ui->Track->setEnabled(true);
    if (!ui->Track->isSliderDown()) {             // the thumb stays where the user holds it
        const QSignalBlocker detached(ui->Track); // a programmatic move seeks nothing
        ui->Track->setValue(scaled(tick.position, 1000, tick.length));
    }
    showTime(ui->Time, tick.position, shownTimeSeconds_);
    showTime(ui->Len, tick.length, shownLenSeconds_);
}

int TForm1::NextVisibleChange(const TickInfo& tick) {
    if (!isVisible() || isMinimized() || tick.position < 0)
        return -1;
    qint64 due = (qint64{tick.position} / 1000 + 1) * 1000; // the next second of Time
    if (tick.length > 0 && ui->Track->maximum() > 0) {
        due = std::min(due, nextBarPixelAt(tick.position, tick.length, ui->Track->maximum(),
                                           ui->Track->width()));
    }
    return static_cast<int>(std::min<qint64>(due, std::numeric_limits<int>::max()));
}

void TForm1::ShowIllustrations(const QString& page) {
    info_->Viewer()->LoadFromFile(page);
}

// The book's windows ----------------------------------------------------------------------------

QString TForm1::Caption() const {
    return windowTitle();
}

void TForm1::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void TForm1::SetBookFolders(const QStringList& folders) {
    html_->Viewer()->setBookFolders(folders);
    info_->Viewer()->setBookFolders(folders);
}

void TForm1::LoadInfoPage(const QString& page) {
    html_->Viewer()->LoadFromFile(page);
}

void TForm1::ApplyPlaces(const BookSettings& s) {
    // In this order: a satellite's moves pass through its docking to the main window.
    setOuterPosition(this, QPoint(s.main.left, s.main.top)); // it keeps its own size
    applyPlace(zakl_, s.zakl);
    applyPlace(html_, s.html);
    applyPlace(info_, s.info);
}

void TForm1::StorePlaces(BookSettings& s) const {
    s.main = placeOf(this, shownToUser(this));
    s.zakl = placeOf(zakl_, shownToUser(zakl_));
    s.html = placeOf(html_, shownToUser(html_));
    s.info = placeOf(info_, shownToUser(info_));
}

// The windows the commands work on --------------------------------------------------------------

QWidget* TForm1::windowOf(ActiveWindow window) const {
    switch (window) {
    case ActiveWindow::Main:
        return const_cast<TForm1*>(this);
    case ActiveWindow::Bookmarks:
        return zakl_;
    case ActiveWindow::Information:
        return html_;
    case ActiveWindow::Illustrations:
        return info_;
    case ActiveWindow::None:
        break;
    }
    return nullptr;
}

bool TForm1::IsActive(ActiveWindow window) const {
    const QWidget* w = windowOf(window);
    return w && w->isActiveWindow();
}

// A minimised window is still one of the listener's: the cycle reaches it, and activating it
// brings it back.
bool TForm1::IsVisible(ActiveWindow window) const {
    const QWidget* w = windowOf(window);
    return w && w->isVisible();
}

void TForm1::Activate(ActiveWindow window) {
    if (QWidget* w = windowOf(window))
        activate(w);
}

void TForm1::ShowSatellite(ActiveWindow window) {
    QWidget* w = windowOf(window);
    if (!w || w == this)
        return;
    w->setVisible(true);
    if (window != ActiveWindow::Information)
        w->raise();
    activate(w);
}

void TForm1::ToggleSatellite(ActiveWindow window) {
    QWidget* w = windowOf(window);
    if (!w || w == this)
        return;
    w->setVisible(!w->isVisible());
    if (window == ActiveWindow::Bookmarks)
        zakl_->Refit();
}

void TForm1::StepLink(ActiveWindow window, bool next) {
    if (window == ActiveWindow::Information)
        html_->Viewer()->GoNextURL(next);
    else if (window == ActiveWindow::Illustrations)
        info_->Viewer()->GoNextURL(next);
}

void TForm1::ShowHelp() {
    info_->ShowHelp();
}

void TForm1::ShowAbout() {
    TWork work(this);
    dialogs_.exec(work);
}

// Activation, the mouse, closing and the tray ---------------------------------------------------

void TForm1::Panel2MouseMove() {
    if (soundConfirm_ == 0 && !isActiveWindow())
        activateWindow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Panel2 && event->type() == QEvent::MouseMove)
        Panel2MouseMove();
    if (watched == ui->Track && event->type() == QEvent::ToolTip)
        emit progressWanted(); // the hint tells the place of now, not of the last change
    if (event->type() == QEvent::WindowActivate)
        emit windowActivated();
    // The toolbar shows which windows are up, and the main window's own display only moves
    // while it can be seen.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        emit displayChanged();
    return QWidget::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        emit windowActivated();
        if (isActiveWindow())
            emit mainActivated();
    }
    if (event->type() == QEvent::WindowStateChange)
        emit displayChanged();
    // Once the minimising is over: hiding inside it would be undone by its end.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !inTray_)
        QMetaObject::invokeMethod(this, guarded([this] {
                                      if (isMinimized() && !inTray_)
                                          ApplicationMinimize();
                                  }),
                                  Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
    QCoreApplication::quit();
}

void TForm1::ApplicationMinimize() {
    if (!trayAvailable_ || !trayAvailable_())
        return; // no tray: the taskbar entry stays the way back
    Tray->setToolTip(ui->Glav->text());
    Tray->show();
    trayWatch_->start();
    // The program leaves the taskbar with all its windows, and comes back with the same ones.
    inTray_ = true;
    for (QWidget* window : satellites()) {
        if (window->isVisible()) {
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
    showNormal();
    // The window manager minimised them with the main window; shown still minimised, they
    // would take the whole group, the main window included, straight back down.
    for (QWidget* window : std::as_const(shownBeforeTray_)) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    shownBeforeTray_.clear();
    trayWatch_->stop();
    Tray->hide();
    activateWindow();
}

QList<QWidget*> TForm1::satellites() const {
    if (!zakl_)
        return {};
    return {zakl_, html_, info_};
}

bool TForm1::shownToUser(const QWidget* window) const {
    if (inTray_)
        return window == this || shownBeforeTray_.contains(const_cast<QWidget*>(window));
    return window->isVisible();
}

} // namespace ortavina
