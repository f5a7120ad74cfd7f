// Books from strangers: files and names that must neither hang, nor bloat, nor strand the player.
#include "bookmarks/settingsfile.h"
#include "platform/bookfile.h"
#include "platform/id3v2.h"
#include "platform/safefile.h"
#include "player/catalogue.h"
#include "player/homefolder.h"
#include "player/id3tag.h"
#include "player/startini.h"
#include "player/texts.h"
#include "support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Runs fn on another thread; false when it has not returned within ms. A FIFO it may be stuck
// on is then opened for writing, which releases it.
template <typename Fn> bool returnsWithin(int ms, Fn fn, const QString& fifo = {}) {
    // The explicit policy forces a new thread; a deferred call would start only at wait() and
    // could never be ready here.
    auto result = std::async(std::launch::async, fn);
    if (result.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready)
        return true;
    // On Linux, opening a FIFO for both reading and writing does not block, so this thread
    // supplies the missing writer; closing it then gives a stuck reader its end of file.
    if (!fifo.isEmpty())
        ::close(::open(fifo.toLocal8Bit().constData(), O_RDWR));
    // The callables write to the caller's locals by reference, so the thread must end before this
    // returns. A call stuck on something other than the given FIFO would hang here.
    result.wait();
    return false;
}

} // namespace

TEST(HostileFiles, AStartIniThatIsAFifoOrADeviceIsNoStartIni) {
    TempBook book;
    ASSERT_EQ(::mkfifo("start.ini", 0600), 0);
    BookDescription read;
    EXPECT_TRUE(returnsWithin(
        3000, [&] { read = readStartIni("start.ini", book.path()); }, book.path("start.ini")));
    EXPECT_FALSE(read.found);
    EXPECT_FALSE(readStartIni("/dev/zero", book.path()).found);
    EXPECT_FALSE(readStartIni(book.path(), book.path()).found); // a directory
}

TEST(HostileFiles, BookFilesAreReadOnlyWhenRegularAndOnlyUpToTheirCap) {
    TempBook book;
    book.write("page.htm", QByteArray(5000, 'x'));
    ASSERT_EQ(::mkfifo("fifo.htm", 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", "zero.htm"), 0);
    // A longer file is cut at the cap, not refused: 5000 bytes under a cap of 100 give 100 bytes,
    // and a cap equal to the size loses nothing.
    EXPECT_EQ(readBookFile("page.htm", 100)->size(), 100);
    EXPECT_EQ(readBookFile("page.htm", 5000)->size(), 5000);
    EXPECT_EQ(*readBookFile("page.htm", 16 << 20), QByteArray(5000, 'x'));
    // A regular file that tells no size is read as far as it goes.
    const auto status = readBookFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Name:")) << status->left(40).toStdString();
    // Filled beforehand so that the later check passes only if the call itself returned an empty
    // optional.
    std::optional<QByteArray> fifo{QByteArray("not read")};
    EXPECT_TRUE(returnsWithin(
        3000, [&] { fifo = readBookFile("fifo.htm", 100); }, book.path("fifo.htm")));
    EXPECT_FALSE(fifo);
    EXPECT_FALSE(readBookFile("zero.htm", 100));
    EXPECT_FALSE(readBookFile("/dev/zero", 100));
    EXPECT_FALSE(readBookFile("missing.htm", 100));
    EXPECT_FALSE(readBookFile(".", 100));
}

TEST(HostileFiles, InsideTheBookMeansInsideOnDiskThroughLinksAndDots) {
    TempBook book;
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + "/secret.png", "x");
    book.write("pages/pic.png", "x");
    ASSERT_EQ(
        ::symlink((elsewhere.path() + "/secret.png").toLocal8Bit().constData(), "pages/link.png"),
        0);
    // Paths are judged after links and dots are resolved, so pages/../pages/pic.png counts as
    // inside while a link in pages to a file elsewhere does not. A missing file counts as outside,
    // even when its path would lie in the book.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"pages/pic.png", true},      {"pages/../pages/pic.png", true},
        {"pages/link.png", false},    {"../outside.png", false},
        {"/dev/zero", false},         {"/etc/passwd", false},
        {"pages/missing.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isInsideFolder(c.path, "."), c.inside) << c.path;
    EXPECT_TRUE(isInsideFolder(elsewhere.path() + "/secret.png", elsewhere.path()));
}

TEST(HostileFiles, TheCatalogueNeverEntersPseudoFileSystemsAndEndsOnLoops) {
    TempBook book;
    QTemporaryDir elsewhere; // reachable through /proc/<pid>/root, never through the book
    writeFile(elsewhere.path() + "/stranger.mp3", "x");
    book.write("mp3/01/a.mp3", "x");
    // The links are named proclink, syslink, devlink and rootlink. The last leads to the root of
    // the whole file system, from where the stranger's file could be reached.
    for (const char* target : {"/proc", "/sys", "/dev", "/proc/self/root"})
        ASSERT_EQ(::symlink(target, (book.path("mp3/01/") + QFileInfo(target).fileName() + "link")
                                        .toLocal8Bit()
                                        .constData()),
                  0);
    ASSERT_EQ(::symlink("..", "mp3/01/up"), 0); // a loop
    ASSERT_EQ(::symlink(book.path("mp3").toLocal8Bit().constData(), "mp3/01/again"), 0);
    QStringList files;
    QElapsedTimer clock;
    clock.start();
    // The walk gets 20 seconds. The links up and again both lead to folders already on its way, so
    // the one real file must be listed once and not again under a longer path.
    ASSERT_TRUE(returnsWithin(20000, [&] { files = BuildCatalogueList("mp3"); }));
    EXPECT_EQ(files, QStringList{"mp3/01/a.mp3"});
    for (const QString& f : files)
        EXPECT_FALSE(f.contains("stranger")) << f.toStdString();
}

TEST(HostileFiles, CatalogueTakesNoFifosOrDevicesForFragments) {
    TempBook book;
    book.write("mp3/a.mp3", "x");
    ASSERT_EQ(::mkfifo("mp3/b.mp3", 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", "mp3/c.mp3"), 0);
    ASSERT_EQ(::symlink("a.mp3", "mp3/d.mp3"), 0); // a link to a real one stays a fragment
    EXPECT_EQ(BuildCatalogueList("mp3"), (QStringList{"mp3/a.mp3", "mp3/d.mp3"}));
}

TEST(HostileFiles, HomePathMustBeAbsoluteElseItIsAskedForAgain) {
    QTemporaryDir tmp;
    const QString good = tmp.path() + "/home";
    // A leading tilde does not make a path absolute here. Each round asks twice: relative/again
    // brings the one message, then good is accepted, and from the second round on good already
    // exists.
    for (const char* stored : {"", "murkel", "./murkel", "~/murkel"}) {
        ScriptedDialogs dialogs;
        MemoryRegistry registry;
        registry.value = QString::fromUtf8(stored);
        dialogs.inputs = {"relative/again", good};
        EXPECT_EQ(DetermineHomePath(registry, dialogs, nullptr, "Книга"), good) << stored;
        EXPECT_EQ(dialogs.prompts.size(), 2u) << stored;
        ASSERT_EQ(dialogs.messages.size(), 1u) << stored; // the relative entry is refused
        EXPECT_EQ(dialogs.messages[0].text, texts::CannotCreateFolder);
        EXPECT_EQ(registry.value, good) << stored;
        EXPECT_FALSE(QFileInfo::exists("relative")) << "nothing made where the book runs";
    }
}

TEST(HostileFiles, LongBookIdsGetNamesThatFitAndStayTheSame) {
    QTemporaryDir home;
    const auto nameBytes = [](const QString& path) {
        return QFileInfo(path).fileName().toUtf8().size();
    };
    // With .ini taking 4 of the 255 bytes, an id may use 251. Cyrillic letters take 2 bytes each
    // in UTF-8: 125 make 250 and fit, 126 make 252 and do not. The mixed id puts a 1-byte x first,
    // so a cut after an even number of bytes falls inside a letter.
    const struct {
        const char* name;
        QString id;
        bool exact;
    } cases[] = {
        {"short", "Книга", true},
        {"ASCII that fits with its temporaries", QString(244, 'a'), true},
        {"ASCII whose temporaries would not fit", QString(250, 'b'), true},
        {"ASCII at the limit", QString(251, 'c'), true},
        {"ASCII one over", QString(252, 'd'), false},
        {"long ASCII", QString(400, 'e'), false},
        {"Cyrillic that fits", QString(125, QChar(0x0416)), true},
        {"Cyrillic over", QString(126, QChar(0x0416)), false},
        {"long Cyrillic", QString(300, QChar(0x0416)), false},
        {"mixed, cut inside a letter", "x" + QString(200, QChar(0x0416)), false},
    };
    for (const auto& c : cases) {
        const QString path = settingsFilePath(home.path(), c.id);
        EXPECT_LE(nameBytes(path), 255) << c.name;
        EXPECT_EQ(path, settingsFilePath(home.path(), c.id)) << c.name;
        EXPECT_EQ(QFileInfo(path).fileName() == c.id + ".ini", c.exact) << c.name;
        // U+FFFD appears when a letter cut in half is decoded, so its absence shows that the
        // shortening kept to letter borders.
        EXPECT_FALSE(QFileInfo(path).fileName().contains(QChar(0xFFFD))) << c.name;
        ASSERT_TRUE(writeFileAtomically(path, "0,\n")) << c.name;
        ASSERT_TRUE(writeFileAtomically(path, "1,\n")) << c.name; // over an existing one too
        EXPECT_EQ(readFile(path), "1,\n") << c.name;
    }
    // Different long ids sharing their beginning never share a file.
    EXPECT_NE(settingsFilePath(home.path(), QString(300, 'e') + "1"),
              settingsFilePath(home.path(), QString(300, 'e') + "2"));
    // One file per row: no two ids shared a name and no temporary was left.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), std::size(cases));
}

TEST(HostileFiles, StaleTemporariesOfLongNamesAreFoundToo) {
    QTemporaryDir home;
    BookSettings s;
    // Two thousand captions of 100 characters make over 200000 bytes, so a write lasts long enough
    // for a kill to have a chance of landing inside it.
    for (int i = 0; i < 2000; ++i)
        s.bookmarks.push_back({QString(100, 'x'), QStringLiteral("%1,0").arg(i)});
    const QByteArray bytes = formatBookSettings(s);
    int leftBehind = 0;
    for (const QString& id : {QString(250, 'b'), QString(400, QChar(0x0416))}) {
        const QString path = settingsFilePath(home.path(), id);
        // The target exists before the first round, so one file is expected even if the child is
        // killed before finishing a write.
        ASSERT_TRUE(writeFileAtomically(path, bytes));
        for (int round = 0; round < 6; ++round) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child never leaves this loop, so it runs none of the parent's cleanup, which
                // would delete the temporary folder.
                for (;;)
                    writeFileAtomically(path, bytes);
            }
            ::usleep(static_cast<useconds_t>(20000 + round * 3000));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // The child has been killed and reaped by now, so no temporary still in use can be
            // removed. The number found depends on timing and is only recorded, not checked.
            leftBehind += removeStaleTemporaries(path);
            EXPECT_EQ(QDir(home.path())
                          .entryList(QDir::Files)
                          .filter(QFileInfo(path).fileName().left(20))
                          .size(),
                      1)
                << round;
        }
        ASSERT_TRUE(QFile::remove(path));
    }
    RecordProperty("temporaries_left_behind", leftBehind);
}

TEST(HostileFiles, Id3v2TagsAreMeasuredWithoutBeingRead) {
    // The size is stored as four bytes of 7 bits each, high part first: 100 becomes 0, 0, 0, 100,
    // and 200 would become 0, 0, 1, 72. It leaves out the 10 header bytes, so a size of 100
    // measures 110, and a footer adds 10 more.
    const auto header = [](int version, int flags, quint32 size) {
        QByteArray h("ID3");
        h += char(version);
        h += char(0);
        h += char(flags);
        for (int shift : {21, 14, 7, 0})
            h += char((size >> shift) & 0x7F);
        return h;
    };
    EXPECT_EQ(id3v2TagSize(header(3, 0, 100)), 110);
    EXPECT_EQ(id3v2TagSize(header(4, 0x10, 100)), 120); // with its footer
    EXPECT_EQ(id3v2TagSize(header(4, 0, 0x0FFFFFFF)), 10 + 0x0FFFFFFF);
    EXPECT_FALSE(id3v2TagSize("ID3\x03\x00\x00\x80\x00\x00\x00"));
    EXPECT_FALSE(id3v2TagSize("TAG"));
    EXPECT_FALSE(id3v2TagSize(QByteArray("\xff\xfb\x90\x00", 4)));

    TempBook book;
    const QByteArray sound = readFile(toneMp3());
    book.write("plain.mp3", sound);
    book.write("one.mp3", header(3, 0, 20) + QByteArray(20, 'x') + sound);
    book.write("two.mp3", header(3, 0, 20) + QByteArray(20, 'x') + header(4, 0, 5) +
                              QByteArray(5, 'y') + sound);
    book.write("cut.mp3", header(3, 0, 5000) + QByteArray(20, 'x'));
    // Five thousand empty tags of 10 bytes each make 50000 bytes. The measurer is expected to give
    // up on such a chain and report the whole file as tags, sound included.
    QByteArray endless;
    for (int i = 0; i < 5000; ++i)
        endless += header(3, 0, 0);
    book.write("endless.mp3", endless + sound);
    EXPECT_EQ(id3v2PrefixLength("plain.mp3"), 0);
    EXPECT_EQ(id3v2PrefixLength("one.mp3"), 30);
    EXPECT_EQ(id3v2PrefixLength("two.mp3"), 45);
    EXPECT_EQ(id3v2PrefixLength("cut.mp3"), 30); // to the end: nothing after it can be sound
    EXPECT_EQ(id3v2PrefixLength("endless.mp3"), endless.size() + sound.size());
    EXPECT_EQ(id3v2PrefixLength("missing.mp3"), 0);
}
