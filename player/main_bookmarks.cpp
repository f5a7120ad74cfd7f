// Bookmarks: setting, resuming, deleting, renaming, and the per-book settings file.
#include "player/main.h"

#include "ui_main.h"

#include "bookmarks/settingsfile.h"
#include "bookmarks/srcbook.h"
#include "platform/dialogs.h"
#include "platform/windowbounds.h"
#include "player/fragmentpaths.h"
#include "player/startini.h"
#include "player/texts.h"
#include "player/timerpause.h"
#include "windows/htm.h"
#include "windows/srcinfo.h"

#include <QFile>
#include <QTimer>
#include <QTreeWidget>

namespace ortavina {
namespace {

// 64 << 20 is 67,108,864 bytes; QFile::read stops there, so the parser is handed at most that
// much.
constexpr qint64 kSettingsReadLimit = 64 << 20;

WindowPlace placeOf(const QWidget* w) {
    const QRect r = outerBounds(w);
    return {r.left(), r.top(), r.width(), r.height(), w->isVisible() ? 1 : 0};
}

void applyPlace(QWidget* w, const WindowPlace& p) {
    w->setVisible(p.visible != 0);
    setOuterBounds(w, QRect(p.left, p.top, p.width, p.height));
}

} // namespace

QString TForm1::SettingsFileName() const {
    return settingsFilePath(HomePath, BookId);
}

void TForm1::ApplySettings(const BookSettings& s) {
    // In this order: a satellite's moves pass through its docking to the main window.
    PlayerMode = s.playerMode;
    WinampPath = s.winampPath;
    SoundConfirm = s.soundConfirm;
    move(s.main.left, s.main.top); // the main window keeps its own size
    applyPlace(Zakl, s.zakl);
    applyPlace(Html, s.html);
    applyPlace(Info, s.info);
}

void TForm1::ReadBookSettings() {
    // These defaults serve twice: they are applied as they stand when the file can't be opened,
    // and otherwise go to the parser along with the text.
    BookSettings defaults;
    defaults.html.visible = ShowInfoDefault ? 1 : 0;
    defaults.info.visible = ShowIllustrationsDefault ? 1 : 0;
    // Set before the file is opened, so a book without a settings file can still be saved; the
    // first WriteBookSettings then creates it.
    settingsRead_ = true;
    QFile file(SettingsFileName());
    if (!file.open(QIODevice::ReadOnly)) {
        ApplySettings(defaults);
        return;
    }
    const BookSettings s = parseBookSettings(file.read(kSettingsReadLimit), defaults);
    file.close();
    ApplySettings(s);
    for (const BookmarkEntry& b : s.bookmarks)
        Zakl->Append(b.caption, b.position);
    Zakl->SelectFirst();
    Zakl->Refit();
}

void TForm1::WriteBookSettings() {
    // Until ReadBookSettings has run, a save returns without a message, so closing during start-up
    // leaves the stored bookmarks as they were.
    if (!settingsRead_)
        return;
    BookSettings s;
    s.playerMode = PlayerMode;
    s.winampPath = WinampPath;
    s.soundConfirm = SoundConfirm;
    s.main = placeOf(this);
    s.zakl = placeOf(Zakl);
    s.html = placeOf(Html);
    s.info = placeOf(Info);
    // Zakl's rows are the working copy of the bookmarks, so the file is rebuilt from them in row
    // order at each save.
    for (int i = 0; i < Zakl->Count(); ++i)
        s.bookmarks.push_back({TZakl::Caption(Zakl->Item(i)), TZakl::PositionText(Zakl->Item(i))});
    if (!writeFileAtomically(SettingsFileName(), formatBookSettings(s)))
        platform_.dialogs.messageBox(this, texts::CannotSaveBookmarks,
                                     texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Error);
}

void TForm1::SetBookmark() {
    // Read once, so that the time in the caption and the stored position agree even while playback
    // runs on. A bookmark in fragment 3 at 65,000 ms is stored as "3,65000".
    const int position = Backend().Position();
    const QString caption =
        ui->Glav->text() + QStringLiteral(".(") + formatTime(position) + QLatin1Char(')');
    Zakl->InsertTop(caption, QStringLiteral("%1,%2").arg(CurrentFragment).arg(position));
    Zakl->SelectFirst();
    WriteBookSettings();
    Zakl->Refit();
}

void TForm1::ResumeBookmark() {
    const QTreeWidgetItem* item = Zakl->Selected();
    if (!item)
        return;
    if (MediaPlayer1->State() == PlayerState::Playing)
        MediaPlayer1->Stop();
    const QString text = TZakl::PositionText(item).left(511);
    // The leading number is the fragment and the number after the last comma is the position in
    // milliseconds: "3,65000" gives index 3 and stored 65000.
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return; // never written by the program: nothing to resume
    const int index = parseLeadingInt(text);
    const int stored = parseLeadingInt(QStringView(text).sliced(comma + 1));
    // Resumes one second early, but not before the start: 65000 becomes 64000, while 999 becomes
    // 0.
    const int position = stored < 1000 ? 0 : stored - 1000;
    // False means that the index is outside the catalogue or that the user refused the disc
    // prompt; seeking would then act on the wrong fragment.
    if (!OpenFragment(index))
        return;
    // Held to the end of the method: a tick that met a stopped player with PlayRequested at 1
    // would open the next fragment in the middle of the jump.
    const TimerPause pause(Timer1);
    Backend().Pause();
    Backend().Seek(position);
    Backend().Play();
    PlayRequested = 1;
}

void TForm1::N8Click() {
    SetBookmark();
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
    WriteBookSettings();
    Zakl->SelectFirst();
}

void TForm1::N20Click() {
    QTreeWidgetItem* item = Zakl->Selected();
    if (!item || !Zakl->isVisible())
        return;
    // Only opens the row's editor. The new caption reaches the file through the captionEdited
    // connection made in FormCreate.
    Zakl->Bookmark()->editItem(item, 0);
}

void TForm1::ToolButton10Click() {
    Zakl->setVisible(!Zakl->isVisible());
    Zakl->Refit();
}

} // namespace ortavina
