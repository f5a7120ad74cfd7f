/*
 * Joins the main window's widgets and satellite windows to playback, volume and the book's
 * settings file. FormCreate runs the start-up steps in a fixed order, because later ones use what
 * earlier ones stored: the book's identity and home folder name the settings file, and the
 * settings choose the player. Commands go from the buttons to playback_ and volume_, and
 * playback_, given this window as its host, has the Show methods to display its state. Bookmarks
 * live in Zakl's rows and are written out whole, but only while settingsRead_ allows it. Both ways
 * of closing share closed_, so that the final halt and save run once.
 */
#include "player/mainwindow.h"

#include "ui_mainwindow.h"

#include "app/application.h"
#include "bookmarks/bookmarkswindow.h"
#include "bookmarks/bookmarktext.h"
#include "bookmarks/settingsfile.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/nativepath.h"
#include "platform/windowbounds.h"
#include "player/homefolder.h"
#include "player/id3tag.h"
#include "player/listeningcontrol.h"
#include "player/startini.h"
#include "player/texts.h"
#include "player/timetext.h"
#include "player/volume.h"
#include "winamp/playersettingsdialog.h"
#include "windows/buttonaccessibility.h"
#include "windows/comfortreading.h"
#include "windows/docking.h"
#include "windows/htmlview.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

namespace ortavina {

TForm1::TForm1(Platform& platform, Playback& playback, Volume& volume, QWidget* parent)
    : QWidget(parent), platform_(platform), playback_(playback), volume_(volume),
      ui(std::make_unique<Ui::TForm1>()) {
    installButtonAccessibility();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Stays off until ShowFragmentOpened or ShowTick turns it on, so no transport button works
    // before a fragment is there.
    ui->ToolBar1->setEnabled(false);
    ListeningLabel = new QLabel(ui->Panel2);
    ListeningLabel->setObjectName(QStringLiteral("ListeningLabel"));
    ListeningLabel->setAlignment(Qt::AlignCenter);
    ListeningLabel->hide();
    playback_.SetHost(this);
    createMenu();
    connectHandlers();
}

TForm1::~TForm1() {
    // Playback is passed in by reference and not owned here, so it must let go of its pointer to
    // this window before the window is gone.
    playback_.SetHost(nullptr);
    // The pointers are still null if FormCreate was not run, hence the check.
    for (QWidget* window : satellites()) {
        if (window) // the satellites go after this part of the window: no more events for it
            window->removeEventFilter(this);
    }
}

void TForm1::connectHandlers() {
    auto on = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        // commandGiven goes out before the handler, so its directly connected listeners run before
        // the command changes anything.
        connect(button, &QAbstractButton::clicked, this, guarded([this, handler](bool) {
                    emit commandGiven();
                    (this->*handler)();
                }));
    };
    // Play, Pause and Stop behave as one group: the pressed one is down, the others up.
    const std::pair<QToolButton*, TransportButton> group[] = {
        {ui->ToolButton1, TransportButton::Play},
        {ui->ToolButton2, TransportButton::Pause},
        {ui->ToolButton3, TransportButton::Stop}};
    // Qt calls slots in the order they were connected. Connected ahead of the handlers below,
    // ShowTransport sets the group first and a handler may still change it. The capture which =
    // which copies the structured binding, which C++17 can't capture by name.
    for (const auto& [button, which] : group)
        connect(button, &QAbstractButton::clicked, this,
                [this, which = which](bool) { ShowTransport(which); });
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
    on(ui->ToolButton11, &TForm1::ToolButton11Click);
    on(ui->ToolButton12, &TForm1::ToolButton12Click);
    on(ui->ToolButton15, &TForm1::ToolButton15Click);
    on(ui->ToolButton16, &TForm1::ToolButton16Click);
    // Keys and clicks on the bar seek at once; a drag seeks where it is let go.
    connect(ui->Track, &QSlider::actionTriggered, this, guarded([this](int action) {
                // At this signal the slider's position has already moved but its value has not, so
                // sliderPosition() is the one to read. SliderMove is the drag, left to
                // sliderReleased below so that playback does not jump at every step of it.
                if (action != QAbstractSlider::SliderMove) {
                    emit commandGiven();
                    TrackChange(ui->Track->sliderPosition());
                }
            }));
    connect(ui->Track, &QSlider::sliderReleased, this, guarded([this] {
                emit commandGiven();
                TrackChange(ui->Track->sliderPosition());
            }));
    connect(playback_.Timer1, &QTimer::timeout, this, guarded([this] { playback_.Timer1Timer(); }));
    connect(ui->Vol, &QSlider::valueChanged, this,
            guarded([this](int value) { VolChange(value); }));
    connect(&volume_, &Volume::showSlider, this, [this](int value) {
        const QSignalBlocker shownOnly(ui->Vol); // what the sound server says is not written back
        ui->Vol->setValue(value);
    });
}

void TForm1::VolChange(int value) {
    volume_.VolChange(value);
}

void TForm1::N17Click() {
    volume_.N17Click();
}

void TForm1::N18Click() {
    volume_.N18Click();
}

// Must run before the settings are read, since placing windows and listing bookmarks use these
// pointers unchecked. Html is made before Info because Info's constructor takes it.
void TForm1::createSatellites() {
    Zakl = new TZakl(this, platform_.beeper);
    Html = new THtml(this, platform_.beeper, platform_.shell);
    Info = new TInfo(this, platform_.beeper, Html);
    Info->Viewer()->setPopupMenu(PopupMenu2);
    for (QWidget* window : satellites())
        shareCommands(window);
    connect(Html, &THtml::fragmentLinkClicked, this,
            guarded([this](const QString& path) { OpenLinkedFragment(path); }));
    // Renaming changes just the row in the list; this connection carries the new caption to the
    // file.
    connect(Zakl, &TZakl::captionEdited, this, guarded([this] { WriteBookSettings(); }));
    connect(Zakl, &TZakl::resumeRequested, this, guarded([this] {
                emit commandGiven();
                ResumeBookmark();
            }));
    connect(Zakl, &TZakl::menuRequested, this, [this](const QPoint& at) { PopupMenu2->popup(at); });
    new Docking(this, {Docking::satellite(Zakl, docking::DockEdge::Bottom),
                       Docking::satellite(Html, docking::DockEdge::Top),
                       Docking::satellite(Info, docking::DockEdge::Right)});
}

void TForm1::OpenLinkedFragment(const QString& path) {
    const int index = playback_.FindFragment(path);
    // A link that matches no fragment of the catalogue is ignored and playback goes on as it was.
    if (index >= 0)
        playback_.OpenFragment(index);
}

void TForm1::N33Click() {
    Info->ShowHelp();
}

// The null checks allow a call before createSatellites. The windows get copies, while
// soundConfirm_ is the value that WriteBookSettings saves.
void TForm1::SetSoundConfirm(int value) {
    soundConfirm_ = value;
    if (Zakl)
        Zakl->SoundConfirm = value;
    if (Html)
        Html->SoundConfirm = value;
    if (Info)
        Info->SoundConfirm = value;
}

void TForm1::AppException(const std::exception& error) {
    // This one error is recognised by its message text, so the text must stay equal to
    // kNoDeviceOpen; it brings up the request for the disc instead of an error box.
    if (messageOf(error) == kNoDeviceOpen) {
        platform_.dialogs.messageBox(this, texts::InsertDisc, texts::AppTitle, MbButtons::Ok,
                                     MbIcon::None);
        return;
    }
    platform_.dialogs.showError(this, texts::AppTitle, standardErrorText(error));
}

// Start-up ------------------------------------------------------------------------------------

void TForm1::FormCreate() {
    createSatellites();
    // An error in any step ends the sequence there; the window is still shown.
    try {
        readBookDescription();
        // Pages show only what the book carries: its folder and the folder of its fragments.
        const QStringList bookFolders{currentDirectory(), book_.BookFolder};
        // Both viewers get their folders before the first LoadFromFile, because that load already
        // falls under the limit.
        Html->Viewer()->setBookFolders(bookFolders);
        Info->Viewer()->setBookFolders(bookFolders);
        Html->Viewer()->LoadFromFile(book_.InfoPage);
        // settingsRead_ is still false at this point, so a later close does not save over the
        // book's file.
        if (!playback_.BuildCatalogue(book_.BookFolder)) {
            terminated_ = true; // the user gave up: nothing more runs, nothing is written
            return;
        }
        // The title is passed on after readBookDescription may have replaced it with the book's
        // caption. ReadBookSettings needs the resulting folder for its file name.
        book_.HomePath =
            DetermineHomePath(platform_.registry, platform_.dialogs, this, windowTitle());
        if (!QFileInfo::exists(book_.HomePath))
            MakePath(book_.HomePath, platform_.dialogs, this);
        ReadBookSettings();
        // Comes after the settings, which hold the stored choice, and before ConnectBackend, which
        // needs a settled one.
        choosePlayerAtStartup();
        playback_.ConnectBackend();
        volume_.Start();
        FirstPlayback();
    } catch (const std::exception& error) {
        AppException(error);
    }
}

// Resumes the top bookmark or, without bookmarks, starts at fragment 0. Also used after a change
// of player, when the top row is normally the bookmark just taken.
void TForm1::FirstPlayback() {
    if (Zakl->Count() > 0) {
        Zakl->SelectFirst();
        ResumeBookmark();
        // Covers a bookmark that started nothing, such as one whose fragment can't be opened.
        // terminated_ is tested because the program may have been closed during the attempt.
        if (playback_.PlayRequested() == 0 && !terminated_)
            playback_.OpenFragment(0);
    } else {
        playback_.OpenFragment(0);
    }
}

// The player settings --------------------------------------------------------------------------

bool TForm1::runPlayerSettings(int itemIndex) {
    QString path = playback_.WinampPath();
    PlayerSettingsServices services{platform_.dialogs, platform_.readPlayerCommand,
                                    platform_.programs, platform_.connectPlayer};
    TTools tools(this, path, services);
    // The dialog counts the other way round from PlayerMode: item 0 is mode 1 and item 1 is mode
    // 0, hence 1 - x in both directions. A caller passing -1 leaves the dialog's own selection
    // alone.
    if (itemIndex >= 0)
        tools.SetItemIndex(itemIndex);
    const bool ok = platform_.dialogs.exec(tools) == QDialog::Accepted;
    // The dialog may have filled or emptied the path, whatever its result.
    playback_.SetPlayerChoice(ok ? 1 - tools.ItemIndex() : playback_.PlayerMode(),
                              ok ? tools.PathText() : path);
    return ok;
}

void TForm1::choosePlayerAtStartup() {
    const int mode = playback_.PlayerMode();
    // Mode 0 needs no path, so it is accepted at once; another stored mode counts only while its
    // program file exists. With mode 1 and a file since removed, the dialog opens just as it does
    // for -1.
    if (mode != -1 && (mode == 0 || QFileInfo::exists(playback_.WinampPath())))
        return;
    if (!runPlayerSettings(-1)) {
        platform_.dialogs.messageBox(this, texts::WinampDisabled, texts::SettingsCaption,
                                     MbButtons::Ok, MbIcon::Warning);
        // After a refusal mode 0 is used, but the path is kept, so a later visit to the dialog
        // starts from it.
        playback_.SetPlayerChoice(0, playback_.WinampPath());
    }
}

void TForm1::ToolButton15Click() {
    // Must come first, while the old player can still tell its position. closed_ is not touched,
    // so the real close later still halts and saves.
    FormClose(); // halts with a bookmark where playback was, and saves
    playback_.ReleaseExternal();
    runPlayerSettings(1 - playback_.PlayerMode());
    playback_.ConnectBackend();
    // Starts playback on the new player so that the fragment is loaded and in place; the Pause
    // that follows leaves it waiting there.
    FirstPlayback();
    playback_.Pause();
    ShowTransport(TransportButton::Pause);
}

void TForm1::ToolButton16Click() {
    if (comfortReading_)
        comfortReading_->ToolButton16Click();
    // The click itself toggled the button: it shows the mode, not the click.
    ui->ToolButton16->setChecked(comfortReading_ && comfortReading_->ReaderOn != 0);
}

void TForm1::SetComfortReading(ComfortReading* reading) {
    // While this is unset, ToolButton16Click does nothing but put its button back up.
    comfortReading_ = reading;
    connect(reading, &ComfortReading::readerOnChanged, ui->ToolButton16,
            &QAbstractButton::setChecked);
}

void TForm1::SetListening(Listening* listening) {
    listening_ = listening;
    // A QAction shows a check mark only if it is checkable, and showListening sets one on this
    // command.
    if (QAction* speech = command("N38"))
        speech->setCheckable(true);
    connect(listening, &Listening::changed, this, &TForm1::showListening);
    // Shows the present state at once, since the changed signal reports only what happens from now
    // on.
    showListening();
}

void TForm1::showListening() {
    if (!listening_)
        return;
    const QString text = listening_->Indicator();
    // The bar gives up room to the indicator while there is something to show.
    const QRect bar(1, 31, 351, 16);
    if (text.isEmpty()) {
        ListeningLabel->hide();
        ui->Track->setGeometry(bar);
    } else {
        // With text 40 pixels wide, width is 46: the bar shrinks from 351 to 305 pixels and ends
        // at x 305, and the label begins at 306. The label itself is 64 wide, running past the
        // bar's old right end.
        const int width = ListeningLabel->fontMetrics().horizontalAdvance(text) + 6;
        ui->Track->setGeometry(bar.adjusted(0, 0, -width, 0));
        ListeningLabel->setGeometry(bar.right() - width + 1, bar.top(), width + 18, bar.height());
        ListeningLabel->setText(text);
        // A screen reader reads the words, not the signs.
        ListeningLabel->setAccessibleName(listening_->IndicatorDescription());
        ListeningLabel->show();
    }
    if (QAction* sleep = command("N37")) {
        const SleepChoice choice = listening_->Sleep().Choice();
        sleep->setText(choice == SleepChoice::Off ? QStringLiteral("Таймер сна")
                                                  : sleepText(choice));
    }
    if (QAction* speech = command("N38")) {
        speech->setChecked(listening_->Settings().speech);
        speech->setText(listening_->SpeechCaption());
    }
    playback_.Wake(); // the bar's width sets when its next pixel is due
}

void TForm1::readBookDescription() {
    const BookDescription book = readStartIni(QStringLiteral("start.ini"), currentDirectory());
    if (book.found) {
        // A book without a caption keeps the title the window already has.
        if (book.caption)
            setWindowTitle(*book.caption);
        book_.InfoPage = book.infoPage;
        book_.BookFolder = book.bookFolder;
        book_.ShowIllustrationsDefault = book.showIllustrationsDefault;
        book_.ShowInfoDefault = book.showInfoDefault;
    }
    // Outside the check for start.ini, because SettingsFileName needs an identity even when no
    // description was found.
    book_.BookId = book.bookId;
}

// What playback shows -------------------------------------------------------------------------

void TForm1::ShowTitle(const QString& title) {
    ui->Glav->setText(title);
    ui->Glav->setCursorPosition(0); // a long title shows its beginning
    Tray->setToolTip(title);
}

void TForm1::ShowFragmentOpened() {
    // The bar counts thousandths of a fragment, whatever its length, and ShowTick scales to the
    // same 1000: a quarter of the way in is 250.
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

// Time and Len each pass their own shownSeconds, so one does not hide a change in the other.
// 61,200 and 61,900 ms both give second 61 and cause a single repaint; an empty field is filled in
// any case.
void TForm1::showTime(QLineEdit* edit, int ms, int& shownSeconds) {
    // The display is a function of whole seconds: format and repaint only when they change.
    if (ms / 1000 == shownSeconds && !edit->text().isEmpty())
        return;
    shownSeconds = ms / 1000;
    edit->setText(formatTime(ms));
}

void TForm1::ShowTick(const TickInfo& tick) {
    // The three buttons are set from the windows' real state, so a satellite shown or hidden by
    // other means is reflected at the next tick.
    ui->ToolButton10->setChecked(Zakl->isVisible());
    ui->ToolButton11->setChecked(Html->isVisible());
    ui->ToolButton12->setChecked(Info->isVisible());
    ui->ToolBar1->setEnabled(true);
    ui->Track->setEnabled(true);
    if (!ui->Track->isSliderDown()) {             // the thumb stays where the user holds it
        const QSignalBlocker detached(ui->Track); // a programmatic move seeks nothing
        ui->Track->setValue(scaled(tick.position, 1000, tick.length));
    }
    showTime(ui->Time, tick.position, shownTimeSeconds_);
    showTime(ui->Len, tick.length, shownLenSeconds_);
}

// Answers with the playback position in milliseconds at which the display will next look
// different, or -1 when the window can't be seen or the position is unknown.
int TForm1::NextVisibleChange(const TickInfo& tick) {
    if (!isVisible() || isMinimized() || tick.position < 0)
        return -1;
    // At 61,200 ms this gives 62,000. The sum is done in 64 bits because near the top of int the
    // next full second no longer fits: 2,147,483,647 leads to 2,147,484,000, which the return line
    // cuts back.
    qint64 due = (qint64{tick.position} / 1000 + 1) * 1000; // the next second of Time
    if (tick.length > 0 && ui->Track->maximum() > 0) {
        // Whichever comes first counts: on a short fragment the bar may move by a pixel several
        // times within one second.
        due = std::min(due, nextBarPixelAt(tick.position, tick.length, ui->Track->maximum(),
                                           ui->Track->width()));
    }
    return static_cast<int>(std::min<qint64>(due, std::numeric_limits<int>::max()));
}

void TForm1::ShowIllustrations(const QString& page) {
    Info->Viewer()->LoadFromFile(page);
}

bool TForm1::AskForDisc() {
    // True means look again; closing the box or pressing Cancel both count as giving up.
    return platform_.dialogs.messageBox(this, texts::InsertDisc, texts::AppTitle,
                                        MbButtons::OkCancel, MbIcon::None) == MbResult::Ok;
}

// Closing -------------------------------------------------------------------------------------

void TForm1::FormClose() {
    playback_.HaltForClose();
    // Saves even when halting added no bookmark, so window places and the player choice are kept.
    WriteBookSettings();
}

void TForm1::CloseProgram() {
    // Set before anything else, so that FirstPlayback, if it is what led here, does not go on to
    // open fragment 0.
    terminated_ = true;
    if (isVisible()) {
        // For a visible window, close() leads to closeEvent, which does the halt and save.
        close();
        return;
    }
    // Not shown yet (start-up): the same close path, without a window to hide.
    if (!closed_) {
        closed_ = true;
        guarded([this] { FormClose(); })();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        // Set before FormClose, because a failed save opens a message box there, and a second
        // close arriving meanwhile must not halt and save again.
        closed_ = true;
        guarded([this] { FormClose(); })();
    }
    terminated_ = true;
    event->accept();
    QCoreApplication::quit();
}

// Bookmarks and the settings file ---------------------------------------------------------------

void TForm1::SetBookmark() {
    SetBookmarkAt(playback_.CurrentFragment(), playback_.Backend().Position());
}

void TForm1::SetBookmarkAt(int fragment, int position) {
    // Another fragment than the one shown (the sleep timer's fade ran over its end) is named by
    // its own title.
    const QString title = fragment == playback_.CurrentFragment()
                              ? ui->Glav->text()
                              : fragmentTitle(playback_.FragmentFiles().value(fragment));
    // The new row goes on top and is then selected, so ResumeBookmark and FirstPlayback find the
    // latest bookmark first. The save follows at once instead of waiting for the close.
    Zakl->InsertTop(bookmarkCaption(title, position), bookmarkPositionText(fragment, position));
    Zakl->SelectFirst();
    WriteBookSettings();
    Zakl->Refit();
}

void TForm1::N8Click() {
    SetBookmark();
    // Sent from the command and not from SetBookmarkAt, so bookmarks taken by PauseWithBookmarkAt
    // are not announced this way.
    emit bookmarkSet();
}

void TForm1::ToolButton3Click() {
    // Stopping may or may not leave a bookmark; comparing the row counts tells which, and the
    // signal is sent only for a new row.
    const int before = Zakl->Count();
    playback_.StopWithBookmark();
    if (Zakl->Count() != before)
        emit bookmarkSet();
}

void TForm1::ResumeBookmark() {
    const QTreeWidgetItem* item = Zakl->Selected();
    if (!item)
        return;
    // Copied before resuming, because opening a fragment can put up the disc prompt and the row
    // should not be needed after that.
    const QString caption = TZakl::Caption(item);
    playback_.ResumeBookmark(TZakl::PositionText(item));
    emit bookmarkResumed(caption);
}

void TForm1::PauseWithBookmarkAt(int fragment, int position) {
    if (playback_.Backend().State() == PlayerState::Playing) {
        // Play goes on from where the fade began, and a close leaves its bookmark there too. The
        // built-in player is still silent at the end of its fade, so the jump back is not heard.
        if (fragment == playback_.CurrentFragment() && !playback_.Backend().External())
            playback_.SeekTo(position);
        playback_.Pause();
        ShowTransport(TransportButton::Pause);
    }
    // Reached also when nothing was playing: the bookmark is set at the given place either way,
    // and just the pause and the jump back depend on the player's state.
    SetBookmarkAt(fragment, position);
}

void TForm1::N19Click() {
    QTreeWidgetItem* item = Zakl->Selected();
    if (!item)
        return;
    if (platform_.dialogs.messageBox(this, texts::DeleteBookmarkQuestion.arg(TZakl::Caption(item)),
                                     texts::BookmarksCaption, MbButtons::OkCancel,
                                     MbIcon::Question) != MbResult::Ok)
        return;
    Zakl->Delete(item);
    // The file is rewritten from the remaining rows, so saving has to follow the deletion.
    // Cancelling the question leaves both list and file untouched.
    WriteBookSettings();
    Zakl->SelectFirst();
    emit bookmarkDeleted();
}

void TForm1::N20Click() {
    QTreeWidgetItem* item = Zakl->Selected();
    if (!item || !Zakl->isVisible())
        return;
    // Opens the row's editor and returns at once; the save comes later through captionEdited. With
    // the list hidden there would be no place to type, hence the check above.
    Zakl->Bookmark()->editItem(item, 0);
}

void TForm1::ToolButton10Click() {
    Zakl->setVisible(!Zakl->isVisible());
    Zakl->Refit();
}

namespace {

WindowPlace placeOf(const QWidget* w, bool shown) {
    const QRect r = outerBounds(w);
    return {r.left(), r.top(), r.width(), r.height(), shown ? 1 : 0};
}

// Sets the same outer bounds that placeOf measures; mixing outer and inner sizes would shift a
// window at every save and restore.
void applyPlace(QWidget* w, const WindowPlace& p) {
    w->setVisible(p.visible != 0);
    setOuterBounds(w, QRect(p.left, p.top, p.width, p.height));
}

} // namespace

// Gives the right name only after readBookDescription and DetermineHomePath have filled both
// values.
QString TForm1::SettingsFileName() const {
    return settingsFilePath(book_.HomePath, book_.BookId);
}

void TForm1::ApplySettings(const BookSettings& s) {
    // In this order: a satellite's moves pass through its docking to the main window.
    playback_.SetPlayerChoice(s.playerMode, s.winampPath);
    SetSoundConfirm(s.soundConfirm);
    move(s.main.left, s.main.top); // the main window keeps its own size
    applyPlace(Zakl, s.zakl);
    applyPlace(Html, s.html);
    applyPlace(Info, s.info);
}

void TForm1::ReadBookSettings() {
    BookSettings defaults;
    defaults.html.visible = book_.ShowInfoDefault ? 1 : 0;
    defaults.info.visible = book_.ShowIllustrationsDefault ? 1 : 0;
    removeStaleTemporaries(SettingsFileName());
    const SettingsRead stored = readBookSettingsFile(SettingsFileName(), defaults);
    ApplySettings(stored.settings);
    // Sent before the bookmark rows are added, so a directly connected listener finds the settings
    // applied but not yet these bookmarks.
    emit bookSettingsRead();
    if (stored.status == SettingsRead::Unreadable) {
        // Its bookmarks are still in it: this run never writes over it.
        platform_.dialogs.messageBox(this, texts::CannotReadBookmarks,
                                     texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Error);
        // settingsRead_ stays false on this path, which turns each later WriteBookSettings into a
        // silent return.
        return;
    }
    // Read in part: the rest is still in the file, which this run never writes over either.
    settingsRead_ = stored.status != SettingsRead::Partial;
    if (stored.status == SettingsRead::Partial)
        platform_.dialogs.messageBox(this, texts::CannotReadAllBookmarks,
                                     texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Warning);
    // A missing file has already set settingsRead_ to true, so the first save creates it; there
    // are simply no rows to add. A partly read file goes on and shows the bookmarks that were
    // recovered.
    if (stored.status == SettingsRead::Missing)
        return;
    for (const BookmarkEntry& b : stored.settings.bookmarks)
        Zakl->Append(b.caption, b.position);
    Zakl->SelectFirst();
    Zakl->Refit();
}

void TForm1::WriteBookSettings() {
    // Callers are not told that nothing was saved; after an unreadable or partly read file,
    // changes last for this run only.
    if (!settingsRead_)
        return;
    BookSettings s;
    s.playerMode = playback_.PlayerMode();
    s.winampPath = playback_.WinampPath();
    s.soundConfirm = soundConfirm_;
    s.main = placeOf(this, shownToUser(this));
    s.zakl = placeOf(Zakl, shownToUser(Zakl));
    s.html = placeOf(Html, shownToUser(Html));
    s.info = placeOf(Info, shownToUser(Info));
    // Written in row order and read back in the same order, so the newest bookmark is still on top
    // at the next start.
    for (int i = 0; i < Zakl->Count(); ++i)
        s.bookmarks.push_back({TZakl::Caption(Zakl->Item(i)), TZakl::PositionText(Zakl->Item(i))});
    // After a failed write the rows remain in Zakl, and since each save writes the whole list, the
    // next successful one includes them.
    if (!writeFileAtomically(SettingsFileName(), formatBookSettings(s)))
        platform_.dialogs.messageBox(this, texts::CannotSaveBookmarks,
                                     texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Error);
}

} // namespace ortavina
