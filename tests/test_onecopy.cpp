// One copy of the program per book: the lock on a file, and what a second start on a book does.
#include "platform/filelock.h"
#include "platform/sessionbus.h"
#include "player/onecopy.h"
#include "player/texts.h"
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A bus with one other copy on it, whose Raise answers as scripted.
class RaiseBus final : public SessionBus {
public:
    QString name = QStringLiteral("org.mpris.MediaPlayer2.ortavina");
    // The process that owns the name on this bus; the notes in the table below are made to agree
    // or disagree with it.
    qint64 pid = 4242;
    bool answers = true;
    std::vector<QString> raised;

    bool connected() const override { return true; }
    QStringList names() override { return {name}; }
    QString owner(const QString& n) override { return n == name ? QStringLiteral(":1.7") : ""; }
    // A name that is not on the bus has no owner process, which is kept distinct from any number.
    std::optional<qint64> ownerPid(const QString& n) override {
        return n == name ? std::optional<qint64>(pid) : std::nullopt;
    }
    // Records a call only if path, interface and method are all those of Raise, and does so before
    // deciding the answer. A Raise that fails therefore still counts as asked, which the "raise
    // fails" row needs.
    BusReply call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList&, int) override {
        if (path == QLatin1String("/org/mpris/MediaPlayer2") &&
            interface == QLatin1String("org.mpris.MediaPlayer2") &&
            method == QLatin1String("Raise"))
            raised.push_back(service);
        return {service == name && answers, {}, {}};
    }
    bool connectSignal(const QString&, const QString&, const QString&, const QString&,
                       const QStringList&, QObject*, const char*) override {
        return false;
    }
    void disconnectSignal(const QString&, const QString&, const QString&, const QString&,
                          const QStringList&, QObject*, const char*) override {}
};

// Reads the file directly, without a FileLock, so looking at the note does not disturb the lock. A
// file that cannot be opened reads as an empty note.
QByteArray noteOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Both locks are taken within one process, so the lock must tell its holders apart by FileLock
// object and not merely by process.
TEST(FileLock, OneHolderAtATimeAndTheOthersReadItsNote) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/book.lock";
    {
        FileLock first(path);
        ASSERT_EQ(first.state(), FileLock::State::Held);
        ASSERT_TRUE(first.setNote("pid=1\nbus=x\n"));
        // The first note has 12 bytes and this one 6; if the file were only overwritten and not
        // cut, "bus=x" would still follow.
        ASSERT_TRUE(first.setNote("pid=1\n")); // a shorter note leaves nothing of the longer
        const FileLock second(path);
        EXPECT_EQ(second.state(), FileLock::State::HeldElsewhere);
        EXPECT_EQ(second.holderNote(), QByteArray("pid=1\n"));
    }
    const FileLock after(path); // the holder gone, its file left behind
    EXPECT_EQ(after.state(), FileLock::State::Held);
}

TEST(FileLock, AProgramTheHolderStartedDoesNotKeepTheLock) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/book.lock";
    // Declared outside the block, so the child process lives on after the lock object is gone.
    QProcess child;
    {
        const FileLock held(path);
        ASSERT_EQ(held.state(), FileLock::State::Held);
        // A child that inherited the open lock file could keep the lock after its holder let go.
        // The sleep of 30 seconds is there to be still running when the lock is taken again.
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(child.waitForStarted(5000));
    }
    const FileLock after(path);
    EXPECT_EQ(after.state(), FileLock::State::Held);
    child.kill();
    child.waitForFinished(5000);
}

TEST(FileLock, WhatIsNoPlainFileCannotBeLocked) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.lock"));
    // The link's target does not exist, so opening the link to create a file would make it; the
    // last check looks for just that.
    ASSERT_TRUE(QFile::link(dir.path() + "/target", dir.path() + "/link.lock"));
    for (const char* name : {"folder.lock", "link.lock", "missing/x.lock"}) {
        FileLock lock(dir.path() + "/" + name);
        EXPECT_EQ(lock.state(), FileLock::State::Unavailable) << name;
        EXPECT_FALSE(lock.setNote("pid=1\n")) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/target")); // not made through the link
}

// A note is of use only with a process number above zero, so a missing, unreadable or negative one
// gives no holder at all, even where a bus name is present.
TEST(HolderNote, ReadsBackWhatItWritesAndRefusesANoteWithoutAProcess) {
    const BookHolder holder{123, QStringLiteral("org.mpris.MediaPlayer2.ortavina.instance123")};
    const auto read = parseHolderNote(holderNote(holder));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pid, 123);
    EXPECT_EQ(read->busName, holder.busName);
    for (const char* note : {"", "bus=org.mpris.MediaPlayer2.ortavina\n", "pid=x\n", "pid=-4\n"})
        EXPECT_FALSE(parseHolderNote(note)) << note;
}

TEST(OneCopyPerBook, TheFirstStartHasTheBookAndSaysWhereItCanBeRaised) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/locks";
    RaiseBus bus;
    ScriptedDialogs dialogs;
    OneCopyPerBook first(folder, bus, dialogs);
    ASSERT_TRUE(first.Claim(QStringLiteral("book/one")));
    EXPECT_TRUE(first.Claim(QStringLiteral("book/one"))); // asked again: still ours
    // The slash in the book's name becomes an underscore, so the lock lies directly in the folder
    // and needs no subfolder.
    const QString lock = folder + "/book_one.lock";       // named as the book's settings file is
    const qint64 pid = QCoreApplication::applicationPid();
    // Until SetBusName is called the note holds the process alone; a second start at that moment
    // is the "still starting" row of the next test.
    EXPECT_EQ(noteOf(lock), "pid=" + QByteArray::number(pid) + "\n");
    first.SetBusName(QStringLiteral("org.mpris.MediaPlayer2.ortavina"));
    EXPECT_EQ(noteOf(lock),
              "pid=" + QByteArray::number(pid) + "\nbus=org.mpris.MediaPlayer2.ortavina\n");
    // The test never made this folder, so these are the permissions it was created with: neither
    // the group nor others may read it.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    OneCopyPerBook other(folder, bus, dialogs);
    EXPECT_TRUE(other.Claim(QStringLiteral("book-two"))); // another book is another lock
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(bus.raised.empty());
}

// The holder is a bare FileLock with a scripted note, so each row decides what the second start
// finds. It may ask for Raise only if the name is one of the program's own and the bus gives it
// the same process as the note. Whenever Raise is not asked or fails, the listener is told
// instead.
TEST(OneCopyPerBook, ASecondStartRaisesTheCopyThatHoldsTheBookOrSaysItIsOpen) {
    const struct {
        const char* name;
        QByteArray note; // the holder's, with PID for the bus's owner of the name
        // A row that stops early takes these defaults: Raise is asked, succeeds, and no message is
        // shown.
        bool answers = true;
        bool raised = true; // Raise is asked of the holder's name
        bool told = false;  // the listener is told the book is open
    } cases[] = {
        {"raised", "pid=PID\nbus=org.mpris.MediaPlayer2.ortavina\n"},
        {"raise fails", "pid=PID\nbus=org.mpris.MediaPlayer2.ortavina\n", false, true, true},
        {"still starting: no bus name yet", "pid=PID\n", true, false, true},
        {"no note yet", "", true, false, true},
        {"the name is another process's", "pid=99\nbus=org.mpris.MediaPlayer2.ortavina\n", true,
         false, true},
        {"a name that is not ours", "pid=PID\nbus=org.freedesktop.Notifications\n", true, false,
         true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        RaiseBus bus;
        bus.answers = c.answers;
        ScriptedDialogs dialogs;
        // Lives to the end of the row; were it released sooner, the second start would simply get
        // the book.
        FileLock holder(dir.path() + "/book.lock");
        ASSERT_EQ(holder.state(), FileLock::State::Held);
        QByteArray note = c.note;
        // Changes note in place, so the last check compares with what was really written:
        // "pid=PID" becomes "pid=4242". The row with 99 keeps its number and so disagrees with the
        // bus.
        holder.setNote(note.replace("PID", QByteArray::number(bus.pid)));
        OneCopyPerBook second(dir.path(), bus, dialogs);
        // False in each row, raised or not: the second start must not go on with a book that is
        // held.
        EXPECT_FALSE(second.Claim(QStringLiteral("book"))) << c.name;
        EXPECT_EQ(bus.raised.size(), c.raised ? 1u : 0u) << c.name;
        // Stops the test on a mismatch, because the first message is read next.
        ASSERT_EQ(dialogs.messages.size(), c.told ? 1u : 0u) << c.name;
        if (c.told) {
            EXPECT_EQ(dialogs.messages[0].text, texts::BookOpenElsewhere) << c.name;
        }
        EXPECT_EQ(noteOf(dir.path() + "/book.lock"), note) << c.name; // the holder's, untouched
    }
}

// The lock guards against a second copy but is no condition for listening: where it cannot be had,
// Claim still says yes and no message is shown.
TEST(OneCopyPerBook, ALockThatCannotBeMadeStopsNoStart) {
    QTemporaryDir dir;
    RaiseBus bus;
    ScriptedDialogs dialogs;
    // A folder in the lock's place makes the lock unavailable, as the FileLock test above shows.
    ASSERT_TRUE(QDir(dir.path()).mkdir("book.lock"));
    // Leaves an empty plain file, under which the folder "file/locks" cannot be made.
    ASSERT_TRUE(QFile(dir.path() + "/file").open(QIODevice::WriteOnly));
    for (const QString& folder : {dir.path(), dir.path() + "/file/locks", QString()}) {
        OneCopyPerBook copy(folder, bus, dialogs);
        EXPECT_TRUE(copy.Claim(QStringLiteral("book"))) << folder.toStdString();
    }
    EXPECT_TRUE(dialogs.messages.empty());
}
