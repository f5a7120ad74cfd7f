/*
 * Runs the program's start-up over small books made on disk and checks what the user would then
 * see, hear and find in the settings folder. A test lays out the book, queues the answers to the
 * dialogs it expects and calls FormCreate, which has met those dialogs by the time it returns, so
 * answers must be in place before the call. Most tests use the scripted back-end; those that pass
 * makeMpv play real sound. Where start-up must leave nothing behind, the program is destroyed
 * first, so that a file written on the way out would be noticed too.
 */
#include "platform/nativepath.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"
#include "windows/htmlview.h"
#include "windows/infowindow.h"
#include "windows/pageview.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Two fragments one folder below the configured mp3 folder. Only the first is given an author and
// a title, which the window joins as "Автор - Первый".
void standardBook(const TempBook& book) {
    book.startIni({"test-book", "Проверка", "start.htm", "mp3", "1", "1"});
    book.pages();
    book.mp3("mp3/01/a.mp3", std::pair{QStringLiteral("Автор"), QStringLiteral("Первый")});
    book.mp3("mp3/01/b.mp3");
}

// The long listing is needed because it carries each stream's properties, the process id among
// them. If pactl cannot be started the result is empty, which reads as no streams.
QString sinkInputs() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

} // namespace

TEST(Startup, PlaysTheFirstFragmentThroughTheSoundServer) {
    TempBook book;
    standardBook(book);
    FormFixture f(makeMpv);
    f.session().FormCreate();
    ASSERT_FALSE(f.session().Terminated());
    EXPECT_EQ(f.form().windowTitle(), QStringLiteral("Проверка"));
    EXPECT_EQ(f.ui().Glav->text(), QStringLiteral("Автор - Первый"));
    EXPECT_EQ(f.backend().State(), PlayerState::Playing);
    EXPECT_EQ(f.playback().PlayRequested(), 1);
    EXPECT_TRUE(f.ui().ToolBar1->isEnabled());
    EXPECT_TRUE(f.playback().Timer1->isActive());
    EXPECT_TRUE(f.dialogs.messages.empty());
    EXPECT_TRUE(f.dialogs.errors.empty());
    const QString ourPid = QStringLiteral("application.process.id = \"%1\"").arg(::getpid());
    // The stream appears on the server some time after Playing is reported, hence the polling.
    // Matching the process id keeps another program's stream from passing for ours.
    EXPECT_TRUE(waitUntil([&] { return sinkInputs().contains(ourPid); }, 2000))
        << sinkInputs().toStdString();
}

TEST(Startup, WithoutFragmentsTheInsertDiscPromptRepeatsUntilCancelEndsEverything) {
    TempBook book;
    book.startIni({"empty-book", "Пусто", "start.htm", "mp3"});
    book.pages();
    FormFixture f;
    f.registry.value.reset();
    // Ok makes start-up look again, and as there is still no fragment it prompts a second time;
    // Cancel then ends it. That gives the two messages counted below.
    f.dialogs.answer(MbResult::Ok);
    f.dialogs.answer(MbResult::Cancel);
    f.session().FormCreate();
    EXPECT_TRUE(f.session().Terminated());
    ASSERT_EQ(f.dialogs.messages.size(), 2u);
    EXPECT_EQ(f.dialogs.messages[0].text, texts::InsertDisc);
    EXPECT_EQ(f.dialogs.messages[0].caption, texts::AppTitle);
    EXPECT_EQ(f.dialogs.messages[0].buttons, MbButtons::OkCancel);
    EXPECT_TRUE(f.dialogs.prompts.empty()); // the home folder is never asked for
    EXPECT_EQ(f.registry.writes, 0);
    f.program.reset();
    EXPECT_TRUE(QDir(f.home.path()).isEmpty());
}

TEST(Startup, OkAfterTheDiscArrivesGoesOn) {
    TempBook book;
    book.startIni({"late-book", "Поздно", "start.htm", "mp3"});
    book.pages();
    FormFixture f;
    // The callback adds the fragment while the prompt is being answered, so the look that follows
    // Ok finds one file. It has no tags, so its file name is shown.
    f.dialogs.answer(MbResult::Ok, [&] { book.mp3("mp3/late.mp3"); });
    f.session().FormCreate();
    EXPECT_FALSE(f.session().Terminated());
    EXPECT_EQ(f.playback().FragmentCount(), 1);
    EXPECT_EQ(f.ui().Glav->text(), QStringLiteral("late.mp3"));
    EXPECT_EQ(f.scripted->State(), PlayerState::Playing);
}

// The book does have a fragment, yet none is counted afterwards: the missing page stops start-up
// before the fragments are taken in.
TEST(Startup, AMissingInfoPageEndsStartUpAndLeavesTheSettingsFileAlone) {
    TempBook book;
    book.startIni({"no-page", "Без страницы", "absent.htm", "mp3"});
    book.mp3("mp3/a.mp3");
    FormFixture f;
    // Settings with one bookmark, A, at position 5000 of fragment 0. A program that wrote its own
    // unloaded state over them would lose it.
    writeFile(f.home.path() + "/no-page.ini",
              "0,\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\nA\n0,5000\n");
    const QByteArray before = readFile(f.home.path() + "/no-page.ini");
    f.session().FormCreate();
    EXPECT_FALSE(f.session().Terminated());
    ASSERT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_EQ(f.dialogs.errors[0], QStringLiteral("Can't locate file: absent.htm."));
    EXPECT_FALSE(f.ui().ToolBar1->isEnabled());
    EXPECT_EQ(f.playback().FragmentCount(), 0);
    // Closing is when the settings are normally written, so the file is compared only after it.
    f.form().close();
    EXPECT_EQ(readFile(f.home.path() + "/no-page.ini"), before);
}

TEST(Startup, ABookOpenInAnotherCopyEndsTheStartBeforeAnythingIsAskedReadOrPlayed) {
    TempBook book;
    standardBook(book);
    FormFixture f;
    f.registry.value.reset(); // a first run: the home folder would be asked for
    std::vector<QString> claimed;
    // Returning false means that another copy holds the book. The ids are collected to show that
    // the claim is made once, with the id from start.ini.
    f.session().SetBookClaim([&claimed](const QString& id) {
        claimed.push_back(id);
        return false;
    });
    f.session().FormCreate();
    EXPECT_TRUE(f.session().Terminated());
    EXPECT_EQ(claimed, std::vector<QString>{QStringLiteral("test-book")});
    EXPECT_TRUE(f.dialogs.prompts.empty());
    EXPECT_TRUE(f.dialogs.executed.empty()); // no player question
    EXPECT_TRUE(f.dialogs.messages.empty());
    EXPECT_EQ(f.playback().FragmentCount(), 0);
    EXPECT_NE(f.scripted->State(), PlayerState::Playing);
    // Closing after a refused claim must not write settings either, as the other copy may be using
    // them.
    f.session().Close();
    f.program.reset();
    EXPECT_TRUE(QDir(f.home.path()).isEmpty());
}

TEST(Startup, WithoutStartIniTheBookIsTheCurrentDirectory) {
    TempBook book;
    book.pages();
    book.mp3("a.mp3");
    FormFixture f;
    f.session().FormCreate();
    EXPECT_EQ(f.form().windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(f.session().Book().InfoPage, QStringLiteral("start.htm"));
    // The path is relative to the current directory, which stands in for the book folder when no
    // start.ini names one.
    EXPECT_EQ(f.playback().FragmentFiles(), QStringList{"./a.mp3"});
    EXPECT_EQ(f.scripted->State(), PlayerState::Playing);
}

TEST(Startup, TheInfoPageIsShownInTheInformationWindow) {
    TempBook book;
    standardBook(book);
    // The page is stored in windows-1251 bytes, so finding the Cyrillic text in the viewer also
    // shows that it was decoded.
    book.write("start.htm", cp1251("<html><body><p>Сведения о книге</p></body></html>"));
    FormFixture f;
    f.session().FormCreate();
    EXPECT_TRUE(f.html()->Viewer()->pages().first()->toPlainText().contains(
        QStringLiteral("Сведения о книге")));
}

TEST(Startup, AStoredExternalChoiceWithoutAControllerFallsBackToTheBuiltInPlayer) {
    TempBook book;
    standardBook(book);
    book.write("mp3/01/b.mp3", QByteArray(5000, 'j')); // the second fragment cannot be played
    FormFixture f;
    // The leading 1 chooses the external player and the rest of that line is its command.
    writeFile(f.home.path() + "/test-book.ini",
              "1,/bin/true\n0,1,2,3,4\n1,2,3,4,1\n1,2,3,4,1\n1,2,3,4,1\n");
    f.session().FormCreate();
    EXPECT_EQ(f.playback().PlayerMode(), 0);
    EXPECT_FALSE(f.backend().External());
    EXPECT_EQ(f.backend().State(), PlayerState::Playing);

    f.ui().ToolButton8->click(); // fails to open: one error, then the device is not ready
    EXPECT_EQ(f.dialogs.errors.size(), 1u);
    // The predicate never holds, so this simply lets the timer run for 300 ms. An error or prompt
    // raised on each tick would show up in the counts below.
    waitUntil([] { return false; }, 300); // some thirty ticks
    EXPECT_TRUE(f.dialogs.messages.empty());
    EXPECT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_FALSE(f.ui().ToolBar1->isEnabled());

    f.form().close();
    // Only the choice falls back to 0; the stored command is kept.
    EXPECT_TRUE(readFile(f.settingsFile()).startsWith("0,/bin/true\n"));
}

TEST(Startup, AFragmentWhoseNameIsNotUtf8PlaysAndShowsItsName) {
    TempBook book;
    book.startIni({"raw-names", "Имена", "start.htm", "mp3"});
    book.pages();
    // The path is put together as bytes, since these windows-1251 names are not valid UTF-8 and
    // the test must put exactly these bytes on disk.
    const QByteArray folder = QFile::encodeName(book.path("mp3")) + '/' + cp1251("Глава 2");
    ASSERT_EQ(::mkdir(QFile::encodeName(book.path("mp3")).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // The copy is made under a plain name and then renamed with the system call, which takes the
    // raw bytes.
    QFile::copy(toneMp3(), "tone.tmp");
    ASSERT_EQ(::rename("tone.tmp", (folder + '/' + cp1251("02 часть.mp3")).constData()), 0);
    FormFixture f(makeMpv);
    f.session().FormCreate();
    ASSERT_EQ(f.playback().FragmentCount(), 1);
    EXPECT_TRUE(f.dialogs.errors.empty()) << f.dialogs.errors.front().toStdString();
    EXPECT_EQ(f.ui().Glav->text(), QStringLiteral("02 часть.mp3"));
    EXPECT_EQ(f.backend().State(), PlayerState::Playing);
    // The search ignores case and works on the decoded name: "ЧАСТЬ" finds "02 часть.mp3" at index
    // 0.
    EXPECT_EQ(f.playback().FindFragment(QStringLiteral("ЧАСТЬ")), 0);
}

TEST(Startup, AFolderThatIsNoBookAsksForTheBooksFolderFromTheLastBook) {
    QTemporaryDir elsewhere;
    const QString bookFolder = elsewhere.path() + "/Книга";
    QDir().mkpath(bookFolder + "/mp3");
    writeFile(bookFolder + "/start.ini", "chosen-book\r\nВыбранная\r\nstart.htm\r\nmp3\r\n");
    writeFile(bookFolder + "/start.htm", "<body>Chosen</body>");
    writeFile(bookFolder + "/help.htm", "<body>Help</body>");
    QFile::copy(toneMp3(), bookFolder + "/mp3/01.mp3");
    TempBook notABook; // neither start.ini nor a fragment: a home folder, say
    notABook.write("notes.txt", "not a book");

    // Cancel: the program ends quietly, without a prompt or a file of its own.
    {
        // No folder is queued here, which counts as cancelling the question.
        FormFixture f;
        f.session().FormCreate();
        EXPECT_TRUE(f.session().Terminated());
        ASSERT_EQ(f.dialogs.folderStarts.size(), 1u);
        EXPECT_EQ(f.dialogs.folderStarts[0], QDir::homePath()); // no book opened yet
        EXPECT_TRUE(f.dialogs.messages.empty());
        EXPECT_TRUE(f.dialogs.errors.empty());
        EXPECT_FALSE(f.registry.lastBook);
        f.program.reset();
        EXPECT_TRUE(QDir(f.home.path()).isEmpty());
    }
    // A book chosen: it is played, and remembered as the last book.
    FormFixture f;
    // The first answer is refused because it holds no book, so the question comes twice.
    f.dialogs.folders = {notABook.path(), bookFolder}; // no book, then a book
    f.session().FormCreate();
    ASSERT_FALSE(f.session().Terminated());
    EXPECT_EQ(f.dialogs.folderStarts.size(), 2u);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(bookFolder).canonicalPath());
    EXPECT_EQ(f.form().windowTitle(), "Выбранная");
    EXPECT_EQ(f.playback().FragmentCount(), 1);
    EXPECT_TRUE(f.dialogs.errors.empty());
    EXPECT_EQ(f.registry.lastBook, currentDirectory());
    // The next start on a folder that is no book asks from there.
    f.program.reset();
    // Opening the chosen book made its folder current, so the test has to go back to the folder
    // without a book.
    QDir::setCurrent(notABook.path());
    FormFixture again;
    // Each fixture has its own registry, so the remembered book is carried over by hand.
    again.registry.lastBook = f.registry.lastBook;
    again.session().FormCreate();
    EXPECT_TRUE(again.session().Terminated());
    ASSERT_EQ(again.dialogs.folderStarts.size(), 1u);
    EXPECT_EQ(again.dialogs.folderStarts[0], *f.registry.lastBook);
}

TEST(Startup, AFolderWithAStartIniOrFragmentsIsABookAsDesigned) {
    // With start.ini alone the prompt appears once and Cancel ends the program; with a fragment
    // alone it plays, and the queued answer stays unused. Neither asks for a folder.
    for (const bool startIni : {true, false}) {
        TempBook book;
        if (startIni)
            book.startIni({"no-fragments", "Без фрагментов", "start.htm", "mp3"});
        else
            book.mp3("01.mp3");
        book.pages();
        FormFixture f;
        f.dialogs.answer(MbResult::Cancel); // the insert-disc prompt
        f.session().FormCreate();
        EXPECT_TRUE(f.dialogs.folderStarts.empty()) << startIni;
        EXPECT_EQ(f.session().Terminated(), startIni);
        EXPECT_EQ(f.dialogs.messages.size(), startIni ? 1u : 0u);
    }
}
