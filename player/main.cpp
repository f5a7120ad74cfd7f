/*
 * Sets up the main window and routes its events to the form's handlers. The constructor builds the
 * widgets, the timer, the player and the menu, then connects them; from there on clicks, slider
 * moves and timer ticks reach their handlers through guarded. Errors passed to the application's
 * hook end in AppException. Closing can start from code or from the window, and closed_ makes both
 * ways share a single run of FormClose.
 */
#include "player/main.h"

#include "ui_main.h"

#include "app/application.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "player/texts.h"

#include <QCloseEvent>
#include <QMenu>
#include <QTimer>

namespace ortavina {

TForm1::TForm1(Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform), ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Only configured here, not started; the interval is in milliseconds.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer1->setTimerType(Qt::PreciseTimer);
    ui->Track->setTracking(false); // a drag seeks once, where it is let go

    MediaPlayer1 = platform_.makeMediaPlayer();
    // The hook captures this form, so the destructor has to clear it.
    if (auto* app = TApplication::instance())
        app->OnException = [this](const std::exception& error) { AppException(error); };
    PlayRequested = 0;
    ReaderOn = 0;
    ui->ToolBar1->setEnabled(false);
    createMenu();
    // Comes last because it connects the timer and the widgets, which must exist by then.
    connectHandlers();
}

void TForm1::createMenu() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // The handler is passed as a member pointer, so one lambda can wire each item. The name
    // becomes the action's object name, by which it can be looked up.
    auto add = [this](const char* name, const QString& caption, void (TForm1::*handler)()) {
        QAction* action = PopupMenu2->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                guarded([this, handler](bool) { (this->*handler)(); }));
        return action;
    };
    add("N8", QStringLiteral("Поставить закладку"), &TForm1::N8Click);
    add("N19", QStringLiteral("Удалить закладку"), &TForm1::N19Click);
    add("N20", QStringLiteral("Переименовать закладку"), &TForm1::N20Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the widget's own coordinates, while popup wants screen
    // coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(mapToGlobal(at)); });
}

TForm1::~TForm1() {
    if (auto* app = TApplication::instance())
        app->OnException = nullptr;
}

void TForm1::connectHandlers() {
    auto on = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                guarded([this, handler](bool) { (this->*handler)(); }));
    };
    // Play, Pause and Stop behave as one group: the pressed one is down, the others up.
    for (QToolButton* b : {ui->ToolButton1, ui->ToolButton2, ui->ToolButton3})
        connect(b, &QAbstractButton::clicked, this, [this, b](bool) { setTransportButtons(b); });
    // These are connected after the group's slots above, and Qt runs slots in connection order.
    // The buttons therefore already show the pressed one when the handler starts, and a state the
    // handler sets itself is not overwritten.
    on(ui->ToolButton1, &TForm1::ToolButton1Click);
    on(ui->ToolButton2, &TForm1::ToolButton2Click);
    on(ui->ToolButton3, &TForm1::ToolButton3Click);
    on(ui->ToolButton6, &TForm1::ToolButton6Click);
    on(ui->ToolButton7, &TForm1::ToolButton7Click);
    on(ui->ToolButton8, &TForm1::ToolButton8Click);
    on(ui->ToolButton5, &TForm1::ToolButton5Click);
    on(ui->ToolButton13, &TForm1::ToolButton13Click);
    on(ui->ToolButton14, &TForm1::ToolButton14Click);
    on(ui->ToolButton10, &TForm1::ToolButton10Click);
    // valueChanged also fires when code moves the slider, not just when the listener does.
    connect(ui->Track, &QSlider::valueChanged, this,
            guarded([this](int value) { TrackChange(value); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
}

// Passing null raises all three, since no button then matches.
void TForm1::setTransportButtons(QObject* down) {
    for (QToolButton* b : {ui->ToolButton1, ui->ToolButton2, ui->ToolButton3})
        b->setChecked(b == down);
}

PlaybackBackend& TForm1::Backend() {
    return *MediaPlayer1;
}

void TForm1::AppException(const std::exception& error) {
    // This one error is recognised by its message text and gets a request for the disc in place of
    // the standard error.
    if (messageOf(error) == kNoDeviceOpen) {
        platform_.dialogs.messageBox(this, texts::InsertDisc, texts::AppTitle, MbButtons::Ok,
                                     MbIcon::None);
        return;
    }
    platform_.dialogs.showError(this, texts::AppTitle, standardErrorText(error));
}

void TForm1::CloseMainWindow() {
    terminated_ = true;
    if (isVisible()) {
        // close() delivers closeEvent before it returns, and FormClose runs there.
        close();
        return;
    }
    // Not shown yet (start-up): the same close path, without a window to hide.
    if (!closed_) {
        // Set before FormClose runs, so that a close requested from inside it does not start it a
        // second time.
        closed_ = true;
        guarded([this] { FormClose(); })();
    }
}

// A repeated close event skips FormClose but is still accepted and still asks the application to
// quit.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        guarded([this] { FormClose(); })();
    }
    terminated_ = true;
    event->accept();
    QCoreApplication::quit();
}

} // namespace ortavina
