// Start-up: the book description, the catalogue, the home folder, the first playback.
#include "player/main.h"

#include "ui_main.h"

#include "app/application.h"
#include "bookmarks/srcbook.h"
#include "platform/dialogs.h"
#include "player/catalogue.h"
#include "player/homefolder.h"
#include "player/startini.h"
#include "player/texts.h"
#include "windows/htm.h"
#include "windows/htmlview.h"
#include "windows/srcinfo.h"

#include <QDir>
#include <QFileInfo>

namespace ortavina {

void TForm1::FormCreate() {
    ReaderLaunching = 0;
    // The satellites are made before the try block because ReadBookSettings places them and fills
    // Zakl's list.
    Zakl = new TZakl(this, platform_.beeper);
    connect(Zakl, &TZakl::captionEdited, this, guarded([this] { WriteBookSettings(); }));
    Html = new THtml(this);
    Info = new TInfo(this);
    ShowIllustrationsDefault = true;
    ShowInfoDefault = true;
    // An error in any step ends the sequence there; the window is still shown.
    try {
        const BookDescription book = readStartIni(QStringLiteral("start.ini"), QDir::currentPath());
        if (book.found) {
            if (book.caption)
                setWindowTitle(*book.caption);
            InfoPage = book.infoPage;
            BookFolder = book.bookFolder;
            ShowIllustrationsDefault = book.showIllustrationsDefault;
            ShowInfoDefault = book.showInfoDefault;
        }
        // Taken whether or not start.ini was found, since SettingsFileName needs it in both cases.
        BookId = book.bookId;
        Html->Viewer()->LoadFromFile(InfoPage);
        if (!BuildCatalogue(BookFolder)) {
            terminated_ = true; // the user gave up: nothing more runs, nothing is written
            return;
        }
        // Has to come before ReadBookSettings, which builds the file name from HomePath and
        // BookId.
        DetermineHomeFolder();
        if (!QFileInfo::exists(HomePath))
            MakePath(HomePath, platform_.dialogs, this);
        ReadBookSettings();
        // -1 is the value PlayerMode starts with; finding it here means that the settings named no
        // player.
        if (PlayerMode == -1)
            PlayerMode = 0; // the built-in player
        FollowMixer = 1;
        MainMoving = 0;
        if (Zakl->Count() > 0) {
            Zakl->SelectFirst();
            Zakl->BookmarkDblClick();
            // PlayRequested still at 0 means that the bookmark started nothing, so the book begins
            // at its first fragment. If the program is ending, a second attempt would only ask for
            // the disc again.
            if (PlayRequested == 0 && !terminated_)
                OpenFragment(0);
        } else {
            OpenFragment(0);
        }
    } catch (const std::exception& error) {
        AppException(error);
    }
}

// Scans the folder again after each OK, so it returns true only with at least one fragment and
// false only when the user declines.
bool TForm1::BuildCatalogue(const QString& folder) {
    for (;;) {
        FragmentFiles = BuildCatalogueList(folder);
        FragmentCount = static_cast<int>(FragmentFiles.size());
        if (FragmentCount > 0)
            return true;
        if (platform_.dialogs.messageBox(this, texts::InsertDisc, texts::AppTitle,
                                         MbButtons::OkCancel, MbIcon::None) != MbResult::Ok)
            return false;
    }
}

void TForm1::DetermineHomeFolder() {
    // The window title is an input here, so the caption from start.ini must already have been set.
    HomePath = DetermineHomePath(platform_.registry, platform_.dialogs, this, windowTitle());
}

} // namespace ortavina
