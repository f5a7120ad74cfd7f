/*
 * Runs the player's whole form over a small book written to a temporary folder and checks what the
 * main window then shows. A test builds the book, calls FormCreate, acts through playback calls,
 * button clicks or menu commands, and reads the result from the widgets, the neighbouring windows,
 * the recorded dialogs and the scripted sound backend. Timer1Timer is called by hand where a test
 * needs a tick, because the time, the bar and the toolbar state are brought up to date there. Two
 * tests use the mpv backend instead, since they need a real decoder to reject a file.
 */
#include "platform/errors.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"
#include "windows/htmlview.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"
#include "windows/titleline.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A book of three fragments; the first has an illustration page, the others none.
struct Opened {
    // An empty make leaves the fixture with its scripted backend, which f.scripted then exposes.
    // book is declared before f, so the folder exists before the fixture is built and is still
    // there while the fixture is torn down. FormCreate comes last because it lists the fragments
    // and opens the first one, so the ini, the pages and the sound files must already be on disk.
    explicit Opened(std::function<std::unique_ptr<PlaybackBackend>()> make = {}) : f(make) {
        book.startIni({"open-book", "Книга", "start.htm", "mp3"});
        book.pages();
        book.mp3("mp3/1/01.mp3", std::pair{QStringLiteral("А"), QStringLiteral("Один")});
        book.write("mp3/1/01.htm", "<html><body>Picture one</body></html>");
        book.mp3("mp3/1/02.mp3");
        book.mp3("mp3/2/03.mp3");
        f.session().FormCreate();
    }
    TempBook book;
    FormFixture f;
    TForm1& form() { return f.form(); }
    BookSession& session() { return f.session(); }
    Commands& commands() { return f.commands(); }
    THtml* html() { return f.html(); }
    TInfo* info() { return f.info(); }
    TZakl* zakl() { return f.zakl(); }
    Playback& playback() { return f.playback(); }
    MainWidgets ui() { return f.ui(); }
    // Gives a path into the book when the fragment has its own page, and plain "help.htm" when it
    // has none.
    QString page() { return info()->Viewer()->currentFile(); }
};

} // namespace

// Fragments are numbered from 0, so OpenFragment(1) opens 02.mp3, which has neither a tag nor a
// page: the title falls back to the file name and the page to help.htm.
TEST(MainWindow, ShowsTagOrFileNameAndThePageBesideTheFragment) {
    Opened o;
    EXPECT_EQ(o.ui().Glav->text(), QStringLiteral("А - Один"));
    EXPECT_EQ(o.f.scripted->title, QStringLiteral("А - Один")); // the sound is named so too
    EXPECT_TRUE(o.page().endsWith("mp3/1/01.htm"));
    ASSERT_TRUE(o.playback().OpenFragment(1));
    EXPECT_EQ(o.ui().Glav->text(), QStringLiteral("02.mp3"));
    EXPECT_EQ(o.f.scripted->title, QStringLiteral("02.mp3"));
    EXPECT_EQ(o.page(), QStringLiteral("help.htm"));
    EXPECT_EQ(o.playback().CurrentFragment(), 1);
    EXPECT_EQ(o.f.scripted->loaded, o.playback().FragmentFiles()[1]);
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Playing);
    // The bar counts thousandths of the fragment's length, whatever that length is.
    EXPECT_EQ(o.ui().Track->maximum(), 1000);
    EXPECT_TRUE(o.ui().ToolButton1->isChecked());
}

TEST(MainWindow, APathWithoutADotKeepsThePage) {
    TempBook book;
    // The folder must be free of dots as well, or the full path of xmp3 would contain one after
    // all.
    ASSERT_FALSE(book.path().contains('.'));
    book.startIni({"dotless", "Книга", "start.htm", "audio"});
    book.pages();
    book.mp3("audio/xmp3");
    book.mp3("audio/y.mp3");
    FormFixture f;
    f.session().FormCreate();
    // Both names count as fragments although xmp3 has no extension; it sorts before y.mp3 and so
    // gets index 0.
    ASSERT_EQ(f.playback().FragmentCount(), 2);
    ASSERT_TRUE(f.playback().OpenFragment(1));
    EXPECT_EQ(f.info()->Viewer()->currentFile(), QStringLiteral("help.htm"));
    ASSERT_TRUE(f.playback().OpenFragment(0)); // ".../audio/xmp3" has no dot
    EXPECT_EQ(f.info()->Viewer()->currentFile(), QStringLiteral("help.htm"));
    EXPECT_EQ(f.playback().CurrentFragment(), 0);
}

TEST(MainWindow, CancelClosesTheMainWindowThroughItsClosePath) {
    Opened o;
    // Removed after FormCreate has listed the fragments, so index 1 still names the file when it
    // is opened.
    QFile::remove(o.playback().FragmentFiles()[1]);
    // The answer is set in advance because OpenFragment asks its question before it returns.
    o.f.dialogs.answer(MbResult::Cancel);
    EXPECT_FALSE(o.playback().OpenFragment(1));
    EXPECT_TRUE(o.session().Terminated());
    EXPECT_EQ(o.playback().PlayRequested(), 0);
    // The close path stopped playback, left a bookmark and wrote the settings file.
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Stopped);
    // The bookmark names the first fragment at 00:00: the failed opening has not replaced it as
    // the place to come back to.
    EXPECT_TRUE(readFile(o.f.settingsFile()).contains("А - Один.(00:00)\n0,0\n"));
}

// The sound starts before the page is looked up, so a page error leaves the fragment playing.
// Opening the book does not trip over the deleted file, as fragment 0 has a page of its own.
TEST(MainWindow, MissingHelpPageRaisesAfterPlaybackStarted) {
    Opened o;
    QFile::remove(o.book.path("help.htm"));
    try {
        o.playback().OpenFragment(1);
        // Reached only if nothing was thrown; the try block is used instead of EXPECT_THROW so
        // that the message can be compared.
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't locate file: help.htm"));
    }
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Playing);
    EXPECT_EQ(o.playback().PlayRequested(), 1);
}

TEST(MainWindow, AFileThatIsNotAudioFailsAndThePlayerStaysUsable) {
    Opened o(makeMpv);
    // Overwrites the sound file with 5000 letters under the same name, so it is still in the
    // fragment list but cannot be decoded.
    o.book.write("mp3/1/02.mp3", QByteArray(5000, 'j'));
    try {
        o.playback().OpenFragment(1);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // kNoDeviceOpen is the text that AppException turns into the "insert disc" message, so a
        // file that cannot be decoded has to be reported with a different one.
        EXPECT_NE(e.message(), kNoDeviceOpen);
    }
    // The fragment number and the title have already moved on when the load fails, which is why
    // the next-fragment command below goes to 2 and not to 1.
    EXPECT_EQ(o.playback().CurrentFragment(), 1);
    EXPECT_EQ(o.ui().Glav->text(), QStringLiteral("02.mp3"));
    EXPECT_EQ(o.playback().Backend().State(), PlayerState::NotReady);

    // A marker value: a tick with the player not ready disables the controls but must leave the
    // time as it was.
    o.ui().Time->setText("00:07");
    o.playback().Timer1Timer();
    EXPECT_FALSE(o.ui().ToolBar1->isEnabled());
    EXPECT_FALSE(o.ui().Track->isEnabled());
    EXPECT_EQ(o.ui().Time->text(), QStringLiteral("00:07"));

    o.commands().ToolButton8Click(); // the next command works
    EXPECT_EQ(o.playback().CurrentFragment(), 2);
    EXPECT_EQ(o.playback().Backend().State(), PlayerState::Playing);
    // The toolbar is enabled again by a tick, not by the command, so one is needed before the
    // check.
    o.playback().Timer1Timer();
    EXPECT_TRUE(o.ui().ToolBar1->isEnabled());
}

TEST(MainWindow, ErrorsReachTheApplicationHandler) {
    Opened o;
    // This one message is translated into a message box with an OK button; other errors go to the
    // error dialog, and the check on errors below makes sure it is not shown twice.
    o.session().AppException(AppError(kNoDeviceOpen));
    ASSERT_EQ(o.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(o.f.dialogs.messages[0].text, texts::InsertDisc);
    EXPECT_EQ(o.f.dialogs.messages[0].caption, texts::AppTitle);
    EXPECT_EQ(o.f.dialogs.messages[0].buttons, MbButtons::Ok);
    EXPECT_TRUE(o.f.dialogs.errors.empty());

    // Similar wording is not enough for the translation. A full stop is added where the text lacks
    // one, so "no MCI device open" gains it and "Ends well." stays unchanged.
    o.session().AppException(AppError(QStringLiteral("no MCI device open")));
    o.session().AppException(AppError(QStringLiteral("Ends well.")));
    EXPECT_EQ(o.f.dialogs.errors, (std::vector<QString>{"no MCI device open.", "Ends well."}));
}

TEST(MainWindow, AnErrorInAHandlerEndsOnlyThatHandler) {
    Opened o(makeMpv);
    o.book.write("mp3/1/02.mp3", QByteArray(5000, 'j'));
    // Qt does not support exceptions that leave a slot, so the handler has to catch the error
    // itself and pass it on to the dialog.
    o.ui().ToolButton8->click(); // through Qt's signal: the error must not escape
    ASSERT_EQ(o.f.dialogs.errors.size(), 1u);
    // No device open now. The position timer may already have disabled the toolbar (the
    // windows are served while a file loads), so the play command comes from the menu.
    o.form().command("N2")->trigger();
    ASSERT_EQ(o.f.dialogs.messages.size(), 1u);
    EXPECT_EQ(o.f.dialogs.messages[0].text, texts::InsertDisc);
}

TEST(MainWindow, ATickShowsPositionLengthAndButtonStates) {
    Opened o;
    // With the timer stopped, the ticks come from the loop alone and cannot fall between Force and
    // the checks.
    o.playback().Timer1->stop();
    o.playback().PlainStop(); // no auto-advance while the rows run
    // Positions and lengths are milliseconds. 61234 of 200000 is 61 s and 200 s, shown as 01:01
    // and 03:20, with the bar at 61234 * 1000 / 200000 = 306. A length of -1000 is -1 s, hence
    // "00:-1" and a bar at 0. 3000000 of 2500000 would give 1200, which is held at the bar's
    // maximum of 1000.
    const struct {
        const char* name;
        PlayerState state;
        int position;
        int length;
        const char* time;
        const char* len;
        int track;
        bool pauseEnabled;
    } cases[] = {
        {"playing", PlayerState::Playing, 61234, 200000, "01:01", "03:20", 306, true},
        {"minutes are not wrapped", PlayerState::Paused, 4500000, 6000000, "75:00", "100:00", 750,
         true},
        {"an unknown length", PlayerState::Stopped, 0, -1000, "00:00", "00:-1", 0, false},
        {"past the length the bar stays full", PlayerState::Stopped, 3000000, 2500000, "50:00",
         "41:40", 1000, false},
    };
    for (const auto& c : cases) {
        o.f.scripted->Force(c.state, c.position, c.length);
        o.playback().Timer1Timer();
        EXPECT_EQ(o.ui().Time->text(), QString::fromLatin1(c.time)) << c.name;
        EXPECT_EQ(o.ui().Len->text(), QString::fromLatin1(c.len)) << c.name;
        EXPECT_EQ(o.ui().Track->value(), c.track) << c.name;
        EXPECT_EQ(o.ui().ToolButton2->isEnabled(), c.pauseEnabled) << c.name;
        EXPECT_TRUE(o.ui().ToolBar1->isEnabled()) << c.name;
        EXPECT_EQ(o.f.scripted->Position(), c.position) << c.name; // the bar's move seeks nothing
    }
    // The window buttons follow the visibility of their windows, and they catch up at the next
    // tick, not at the moment of hiding.
    o.zakl()->hide();
    o.playback().Timer1Timer();
    EXPECT_FALSE(o.ui().ToolButton10->isChecked());
    EXPECT_EQ(o.ui().ToolButton11->isChecked(), o.html()->isVisible());
}

TEST(MainWindow, TheTransportButtonsShowWhatHappened) {
    Opened o;
    EXPECT_TRUE(o.ui().ToolButton1->isChecked());
    o.ui().ToolButton2->click();
    EXPECT_TRUE(o.ui().ToolButton2->isChecked());
    EXPECT_FALSE(o.ui().ToolButton1->isChecked());
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Paused);
    o.ui().ToolButton3->click(); // stop with a bookmark
    EXPECT_TRUE(o.ui().ToolButton3->isChecked());
    EXPECT_EQ(o.zakl()->Count(), 1);
    // A checkable button toggles on a click, so the handler must put it back up, and it must not
    // add a second bookmark.
    o.ui().ToolButton3->click(); // nothing active: the button only comes up again
    EXPECT_FALSE(o.ui().ToolButton3->isChecked());
    EXPECT_FALSE(o.ui().ToolButton1->isChecked());
    EXPECT_EQ(o.zakl()->Count(), 1);
    o.ui().ToolButton1->click();
    EXPECT_TRUE(o.ui().ToolButton1->isChecked());
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Playing);
}

TEST(MainWindow, ALongTitleShowsItsBeginning) {
    TempBook book;
    book.startIni({"long", "Длинное", "start.htm", "mp3"});
    book.pages();
    const QString title = QStringLiteral("Очень длинное название главы, которое не помещается");
    book.mp3("mp3/a.mp3", std::pair{QStringLiteral("Автор"), title.left(30)});
    FormFixture f;
    f.session().FormCreate();
    EXPECT_TRUE(f.ui().Glav->text().startsWith(QStringLiteral("Автор - Очень")));
    // A line edit scrolls to keep its cursor in view, and setText leaves the cursor at the end;
    // only a cursor at 0 shows the start of a long title.
    EXPECT_EQ(f.ui().Glav->cursorPosition(), 0);
}

// The title line's own text colour: bright green on black.
bool isTitleInk(QRgb pixel) {
    // The margins let blended glyph edges count, such as (0, 128, 0), while white or grey pixels
    // fail on red and blue.
    return qGreen(pixel) > 100 && qRed(pixel) < 100 && qBlue(pixel) < 100;
}

TEST(MainWindow, ALongTitleEndsBeforeTheLengthFieldAndStaysWholeForTheTrayAndScreenReaders) {
    TempBook book;
    book.startIni({"long", "Длинное", "start.htm", "mp3"});
    book.pages();
    const QString name = QString(60, QChar(0x0411)); // "БББ…": wider than any line
    book.mp3("mp3/a.mp3", std::pair{QStringLiteral("Автор"), name.left(30)});
    FormFixture f;
    f.session().FormCreate();
    f.form().show();
    const QString title = QStringLiteral("Автор - ") + name.left(30);
    ASSERT_EQ(f.ui().Glav->text(), title);
    EXPECT_EQ(f.form().Tray->toolTip(), title);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(f.ui().Glav);
    ASSERT_TRUE(accessible && accessible->textInterface());
    QAccessibleTextInterface* text = accessible->textInterface();
    // The accessible text is the full 38 characters, 8 for the author and dash plus 30 of the
    // name, not the shortened text that is painted.
    EXPECT_EQ(text->text(0, text->characterCount()), title);

    // Turns the length field's position into the title's own coordinates: with the title at 10 and
    // the field at 200, drawing has to end before x = 190. The grabbed image is compared in the
    // same units, which holds at a device pixel ratio of 1.
    const int lengthStarts = f.ui().Len->x() - f.ui().Glav->x();
    const QImage drawn = f.ui().Glav->grab().toImage();
    int inkBefore = 0;
    int inkUnder = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (isTitleInk(drawn.pixel(x, y)))
                ++(x < lengthStarts ? inkBefore : inkUnder);
    // Without some ink on the left, an empty picture would pass the next check.
    EXPECT_GT(inkBefore, 0);
    EXPECT_EQ(inkUnder, 0) << "the title is drawn under the length field";
    auto* line = qobject_cast<TitleLine*>(f.ui().Glav);
    ASSERT_TRUE(line);
    // 0x2026 is the ellipsis character, which marks the place where the painted text was cut.
    EXPECT_TRUE(line->shownText().endsWith(QChar(0x2026))) << line->shownText().toStdString();
    EXPECT_TRUE(line->shownText().startsWith(QStringLiteral("Автор - ББ")));
}

TEST(MainWindow, TheIllustrationsButtonShowsItsWindow) {
    Opened o;
    o.info()->show();
    o.playback().Timer1Timer();
    EXPECT_TRUE(o.ui().ToolButton12->isChecked());
    o.info()->hide();
    o.playback().Timer1Timer();
    EXPECT_FALSE(o.ui().ToolButton12->isChecked());
}

TEST(MainWindow, ADragSeeksWhereItIsLetGoWhateverTheTicksDidMeanwhile) {
    for (bool paused : {false, true}) {
        Opened o;
        o.playback().Timer1->stop();
        // The sound lasts 100000 ms, so one step of the bar is 100 ms and a release at 700 seeks
        // to 70000.
        o.f.scripted->Force(paused ? PlayerState::Paused : PlayerState::Playing, 0, 100000);
        QSlider* bar = o.ui().Track;
        bar->setSliderDown(true); // the user takes the thumb...
        bar->setSliderPosition(700);
        o.f.advance(50); // ...ticks come while it is held...
        o.f.advance(50);
        EXPECT_EQ(bar->sliderPosition(), 700);
        bar->setSliderDown(false); // ...and lets go
        EXPECT_EQ(o.f.scripted->Position(), 70000) << paused;
        // Letting go starts playback even if the player was paused when the drag began.
        EXPECT_EQ(o.f.scripted->State(), PlayerState::Playing) << paused;
        // A key on the bar seeks at once.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        // One page step is one unit of the bar: 700 becomes 699, which is 69900 ms.
        EXPECT_EQ(o.f.scripted->Position(), 69900) << paused;
    }
}

TEST(MainWindow, AScreenReaderActivatesAButtonAsAClickWould) {
    Opened o;
    // ASSERT macros return from the enclosing function, so the lambda must return void, and a
    // failure in it ends the lambda but not the test.
    auto activate = [](QWidget* button) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    activate(o.ui().ToolButton2); // Пауза
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Paused);
    // The interface is kept and asked again later, since state() reports the button as it is at
    // the time of the call.
    QAccessibleInterface* pause = QAccessible::queryAccessibleInterface(o.ui().ToolButton2);
    EXPECT_TRUE(pause->state().checked);
    EXPECT_EQ(pause->text(QAccessible::Name), QStringLiteral("Пауза"));
    activate(o.ui().ToolButton1); // Читать
    EXPECT_EQ(o.f.scripted->State(), PlayerState::Playing);
    EXPECT_FALSE(pause->state().checked);
    activate(o.ui().ToolButton8); // a plain button: the next fragment
    EXPECT_EQ(o.playback().CurrentFragment(), 1);
}
