/*
 * Checks what opening a fragment does to the player, the title, the illustration page and the
 * dialogs, and what remains when it fails. Most tests use the scripted player, which records its
 * calls; those about broken audio use the real mpv one. Opened builds the book and runs
 * FormCreate, which already opens and plays fragment 0, so the tests start from a playing book.
 * Failures leave OpenFragment either as a false result or as an AppError.
 */
#include "platform/errors.h"
#include "player/texts.h"
#include "support.h"
#include "ui_main.h"
#include "windows/htmlview.h"
#include "windows/srcinfo.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A book of three fragments; the first has an illustration page, the others none.
struct Opened {
    // Without a factory the fixture supplies the scripted player that tests reach through
    // f.scripted. The files must exist before FormCreate runs.
    explicit Opened(std::function<std::unique_ptr<PlaybackBackend>()> make = {}) : f(make) {
        book.startIni({"open-book", "Книга", "start.htm", "mp3"});
        book.pages();
        book.mp3("mp3/1/01.mp3", std::pair{QStringLiteral("А"), QStringLiteral("Один")});
        book.write("mp3/1/01.htm", "<html><body>Picture one</body></html>");
        book.mp3("mp3/1/02.mp3");
        book.mp3("mp3/2/03.mp3");
        f.form->FormCreate();
    }
    TempBook book;
    FormFixture f;
    TForm1& form() { return *f.form; }
    QString page() { return form().Info->Viewer()->currentFile(); }
};

} // namespace

TEST(OpenFragment, RefusesIndicesOutsideTheCatalogue) {
    Opened o;
    // FormCreate has already loaded and played the first fragment, so its calls are dropped to
    // leave only what the refused indices might cause.
    o.f.scripted->calls.clear();
    // With three fragments the valid indices are 0 to 2, so 3 is the first one past the end.
    for (int index : {-1, 3, 1000}) {
        EXPECT_FALSE(o.form().OpenFragment(index));
    }
    EXPECT_TRUE(o.f.scripted->calls.empty());
    EXPECT_EQ(o.form().CurrentFragment, 0);
    EXPECT_TRUE(o.f.dialogs.messages.empty());
}

TEST(OpenFragment, ShowsTagOrFileNameAndThePageBesideTheFragment) {
    Opened o;
    EXPECT_EQ(o.form().form().Glav->text(), QStringLiteral("А - Один"));
    EXPECT_TRUE(o.page().endsWith("mp3/1/01.htm"));
    ASSERT_TRUE(o.form().OpenFragment(1));
    EXPECT_EQ(o.form().form().Glav->text(), QStringLiteral("02.mp3"));
    EXPECT_EQ(o.page(), QStringLiteral("help.htm"));
    EXPECT_EQ(o.form().CurrentFragment, 1);
    EXPECT_EQ(o.f.scripted->loaded, o.form().FragmentFiles[1]);
    // The first Load and Play come from FormCreate, the second pair from OpenFragment(1).
    EXPECT_EQ(o.f.scripted->calls, (std::vector<QString>{"Load", "Play", "Load", "Play"}));
    EXPECT_EQ(o.form().form().Track->maximum(), 1000);
    EXPECT_TRUE(o.form().form().ToolButton1->isChecked());
}

TEST(OpenFragment, APathWithoutADotKeepsThePage) {
    TempBook book;
    // The dot is looked for in the whole path, so a dot in the temporary folder's name would spoil
    // the case.
    ASSERT_FALSE(book.path().contains('.'));
    book.startIni({"dotless", "Книга", "start.htm", "audio"});
    book.pages();
    book.mp3("audio/xmp3");
    book.mp3("audio/y.mp3");
    FormFixture f;
    f.form->FormCreate();
    ASSERT_EQ(f.form->FragmentCount, 2);
    // Opening y.mp3 first puts the help page up, which gives the dotless fragment a page to keep.
    ASSERT_TRUE(f.form->OpenFragment(1));
    EXPECT_EQ(f.form->Info->Viewer()->currentFile(), QStringLiteral("help.htm"));
    ASSERT_TRUE(f.form->OpenFragment(0)); // ".../audio/xmp3" has no dot
    EXPECT_EQ(f.form->Info->Viewer()->currentFile(), QStringLiteral("help.htm"));
    EXPECT_EQ(f.form->CurrentFragment, 0);
}

TEST(OpenFragment, WaitsForAMissingFileUntilItIsBack) {
    Opened o;
    const QString path = o.form().FragmentFiles[2];
    // The bytes are read before the file is removed so that the second answer can put it back.
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    o.f.dialogs.answer(MbResult::Ok);
    // The first OK leaves the file missing, so the question comes again. This answer restores the
    // file before it returns, and the next check lets the opening go on, which makes two messages
    // in all.
    o.f.dialogs.answer(MbResult::Ok, [&] { writeFile(path, bytes); });
    EXPECT_TRUE(o.form().OpenFragment(2));
    ASSERT_EQ(o.f.dialogs.messages.size(), 2u);
    EXPECT_EQ(o.f.dialogs.messages[0].text, texts::InsertDisc);
    EXPECT_EQ(o.f.dialogs.messages[0].buttons, MbButtons::OkCancel);
    EXPECT_EQ(o.form().CurrentFragment, 2);
    EXPECT_FALSE(o.form().Terminated());
}

TEST(OpenFragment, CancelClosesTheMainWindowThroughItsClosePath) {
    Opened o;
    QFile::remove(o.form().FragmentFiles[1]);
    o.f.dialogs.answer(MbResult::Cancel);
    EXPECT_FALSE(o.form().OpenFragment(1));
    EXPECT_TRUE(o.form().Terminated());
    EXPECT_EQ(o.form().PlayRequested, 0);
    // The close path stopped playback, left a bookmark and wrote the settings file.
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Stopped);
    // The bookmark carries the first fragment's title: waiting for the missing file comes before
    // the title changes, so a cancelled opening leaves the old one in place.
    EXPECT_TRUE(readFile(o.f.settingsFile()).contains("А - Один.(00:00)\n0,0\n"));
}

TEST(OpenFragment, MissingHelpPageRaisesAfterPlaybackStarted) {
    Opened o;
    QFile::remove(o.book.path("help.htm"));
    // Fragment 1 has no page of its own and needs the help page. The page is shown after Load and
    // Play, so the error finds the sound already running and does not stop it.
    try {
        o.form().OpenFragment(1);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't locate file: help.htm"));
    }
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Playing);
    EXPECT_EQ(o.form().PlayRequested, 1);
}

TEST(OpenFragment, AFileThatIsNotAudioFailsAndThePlayerStaysUsable) {
    Opened o(makeMpv);
    // The file is spoiled after FormCreate, so the catalogue already holds it and only the opening
    // meets the bad bytes.
    o.book.write("mp3/1/02.mp3", QByteArray(5000, 'j'));
    try {
        o.form().OpenFragment(1);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // The message must differ from kNoDeviceOpen, because AppException turns that text into a
        // request for the disc.
        EXPECT_NE(e.message(), kNoDeviceOpen);
    }
    // The index and the title change before the load fails, so the next command continues from
    // fragment 1 to 2.
    EXPECT_EQ(o.form().CurrentFragment, 1);
    EXPECT_EQ(o.form().form().Glav->text(), QStringLiteral("02.mp3"));
    EXPECT_EQ(o.form().Backend().State(), PlayerState::NotReady);

    // A made-up time serves as a marker: with no file open the timer disables the controls but
    // must leave the time text alone.
    o.form().form().Time->setText("00:07");
    o.form().Timer1Timer();
    EXPECT_FALSE(o.form().form().ToolBar1->isEnabled());
    EXPECT_FALSE(o.form().form().Track->isEnabled());
    EXPECT_EQ(o.form().form().Time->text(), QStringLiteral("00:07"));

    o.form().ToolButton8Click(); // the next command works
    EXPECT_EQ(o.form().CurrentFragment, 2);
    EXPECT_EQ(o.form().Backend().State(), PlayerState::Playing);
    // The controls come back on the next timer tick, not through the command itself.
    o.form().Timer1Timer();
    EXPECT_TRUE(o.form().form().ToolBar1->isEnabled());
}

TEST(OpenFragment, ErrorsReachTheApplicationHandler) {
    Opened o;
    // Only the kNoDeviceOpen text becomes the disc message. Other texts are shown as errors, with
    // a full stop added if they lack one: "no MCI device open" gains it and "Ends well." stays as
    // it is.
    o.form().AppException(AppError(kNoDeviceOpen));
    ASSERT_EQ(o.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(o.f.dialogs.messages[0].text, texts::InsertDisc);
    EXPECT_EQ(o.f.dialogs.messages[0].caption, texts::AppTitle);
    EXPECT_EQ(o.f.dialogs.messages[0].buttons, MbButtons::Ok);
    EXPECT_TRUE(o.f.dialogs.errors.empty());

    o.form().AppException(AppError(QStringLiteral("no MCI device open")));
    o.form().AppException(AppError(QStringLiteral("Ends well.")));
    EXPECT_EQ(o.f.dialogs.errors, (std::vector<QString>{"no MCI device open.", "Ends well."}));
}

TEST(OpenFragment, AnErrorInAHandlerEndsOnlyThatHandler) {
    Opened o(makeMpv);
    o.book.write("mp3/1/02.mp3", QByteArray(5000, 'j'));
    o.form().form().ToolButton8->click(); // through Qt's signal: the error must not escape
    ASSERT_EQ(o.f.dialogs.errors.size(), 1u);
    // The failed load left the player without an open file, so this click raises the no-device
    // error, which arrives as a disc message and not as a second entry in errors.
    o.form().form().ToolButton1->click(); // no device open now
    ASSERT_EQ(o.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(o.f.dialogs.messages[0].text, texts::InsertDisc);
}
