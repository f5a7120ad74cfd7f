#include "player/booksession.h"

#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarktext.h"
#include "bookmarks/settingsfile.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/nativepath.h"
#include "platform/registry.h"
#include "platform/safefile.h"
#include "player/catalogue.h"
#include "player/homefolder.h"
#include "player/id3tag.h"
#include "player/startini.h"
#include "player/texts.h"
#include "player/volume.h"

#include <QDir>
#include <QFileInfo>

namespace ortavina {

BookSession::BookSession(Playback& playback, Volume& volume, BookmarkList& bookmarks,
                         BookWindows& windows, Dialogs& dialogs, Registry& registry,
                         PlayerSettingsPrompt askPlayer, QObject* parent)
    : QObject(parent), playback_(playback), volume_(volume), bookmarks_(bookmarks),
      windows_(windows), dialogs_(dialogs), registry_(registry), askPlayer_(std::move(askPlayer)) {}

BookSession::~BookSession() = default;

void BookSession::AppException(const std::exception& error) {
    if (messageOf(error) == kNoDeviceOpen) {
        dialogs_.messageBox(windows_.DialogParent(), texts::InsertDisc, texts::AppTitle,
                            MbButtons::Ok, MbIcon::None);
        return;
    }
    dialogs_.showError(windows_.DialogParent(), texts::AppTitle, standardErrorText(error));
}

// Start-up ------------------------------------------------------------------------------------

void BookSession::FormCreate() {
    // An error in any step ends the sequence there; the window is still shown.
    try {
        if (!findBook()) {
            terminated_ = true; // no book chosen: the program ends quietly
            return;
        }
        if (claimBook_ && !claimBook_(book_.BookId)) {
            terminated_ = true; // open in another copy, which has been shown
            return;
        }
        // Pages show only what the book carries: its folder and the folder of its fragments.
        windows_.SetBookFolders({currentDirectory(), book_.BookFolder});
        windows_.LoadInfoPage(book_.InfoPage);
        if (!playback_.BuildCatalogue(book_.BookFolder)) {
            terminated_ = true; // the user gave up: nothing more runs, nothing is written
            return;
        }
        book_.HomePath =
            DetermineHomePath(registry_, dialogs_, windows_.DialogParent(), windows_.Caption());
        if (!QFileInfo::exists(book_.HomePath))
            MakePath(book_.HomePath, dialogs_, windows_.DialogParent());
        ReadBookSettings();
        choosePlayerAtStartup();
        playback_.ConnectBackend();
        volume_.Start();
        FirstPlayback();
    } catch (const std::exception& error) {
        AppException(error);
    }
}

bool BookSession::findBook() {
    // Started from the menu or on any folder: one with neither start.ini nor fragments is no
    // book, and the listener is asked for the book's folder, from the last book opened.
    while (!readBookDescription() && BuildCatalogueList(book_.BookFolder).isEmpty()) {
        const std::optional<QString> last =
            registry_.open() ? registry_.readLastBook() : std::nullopt;
        const QString folder =
            dialogs_.chooseFolder(windows_.DialogParent(), texts::ChooseBookFolder,
                                  last && QFileInfo(*last).isDir() ? *last : QDir::homePath());
        if (folder.isEmpty())
            return false;
        QDir::setCurrent(folder); // a folder that cannot be entered is no book: asked again
    }
    const QString here = currentDirectory();
    if (registry_.open() && registry_.readLastBook() != here)
        registry_.writeLastBook(here);
    return true;
}

bool BookSession::readBookDescription() {
    const BookDescription book = readStartIni(QStringLiteral("start.ini"), currentDirectory());
    if (book.found) {
        if (book.caption)
            windows_.SetCaption(*book.caption);
        book_.InfoPage = book.infoPage;
        book_.BookFolder = book.bookFolder;
        book_.ShowIllustrationsDefault = book.showIllustrationsDefault;
        book_.ShowInfoDefault = book.showInfoDefault;
    }
    book_.BookId = book.bookId;
    return book.found;
}

void BookSession::FirstPlayback() {
    if (bookmarks_.Count() > 0) {
        bookmarks_.SelectFirst();
        ResumeBookmark();
        if (playback_.PlayRequested() == 0 && !terminated_)
            playback_.OpenFragment(0);
    } else {
        playback_.OpenFragment(0);
    }
}

// The player settings --------------------------------------------------------------------------

bool BookSession::runPlayerSettings(int itemIndex) {
    const QString path = playback_.WinampPath();
    const PlayerSettingsAnswer answer =
        askPlayer_ ? askPlayer_(itemIndex, path) : PlayerSettingsAnswer{false, 1, path};
    playback_.SetPlayerChoice(answer.ok ? 1 - answer.itemIndex : playback_.PlayerMode(),
                              answer.path);
    return answer.ok;
}

void BookSession::choosePlayerAtStartup() {
    const int mode = playback_.PlayerMode();
    if (mode != -1 && (mode == 0 || QFileInfo::exists(playback_.WinampPath())))
        return;
    if (!runPlayerSettings(-1)) {
        dialogs_.messageBox(windows_.DialogParent(), texts::WinampDisabled, texts::SettingsCaption,
                            MbButtons::Ok, MbIcon::Warning);
        playback_.SetPlayerChoice(0, playback_.WinampPath());
    }
}

void BookSession::ToolButton15Click() {
    FormClose(); // halts with a bookmark where playback was, and saves
    playback_.ReleaseExternal();
    runPlayerSettings(1 - playback_.PlayerMode());
    playback_.ConnectBackend();
    FirstPlayback();
    playback_.Pause();
    windows_.ShowTransport(TransportButton::Pause);
}

// Closing -------------------------------------------------------------------------------------

bool BookSession::AskForDisc() {
    return dialogs_.messageBox(windows_.DialogParent(), texts::InsertDisc, texts::AppTitle,
                               MbButtons::OkCancel, MbIcon::None) == MbResult::Ok;
}

void BookSession::PeerLost() {
    dialogs_.messageBox(windows_.DialogParent(), texts::WinampLost, texts::SettingsCaption,
                        MbButtons::Ok, MbIcon::Warning);
}

void BookSession::FormClose() {
    playback_.HaltForClose();
    WriteBookSettings();
}

void BookSession::Close() {
    if (!closed_) {
        closed_ = true;
        guarded([this] { FormClose(); })();
    }
    terminated_ = true;
}

void BookSession::CloseProgram() {
    terminated_ = true;
    if (windows_.IsShown()) {
        windows_.Close(); // its close box's way, which comes back to Close()
        return;
    }
    // Not shown yet (start-up): the same close path, without a window to hide.
    Close();
}

// Bookmarks -------------------------------------------------------------------------------------

void BookSession::SetBookmark() {
    SetBookmarkAt(playback_.CurrentFragment(), playback_.Backend().Position());
}

void BookSession::SetBookmarkAt(int fragment, int position) {
    // Another fragment than the one shown (the sleep timer's fade ran over its end) is named by
    // its own title.
    const QString title = fragment == playback_.CurrentFragment()
                              ? playback_.Title()
                              : fragmentTitle(playback_.FragmentFiles().value(fragment));
    bookmarks_.InsertTop(bookmarkCaption(title, position),
                         bookmarkPositionText(fragment, position));
    bookmarks_.SelectFirst();
    WriteBookSettings();
    bookmarks_.Refit();
}

void BookSession::N8Click() {
    SetBookmark();
    emit bookmarkSet();
}

void BookSession::ToolButton3Click() {
    const int before = bookmarks_.Count();
    playback_.StopWithBookmark();
    if (bookmarks_.Count() != before)
        emit bookmarkSet();
}

void BookSession::ResumeBookmark() {
    const int selected = bookmarks_.Selected();
    if (selected < 0)
        return;
    const QString caption = bookmarks_.Caption(selected);
    playback_.ResumeBookmark(bookmarks_.Position(selected));
    emit bookmarkResumed(caption);
}

void BookSession::PauseWithBookmarkAt(int fragment, int position) {
    if (playback_.Backend().State() == PlayerState::Playing) {
        // Play goes on from where the fade began, and a close leaves its bookmark there too. The
        // built-in player is still silent at the end of its fade, so the jump back is not heard.
        if (fragment == playback_.CurrentFragment() && !playback_.Backend().External())
            playback_.SeekTo(position);
        playback_.Pause();
        windows_.ShowTransport(TransportButton::Pause);
    }
    SetBookmarkAt(fragment, position);
}

void BookSession::N19Click() {
    int selected = bookmarks_.Selected();
    if (selected < 0)
        return;
    const QString caption = bookmarks_.Caption(selected);
    const QString position = bookmarks_.Position(selected);
    if (dialogs_.messageBox(windows_.DialogParent(), texts::DeleteBookmarkQuestion.arg(caption),
                            texts::BookmarksCaption, MbButtons::OkCancel,
                            MbIcon::Question) != MbResult::Ok)
        return;
    // The one asked about: a bookmark set while the question was open (a stop from the media
    // keys, the sleep timer's end) has moved it down.
    if (selected >= bookmarks_.Count() || bookmarks_.Caption(selected) != caption ||
        bookmarks_.Position(selected) != position) {
        selected = -1;
        for (int i = 0; i < bookmarks_.Count() && selected < 0; ++i) {
            if (bookmarks_.Caption(i) == caption && bookmarks_.Position(i) == position)
                selected = i;
        }
        if (selected < 0)
            return;
    }
    bookmarks_.Delete(selected);
    WriteBookSettings();
    bookmarks_.SelectFirst();
    emit bookmarkDeleted();
}

void BookSession::N20Click() {
    bookmarks_.EditSelected();
}

// The settings file -----------------------------------------------------------------------------

QString BookSession::SettingsFileName() const {
    return settingsFilePath(book_.HomePath, book_.BookId);
}

void BookSession::SetSoundConfirm(int value) {
    soundConfirm_ = value;
    emit soundConfirmChanged(value);
}

void BookSession::ApplySettings(const BookSettings& s) {
    playback_.SetPlayerChoice(s.playerMode, s.winampPath);
    SetSoundConfirm(s.soundConfirm);
    windows_.ApplyPlaces(s);
}

void BookSession::ReadBookSettings() {
    BookSettings defaults;
    defaults.html.visible = book_.ShowInfoDefault ? 1 : 0;
    defaults.info.visible = book_.ShowIllustrationsDefault ? 1 : 0;
    removeStaleTemporaries(SettingsFileName());
    const SettingsRead stored = readBookSettingsFile(SettingsFileName(), defaults);
    ApplySettings(stored.settings);
    emit bookSettingsRead();
    if (stored.status == SettingsRead::Unreadable) {
        // Its bookmarks are still in it: this run never writes over it.
        dialogs_.messageBox(windows_.DialogParent(), texts::CannotReadBookmarks,
                            texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Error);
        return;
    }
    // Read in part: the rest is still in the file, which this run never writes over either.
    settingsRead_ = stored.status != SettingsRead::Partial;
    if (stored.status == SettingsRead::Partial)
        dialogs_.messageBox(windows_.DialogParent(), texts::CannotReadAllBookmarks,
                            texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Warning);
    if (stored.status == SettingsRead::Missing)
        return;
    for (const BookmarkEntry& b : stored.settings.bookmarks)
        bookmarks_.Append(b.caption, b.position);
    bookmarks_.SelectFirst();
    bookmarks_.Refit();
}

void BookSession::WriteBookSettings() {
    if (!settingsRead_)
        return;
    BookSettings s;
    s.playerMode = playback_.PlayerMode();
    s.winampPath = playback_.WinampPath();
    s.soundConfirm = soundConfirm_;
    windows_.StorePlaces(s);
    for (int i = 0; i < bookmarks_.Count(); ++i)
        s.bookmarks.push_back({bookmarks_.Caption(i), bookmarks_.Position(i)});
    if (!writeFileAtomically(SettingsFileName(), formatBookSettings(s)))
        dialogs_.messageBox(windows_.DialogParent(), texts::CannotSaveBookmarks,
                            texts::SavingBookmarksCaption, MbButtons::Ok, MbIcon::Error);
}

} // namespace ortavina
