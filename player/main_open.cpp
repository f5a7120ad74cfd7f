// Opening a fragment: the one way the current fragment changes.
#include "player/main.h"

#include "ui_main.h"

#include "platform/dialogs.h"
#include "player/fragmentpaths.h"
#include "player/id3tag.h"
#include "player/texts.h"
#include "windows/htmlview.h"
#include "windows/srcinfo.h"

#include <QFileInfo>
#include <QTimer>

namespace ortavina {

bool TForm1::OpenFragment(int index) {
    if (index < 0 || index >= FragmentCount)
        return false;
    const QString path = FragmentFiles[index];
    // The file is looked for again after each OK, so a disc put in meanwhile is found. Any other
    // answer closes the main window.
    while (!QFileInfo::exists(path)) {
        if (platform_.dialogs.messageBox(this, texts::InsertDisc, texts::AppTitle,
                                         MbButtons::OkCancel, MbIcon::None) != MbResult::Ok) {
            CloseMainWindow();
            return false;
        }
    }
    ui->Glav->setText(fragmentTitle(path));
    // Changed only once the file is known to exist, so a refused or out-of-range request leaves
    // the old fragment current.
    CurrentFragment = index;
    Backend().Load(path);
    ui->Track->setMaximum(1000);
    Timer1->start();
    ui->ToolBar1->setEnabled(true);
    setTransportButtons(ui->ToolButton1);
    Backend().Play();
    // Timer1Timer moves on to the next fragment at a stop only while this is 1.
    PlayRequested = 1;

    const QString page = replaceLastExtension(path, QStringLiteral(".htm"));
    if (page.isNull())
        return true; // the illustrations window keeps its page
    if (QFileInfo::exists(page)) {
        Info->Viewer()->LoadFromFile(page);
        // ToolButton16Click flips ReaderOn, so it is first put to 0: 1 - 0 brings it back to 1 and
        // the reader stays on.
        if (ReaderOn == 1) {
            ReaderLaunching = 1;
            ReaderOn = 0;
            ToolButton16Click();
            ReaderLaunching = 0;
        }
    } else {
        Info->Viewer()->LoadFromFile(QStringLiteral("help.htm"));
    }
    return true;
}

} // namespace ortavina
