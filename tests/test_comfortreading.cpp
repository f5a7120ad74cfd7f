// Comfortable reading from the player's side: the reader's command line, and the toggle with the
// real reader process on the test's session bus.
#include "player/comfortreading.h"
#include "player/readerlaunch.h"
#include "readerpeers.h"
#include "support.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

// Each row is taken through the whole chain: the fragment path gives the text path, that splits
// into folder and file name, the position becomes thousandths of the length, and the pieces are
// joined into arguments. For the first row 45750 of 183000 is 250 thousandths, so the second
// argument is "250%183000", with the full length after the sign and not the position.
TEST(ReaderCommandLine, TheArgumentsOfAFragment) {
    const struct {
        const char* name;
        QString fragment;
        qint64 position;
        qint64 length;
        QString home;
        // The folder is expected apart from the arguments, because the reader gets the text by its
        // bare file name and finds it through its working directory.
        QString folder;
        // Written without the leading "--", which the loop below puts in front for every row.
        QList<QByteArray> args;
    } cases[] = {
        {"a quarter heard",
         "/Book/01/003.mp3",
         45750,
         183000,
         "/Notes",
         "/Book/01",
         {"003.txt", "250%183000", "/Notes"}},
        {"at the start",
         "/Book/01/003.mp3",
         0,
         183000,
         "/Notes",
         "/Book/01",
         {"003.txt", "0%183000", "/Notes"}},
        {"at the end",
         "/Book/01/003.mp3",
         183000,
         183000,
         "/Notes",
         "/Book/01",
         {"003.txt", "1000%183000", "/Notes"}},
        {"past the end stays at the end",
         "/Book/01/003.mp3",
         200000,
         183000,
         "/Notes",
         "/Book/01",
         {"003.txt", "1000%183000", "/Notes"}},
        {"in the root folder", "/003.mp3", 0, 1000, "/Notes", "/", {"003.txt", "0%1000", "/Notes"}},
        {"blanks stay in one argument",
         "/My Book/01 Глава/мой текст.mp3",
         500,
         1000,
         "/home/u/my notes",
         "/My Book/01 Глава",
         {QStringLiteral("мой текст.txt").toUtf8(), "500%1000", "/home/u/my notes"}},
        {"a relative book folder",
         "mp3/a/1.mp3",
         0,
         1000,
         "/n",
         "mp3/a",
         {"1.txt", "0%1000", "/n"}},
        {"a name like an option", "/b/-h.mp3", 0, 1000, "/n", "/b", {"-h.txt", "0%1000", "/n"}},
        {"only the last dot counts",
         "/b/x.y/01.part.mp3",
         0,
         1000,
         "/n",
         "/b/x.y",
         {"01.part.txt", "0%1000", "/n"}},
    };
    for (const auto& c : cases) {
        const auto text = readerTextFor(c.fragment);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(text) << c.name;
        const ReaderLaunch launch = splitReaderText(*text);
        EXPECT_EQ(launch.folder, c.folder) << c.name;
        // Here 200000 of 183000 would come to 1092 and has to be held at 1000, the same value as
        // exactly at the end.
        const int perMille = readerPerMille(c.position, c.length);
        // Options end before the first: a name is never taken for one.
        EXPECT_EQ(readerArguments(launch.fileName, perMille, static_cast<int>(c.length), c.home),
                  QList<QByteArray>{"--"} + c.args)
            << c.name;
    }
    // With no dot in the path there is no extension to replace, so there is no text path either.
    EXPECT_FALSE(readerTextFor(QStringLiteral("/book/fragment_without_dot")));
    // The last dot is looked for in the whole path and not just in the file name. With
    // "/book.d/fragment" the cut falls inside the folder's name and leaves "/book.txt".
    EXPECT_EQ(*readerTextFor(QStringLiteral("/book.d/fragment")), QStringLiteral("/book.txt"));
    // A length of zero must be caught before the division and gives the start of the text.
    EXPECT_EQ(readerPerMille(100, 0), 0);   // no length yet
    EXPECT_EQ(readerPerMille(100, -1), 0);  // negative while unknown
    EXPECT_EQ(readerPerMille(-5, 1000), 0); // never below the bar's range
    // The position times 1000 is 4,000,000,000,000, far beyond 32 bits, so the product has to be
    // formed in 64 bits. Even the position alone is above the largest signed 32-bit number.
    EXPECT_EQ(readerPerMille(4'000'000'000LL, 4'000'000'000LL), 1000); // no overflow
}

namespace {

// A book folder with fragments, the mode over it, and what the player would report.
struct Reading {
    // The host functions capture this and read the members when called, so a test can change the
    // fragment, length or position after construction and the next launch uses the new values. For
    // the same reason a Reading must stay where it was built and not be copied or moved.
    Reading() {
        home = dir.filePath(QStringLiteral("notes"));
        QDir().mkpath(home);
        reading = std::make_unique<ComfortReading>(readerProgram(),
                                                   ComfortReadingHost{[this] { return fragment; },
                                                                      [this] { return length; },
                                                                      [this] { return position; },
                                                                      [this] { return home; },
                                                                      [] { return QString(); },
                                                                      [] { return quint64{0}; },
                                                                      {},
                                                                      {}});
        // The name on the session bus is shared by the tests, so one still held would be taken for
        // this test's reader. A constructor can't use the fatal ASSERT form, hence EXPECT.
        EXPECT_TRUE(waitForReaderName(false, 8000)) << "a reader of an earlier test is still up";
    }
    // A test that stops early at a failed ASSERT still comes through here, so its reader is closed
    // and the name is free for the next test.
    ~Reading() {
        if (readerNameOwned()) {
            closeReaderWindow();
            waitForReaderName(false, 8000);
        }
    }
    // Leaves an empty audio file with its text beside it and returns the audio path, which is what
    // the player would report as the fragment.
    QString fragmentWithText(const QString& relative,
                             const QString& text = QStringLiteral("Текст.")) {
        const QString path = dir.filePath(relative);
        writeFile(path, QByteArray());
        // "Book/01/003.mp3" is cut at its last dot and becomes "Book/01/003.txt".
        writeFile(path.left(path.lastIndexOf('.')) + QStringLiteral(".txt"), text.toUtf8());
        return path;
    }
    // Presses the button and waits for the launch to end.
    bool toggle(int ms = 25000) {
        // The spy has to exist before the press: a launch that ends inside the click would
        // otherwise go unseen.
        QSignalSpy ended(reading.get(), &ComfortReading::launchEnded);
        reading->ToolButton16Click();
        // The press turned the mode off, so there is no launch to wait for.
        if (reading->ReaderOn == 0)
            return true;
        // wait() notices just the signals that arrive after it is called, so one that is already
        // recorded must be looked for first.
        return !ended.isEmpty() || ended.wait(ms);
    }

    QTemporaryDir dir;
    QString home;
    QString fragment;
    // Together with the position below this is a quarter of the fragment, which the reader
    // receives as "250%183000".
    int length = 183000;
    int position = 45750;
    // Declared last and so destroyed first, while the strings its host functions read and the
    // temporary folder still exist.
    std::unique_ptr<ComfortReading> reading;
};

} // namespace

// Follows one reader through its life: the press, the launch, the process as the system sees it,
// and the closing by a second press. The process is found through the owner of the bus name, so
// its command line and folder are those of the real program.
TEST(ComfortReading, StartsTheReaderInTheTextsFolderAtThePlace) {
    Reading r;
    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/003.mp3"));
    QSignalSpy shown(r.reading.get(), &ComfortReading::readerOnChanged);
    r.reading->ToolButton16Click();
    EXPECT_EQ(r.reading->ReaderOn, 1);
    EXPECT_EQ(r.reading->ReaderLaunching, 1); // launching until the reader is up
    // Made after the press, which is early enough because the launch was just seen to be still
    // under way.
    QSignalSpy ended(r.reading.get(), &ComfortReading::launchEnded);
    ASSERT_TRUE(ended.wait(25000));
    EXPECT_EQ(r.reading->ReaderLaunching, 0);
    EXPECT_TRUE(r.reading->ReaderExists());
    const qint64 pid = readerOwnerPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(commandLineOf(pid),
              (QStringList{readerProgram(), "--", "003.txt", "250%183000", r.home}));
    // Compared in canonical form, since a temporary path may contain symbolic links while the
    // system reports the resolved folder.
    EXPECT_EQ(workingDirectoryOf(pid), QFileInfo(r.dir.filePath("Book/01")).canonicalFilePath());
    EXPECT_TRUE(environmentOf(pid).contains(QStringLiteral("ORTAVINA_MPRIS_NAME=")));
    // The condition never holds, so this simply lets 100 ms pass, time for the mode's own check to
    // run and possibly end the mode by mistake.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(r.reading->ReaderOn, 1); // the check finds the reader
    // One signal for turning on. A second would mean that the mode had flickered during the
    // launch.
    EXPECT_EQ(shown.size(), 1);

    // Off: the reader is asked to close and goes, with its name.
    r.reading->ToolButton16Click();
    EXPECT_EQ(r.reading->ReaderOn, 0);
    EXPECT_TRUE(waitForReaderName(false, 8000));
    // Losing the name and leaving the process list are separate events, so each has its own wait.
    EXPECT_TRUE(waitUntil([] { return readerProcesses().isEmpty(); }, 8000));
    // Its settings were written in the home folder it was given.
    EXPECT_TRUE(QFileInfo::exists(r.home + QStringLiteral("/reader.conf")));
}

// With nothing to start, the launch ends first and the mode ends a little later through its check.
// The two states are tested apart, so the order matters to the assertions.
TEST(ComfortReading, AMissingTextStartsNothingAndTheModeEnds) {
    Reading r;
    r.fragment = r.dir.filePath(QStringLiteral("Book/01/004.mp3"));
    // The audio file exists and its text does not, so the text alone decides the outcome.
    writeFile(r.fragment, QByteArray());
    QSignalSpy shown(r.reading.get(), &ComfortReading::readerOnChanged);
    ASSERT_TRUE(r.toggle());
    EXPECT_EQ(r.reading->ReaderLaunching, 0);
    EXPECT_EQ(r.reading->ReaderOn, 1); // still on until the check
    ASSERT_TRUE(waitUntil([&] { return r.reading->ReaderOn == 0; }, 1000));
    // Turning on and turning off give one signal each, and the last one carries false.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last().at(0).toBool(), false);
    EXPECT_TRUE(readerProcesses().isEmpty());

    // A fragment path without any dot has no text either.
    r.fragment = r.dir.filePath(QStringLiteral("nodot"));
    // The mode has ended by itself above, so this press turns it on again and does not turn it
    // off.
    ASSERT_TRUE(r.toggle());
    ASSERT_TRUE(waitUntil([&] { return r.reading->ReaderOn == 0; }, 1000));
}

TEST(ComfortReading, TurnedOffItSendsOneCloseMessageAndDoesNotWait) {
    Reading r;
    StandInReader earlier; // a reader from an earlier fragment, which never closes
    ASSERT_TRUE(earlier.published);
    r.fragment = r.dir.filePath(QStringLiteral("Book/01/005.mp3")); // no text
    ASSERT_TRUE(r.toggle());
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(r.reading->ReaderOn, 1); // the earlier reader keeps the mode on
    // A launch that finds no text leaves the running reader alone: it is not asked to close when
    // nothing would take its place.
    EXPECT_TRUE(earlier.messages.isEmpty());

    r.reading->ToolButton16Click();
    EXPECT_EQ(r.reading->ReaderOn, 0);
    EXPECT_EQ(r.reading->ReaderLaunching, 0);
    // Half a second for a repeated message to arrive, if the mode were to send one.
    waitUntil([] { return false; }, 500);
    // The outer list has one entry, so exactly one message came, with these three numbers.
    EXPECT_EQ(earlier.messages, (QList<QList<int>>{{33168, 100, 100}}));
}

// The first reader is started by the test itself, outside the mode, so the mode can know of it
// just through the bus name.
TEST(ComfortReading, AReaderAlreadyRunningIsClosedBeforeTheNewOneStarts) {
    Reading r;
    const QString old = r.fragmentWithText(QStringLiteral("Book/01/001.mp3"));
    QProcess running;
    // The text is passed as a bare "001.txt" and is found through this folder.
    running.setWorkingDirectory(QFileInfo(old).absolutePath());
    running.start(readerProgram(), {QStringLiteral("001.txt"), QStringLiteral("0%1000"), r.home});
    ASSERT_TRUE(waitForReaderName(true, 20000));
    const qint64 oldPid = running.processId();
    // Makes sure that the name belongs to the process started here, otherwise the later comparison
    // with its pid would prove nothing.
    ASSERT_EQ(readerOwnerPid(), oldPid);

    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/002.mp3"));
    QList<qint64> ownersSeen;
    // The owner is taken at the moment the signal is sent: the new reader must hold the name by
    // then, and not some time afterwards.
    QObject::connect(r.reading.get(), &ComfortReading::launchEnded,
                     [&] { ownersSeen << readerOwnerPid(); });
    ASSERT_TRUE(r.toggle());
    ASSERT_EQ(ownersSeen.size(), 1);
    EXPECT_NE(ownersSeen[0], oldPid);
    EXPECT_EQ(commandLineOf(ownersSeen[0]).value(2), QStringLiteral("002.txt"));
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    EXPECT_TRUE(running.state() == QProcess::NotRunning || running.waitForFinished(5000));
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_EQ(readerProcesses(), QList<qint64>{ownersSeen[0]});
}

// Here the reader is closed from outside and not by the button, and the mode has to notice it
// without another press.
TEST(ComfortReading, AReaderClosedByHandEndsTheModeAtOnce) {
    Reading r;
    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/003.mp3"));
    ASSERT_TRUE(r.toggle());
    ASSERT_TRUE(r.reading->ReaderExists());
    // Created after the launch, so the signal for turning on is not among those counted and the
    // first to come is the one for off.
    QSignalSpy shown(r.reading.get(), &ComfortReading::readerOnChanged);
    closeReaderWindow();
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(shown.last().at(0).toBool(), false);
    EXPECT_EQ(r.reading->ReaderOn, 0);
    EXPECT_TRUE(waitUntil([] { return readerProcesses().isEmpty(); }, 8000));
}

// Relaunch() swaps readers while the mode stays on. Used with the mode off it must do nothing,
// which the last part tests.
TEST(ComfortReading, TheNextFragmentReplacesTheReader) {
    Reading r;
    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/001.mp3"));
    ASSERT_TRUE(r.toggle());
    const qint64 first = readerOwnerPid();
    ASSERT_GT(first, 0);

    // The file name is the same in both folders, so the working directory is what shows that the
    // second text was opened.
    r.fragment = r.fragmentWithText(QStringLiteral("Book/02/001.mp3"));
    r.position = 0;
    QSignalSpy ended(r.reading.get(), &ComfortReading::launchEnded);
    r.reading->Relaunch();
    EXPECT_EQ(r.reading->ReaderLaunching, 1);
    EXPECT_EQ(r.reading->ReaderOn, 1);
    ASSERT_TRUE(ended.wait(25000));
    const qint64 second = readerOwnerPid();
    EXPECT_NE(second, first);
    EXPECT_EQ(workingDirectoryOf(second), QFileInfo(r.dir.filePath("Book/02")).canonicalFilePath());
    EXPECT_EQ(commandLineOf(second).value(3), QStringLiteral("0%183000"));
    // The old process may outlive its hold on the name, so the list is given time to shrink to the
    // new reader.
    EXPECT_TRUE(waitUntil([&] { return readerProcesses() == QList<qint64>{second}; }, 8000));
    EXPECT_EQ(r.reading->ReaderOn, 1);

    // With the mode off nothing is started.
    r.reading->ToolButton16Click();
    ASSERT_TRUE(waitForReaderName(false, 8000));
    r.reading->Relaunch();
    EXPECT_EQ(r.reading->ReaderLaunching, 0);
    EXPECT_EQ(r.reading->ReaderOn, 0);
    // Long enough for a wrongly started reader to show itself before the name is checked.
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(readerNameOwned());
}

// The second press comes while the launch is pending. State and launch flag must drop at once, and
// whatever process was already on its way must not stay.
TEST(ComfortReading, APressDuringTheLaunchLeavesNoReaderBehind) {
    Reading r;
    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/003.mp3"));
    r.reading->ToolButton16Click();
    EXPECT_EQ(r.reading->ReaderLaunching, 1);
    r.reading->ToolButton16Click(); // at once off again
    EXPECT_EQ(r.reading->ReaderOn, 0);
    EXPECT_EQ(r.reading->ReaderLaunching, 0);
    // Without this pause the process list could be found empty before a late reader had even
    // appeared in it.
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(waitUntil([] { return readerProcesses().isEmpty(); }, 8000));
    EXPECT_FALSE(readerNameOwned());
}

TEST(ComfortReading, AReaderThatCannotStartEndsTheLaunchAndTheMode) {
    Reading r;
    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/003.mp3"));
    // Replaces the fixture's mode by one whose program path does not exist. toggle() watches
    // whatever the member holds when it is called, so the replacement must come before it.
    r.reading = std::make_unique<ComfortReading>(r.dir.filePath(QStringLiteral("no-such-reader")),
                                                 ComfortReadingHost{[&] { return r.fragment; },
                                                                    [] { return 1000; },
                                                                    [] { return 0; },
                                                                    [&] { return r.home; },
                                                                    {},
                                                                    {},
                                                                    {},
                                                                    {}});
    // Two seconds instead of the usual 25: a failed start has to be reported as such and not
    // waited out.
    ASSERT_TRUE(r.toggle(2000));
    EXPECT_TRUE(waitUntil([&] { return r.reading->ReaderOn == 0; }, 1000));
}

// Repetition brings out a process or name left over now and then. Each round waits for the name to
// be free, so the next press starts from the same state as the first.
TEST(ComfortReading, FiftyStartsAndClosesLeaveNothingBehind) {
    Reading r;
    r.fragment = r.fragmentWithText(QStringLiteral("Book/01/003.mp3"));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(r.toggle()) << i;
        ASSERT_TRUE(r.reading->ReaderExists()) << i;
        r.reading->ToolButton16Click();
        ASSERT_TRUE(waitForReaderName(false, 8000)) << i;
    }
    EXPECT_TRUE(waitUntil([] { return readerProcesses().isEmpty(); }, 8000));
    EXPECT_FALSE(readerNameOwned());
}

namespace {

// A book of three fragments: the second has its own page and text, the third a text only.
struct ReadingBook {
    ReadingBook() {
        book.startIni({"reading", "Чтение", "start.htm", "mp3"});
        book.pages();
        for (const char* name : {"mp3/a/1.mp3", "mp3/a/2.mp3", "mp3/a/3.mp3"})
            book.mp3(QString::fromLatin1(name));
        book.write(QStringLiteral("mp3/a/1.txt"), "Первый.");
        book.write(QStringLiteral("mp3/a/2.htm"), "<html><body>2</body></html>");
        book.write(QStringLiteral("mp3/a/2.txt"), "Второй.");
        book.write(QStringLiteral("mp3/a/3.txt"), "Третий.");
        // Comes after the book is complete on disk, since the session opens it here.
        f.session().FormCreate();
    }
    TempBook book;
    // Declared after the book and therefore destroyed before it, so the player is gone when the
    // book's folder is removed.
    FormFixture f;
};

} // namespace

TEST(ComfortReading, TheButtonStartsTheReaderAndFollowsFragmentsWithTheirOwnPage) {
    // ReadingBook does not wait for the name itself, unlike Reading, so the test does it first.
    ASSERT_TRUE(waitForReaderName(false, 8000));
    ReadingBook b;
    QToolButton* button = b.f.ui().ToolButton16;
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_TRUE(button->isChecked());
    ASSERT_TRUE(waitForReaderName(true, 20000));
    EXPECT_EQ(commandLineOf(readerOwnerPid()).value(2), QStringLiteral("1.txt"));
    const qint64 first = readerOwnerPid();

    b.f.playback().NextFragment(); // 2 has its own page: the reader follows
    // Between the two readers nobody owns the name and the pid reads 0. That gap also differs from
    // the first pid, so it has to be excluded by itself.
    ASSERT_TRUE(
        waitUntil([&] { return readerOwnerPid() != first && readerOwnerPid() != 0; }, 20000));
    EXPECT_EQ(commandLineOf(readerOwnerPid()).value(2), QStringLiteral("2.txt"));
    const qint64 second = readerOwnerPid();

    b.f.playback().NextFragment(); // 3 shows the help page: the reader keeps its text
    // Gives an unwanted relaunch a second to happen before the owner is compared.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(readerOwnerPid(), second);
    EXPECT_TRUE(button->isChecked());

    closeReaderWindow(); // closed by hand: the button is released
    EXPECT_TRUE(waitUntil([&] { return !button->isChecked(); }, 2000));
    EXPECT_TRUE(waitUntil([] { return readerProcesses().isEmpty(); }, 8000));
}

// Triggers the menu item that carries the key and watches the toolbar button, so item and button
// must share one state.
TEST(ComfortReading, ItsKeyTurnsTheModeOnAndOffAsTheButtonDoes) {
    ASSERT_TRUE(waitForReaderName(false, 8000));
    ReadingBook b;
    QToolButton* button = b.f.ui().ToolButton16;
    QAction* item = b.f.form().command("N41");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    item->trigger();
    EXPECT_TRUE(button->isChecked());
    ASSERT_TRUE(waitForReaderName(true, 20000));
    EXPECT_EQ(commandLineOf(readerOwnerPid()).value(2), QStringLiteral("1.txt"));
    item->trigger();
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(waitForReaderName(false, 8000));
    EXPECT_TRUE(waitUntil([] { return readerProcesses().isEmpty(); }, 8000));
}
