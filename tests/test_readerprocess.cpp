// The reader program on its own: whatever it is given it opens, answers and closes, and it reads
// along with a real player (mpv with its MPRIS plug-in).
#include "external_peers.h"
#include "platform/readerprotocol.h"
#include "reader/position.h"
#include "readerpeers.h"
#include "support.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

QList<QVariant> askReader(const char* method) {
    const QDBusMessage answer = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QLatin1String(reader::kBusName),
                                       QLatin1String(reader::kObjectPath),
                                       QLatin1String(reader::kInterface), QLatin1String(method)),
        QDBus::Block, 20000); // a reader busy laying out a hostile text, on a busy machine
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantList>(answer.arguments().front());
}

reader::Passage passageOf(const QList<QVariant>& values) {
    if (values.size() < 2)
        return {-1, -1};
    return {values[0].toInt(), values[1].toInt()};
}

// Starts the reader as the player does and waits for its window on the bus.
struct RunningReader {
    RunningReader(const QString& folder, const QStringList& args,
                  const QString& mprisName = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORTAVINA_MPRIS_NAME"), mprisName);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        clock.start();
        process.start(readerProgram(), args);
    }
    ~RunningReader() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    bool up(int ms = 20000) { return waitForReaderName(true, ms); }
    // Closed by its message: it ends by itself, cleanly, and its name goes with it.
    bool closes() {
        closeReaderWindow();
        return process.waitForFinished(8000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0 && waitForReaderName(false, 3000);
    }
    QProcess process;
    QElapsedTimer clock;
};

QString sentences(int count) {
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("Это предложение номер %1, и оно ничем не хуже других. ")
                    .arg(i, 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace

TEST(ReaderProcess, OpensScrolledToThePlaceGiven) {
    ASSERT_TRUE(waitForReaderName(false, 8000));
    QTemporaryDir dir;
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("Строка %1.\n").arg(i, 4, 10, QLatin1Char('0'));
    writeFile(dir.filePath(QStringLiteral("long.txt")), cp1251(text));
    for (const int perMille : {0, 500, 1000}) {
        RunningReader r(dir.path(), {QStringLiteral("long.txt"),
                                     QStringLiteral("%1%5000").arg(perMille), dir.path()});
        ASSERT_TRUE(r.up()) << perMille;
        const qsizetype at = reader::charAtPerMille(text.size(), perMille);
        reader::Passage shown;
        // The first layout may still be settling.
        waitUntil(
            [&] {
                shown = passageOf(askReader("VisibleRange"));
                return shown.start <= at && at <= shown.end && shown.end > shown.start;
            },
            5000);
        EXPECT_LE(shown.start, at) << perMille;
        EXPECT_GE(shown.end, std::min<qsizetype>(at, text.size() - 1)) << perMille;
        if (perMille == 500) { // the place is at the top, not somewhere in the window
            EXPECT_LT(at - shown.start, 40) << shown.start << " " << at;
        }
        EXPECT_TRUE(r.closes()) << perMille;
    }
}

TEST(ReaderProcess, BadInputOpensAnswersAndCloses) {
    ASSERT_TRUE(waitForReaderName(false, 8000));
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    {
        // 50 MB of text in one file, made here.
        QFile huge(dir.filePath(QStringLiteral("huge.txt")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        const QByteArray block = sentences(100).toUtf8();
        while (huge.size() < 50LL * 1024 * 1024)
            huge.write(block);
    }
    QByteArray noise(200000, '\0');
    for (char& c : noise)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    writeFile(dir.filePath(QStringLiteral("binary.txt")), noise);
    writeFile(dir.filePath(QStringLiteral("empty.txt")), QByteArray());
    writeFile(dir.filePath(QStringLiteral("ok.txt")), "Обычный текст.");
    writeFile(dir.filePath(QStringLiteral("vanishing.txt")), sentences(50).toUtf8());
    QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));

    const struct {
        const char* name;
        QStringList args;
        const char* removeAtStart;
    } cases[] = {
        {"a 50 MB text", {"huge.txt", "500%60000", home}, nullptr},
        {"binary", {"binary.txt", "500%60000", home}, nullptr},
        {"empty", {"empty.txt", "500%60000", home}, nullptr},
        {"not a file", {"folder.txt", "500%60000", home}, nullptr},
        {"missing", {"missing.txt", "500%60000", home}, nullptr},
        {"vanishing", {"vanishing.txt", "500%60000", home}, "vanishing.txt"},
        {"per mille above", {"ok.txt", "5000%60000", home}, nullptr},
        {"per mille below", {"ok.txt", "-7%60000", home}, nullptr},
        {"position not numbers", {"ok.txt", "много%мало", home}, nullptr},
        {"length zero", {"ok.txt", "500%0", home}, nullptr},
        {"length negative", {"ok.txt", "500%-100", home}, nullptr},
        {"home missing", {"ok.txt", "500%60000", dir.filePath("no/such/home")}, nullptr},
        {"home read-only", {"ok.txt", "500%60000", "/proc"}, nullptr},
        {"only a file name", {"ok.txt"}, nullptr},
    };
    for (const auto& c : cases) {
        RunningReader r(dir.path(), c.args);
        if (c.removeAtStart)
            QFile::remove(dir.filePath(QString::fromLatin1(c.removeAtStart)));
        ASSERT_TRUE(r.up()) << c.name;
        EXPECT_LT(r.clock.elapsed(), 15000) << c.name;
        EXPECT_EQ(askReader("VisibleRange").size(), 2) << c.name << ": it answers";
        EXPECT_TRUE(r.closes()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no/such/home")));
    EXPECT_TRUE(readerProcesses().isEmpty());

    QProcess bare; // nothing to show at all
    bare.start(readerProgram(), {});
    ASSERT_TRUE(bare.waitForFinished(5000));
    EXPECT_EQ(bare.exitCode(), 2);
}

namespace {

// The most memory the process has held, in MB (its high-water mark).
qint64 peakMegabytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() / 1024;
    }
    return -1;
}

} // namespace

// The memory a reader may take at most; the address sanitizer's own shadow and quarantine come on
// top of the program's.
constexpr qint64 kPeakMegabytes = kAddressSanitizer ? 900 : 300;

// Texts made to cost the layout dearly open, answer and close like any other, in bounded memory.
TEST(ReaderProcess, TextsMadeToStallTheLayoutOpenInBoundedMemory) {
    ASSERT_TRUE(waitForReaderName(false, 8000));
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        writeFile(dir.filePath(QString::fromLatin1(name)), bytes);
    };
    write("word.txt", QByteArray(4 << 20, 'x'));
    write("words.txt", QByteArray("word ").repeated((4 << 20) / 5));
    write("lines.txt", QByteArray(4'000'000, '\n'));
    write("accents.txt", QString(QChar(0x0301)).repeated(750'000).toUtf8()); // 1.5 MB
    {
        QFile nuls(dir.filePath(QStringLiteral("nuls.txt"))); // 100 MB, read up to the cap
        ASSERT_TRUE(nuls.open(QIODevice::WriteOnly));
        ASSERT_TRUE(nuls.resize(100LL << 20));
    }
    for (const char* name : {"word.txt", "words.txt", "lines.txt", "accents.txt", "nuls.txt"}) {
        SCOPED_TRACE(name);
        RunningReader r(dir.path(), {QString::fromLatin1(name), QStringLiteral("500%60000")});
        ASSERT_TRUE(r.up(60000));
        EXPECT_EQ(askReader("VisibleRange").size(), 2) << "it answers";
        const qint64 peak = peakMegabytes(r.process.processId());
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, kPeakMegabytes);
        EXPECT_TRUE(r.closes());
    }
}

namespace {

// A WAV file of silence, seconds long: the player plays it in real time.
QByteArray silence(int seconds) {
    const quint32 rate = 8000;
    const quint32 data = rate * 2 * static_cast<quint32>(seconds);
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    u32(36 + data);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(data);
    wav.append(QByteArray(static_cast<int>(data), '\0'));
    return wav;
}

bool mprisCall(const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 3000).type() ==
           QDBusMessage::ReplyMessage;
}

qlonglong mprisPosition() {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m.setArguments({QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Position")});
    const QDBusMessage answer = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    return answer.arguments().isEmpty()
               ? -1
               : answer.arguments().front().value<QDBusVariant>().variant().toLongLong();
}

} // namespace

TEST(ReaderProcess, ReadsAlongWithThePlayer) {
    ASSERT_TRUE(waitForReaderName(false, 8000));
    ASSERT_TRUE(waitForNoPlayers());
    QTemporaryDir dir;
    const int seconds = 40;
    const QString text = sentences(40); // one sentence a second
    writeFile(dir.filePath(QStringLiteral("Глава/fragment.wav")), silence(seconds));
    writeFile(dir.filePath(QStringLiteral("Глава/fragment.txt")), cp1251(text));
    const QString folder = dir.filePath(QStringLiteral("Глава"));

    QProcess player;
    player.start(mpvPeer(), {QStringLiteral("--pause"), folder + QStringLiteral("/fragment.wav")});
    ASSERT_TRUE(waitUntil([] { return !mediaPlayers().isEmpty(); }, 15000));

    RunningReader r(folder, {QStringLiteral("fragment.txt"), QStringLiteral("0%40000"), dir.path()},
                    QStringLiteral("org.mpris.MediaPlayer2.mpv"));
    ASSERT_TRUE(r.up());
    auto sentenceAt = [&](double share) {
        return reader::passageAt(text, static_cast<qsizetype>(share * text.size()));
    };
    auto marked = [] { return passageOf(askReader("MarkedPassage")); };

    // Paused at the start: the first sentence is marked.
    ASSERT_TRUE(waitUntil([&] { return marked() == sentenceAt(0); }, 10000))
        << marked().start << "-" << marked().end;

    // The player's own place, and the sentence the reader should mark for it.
    auto heard = [&] { return sentenceAt(static_cast<double>(mprisPosition()) / (seconds * 1e6)); };
    // The player may not take a seek while it is still settling on the file: asked again then.
    auto seekTo = [&](qlonglong us) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            mprisCall(QStringLiteral("Seek"), {us - mprisPosition()});
            if (waitUntil([&] { return std::llabs(mprisPosition() - us) < 300'000; }, 2000))
                return true;
        }
        return false;
    };

    // A seek to three quarters moves the mark there at once.
    ASSERT_TRUE(seekTo(30'000'000));
    ASSERT_TRUE(waitUntil([&] { return marked() == heard(); }, 3000))
        << marked().start << "-" << marked().end << " want " << heard().start;
    EXPECT_EQ(marked(), sentenceAt(0.75));
    const QList<QVariant> state = askReader("MarkedPassage");
    EXPECT_TRUE(state.value(2).toBool()); // following the voice

    // Playing, the mark moves on with the voice, about a sentence a second.
    const reader::Passage before = marked();
    ASSERT_TRUE(mprisCall(QStringLiteral("Play"), {}));
    ASSERT_TRUE(waitUntil([&] { return marked().start > before.start; }, 8000));
    const qsizetype sentence = text.size() / 40;
    // The mark moves once a second, on the reader's own clock between readings of the player.
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, 700);
        EXPECT_LE(std::llabs(marked().start - heard().start), 2 * sentence) << i;
    }
    ASSERT_TRUE(mprisCall(QStringLiteral("Pause"), {}));
    // Paused, the reader reads the place afresh: the mark is exactly where the voice stopped.
    EXPECT_TRUE(waitUntil([&] { return marked() == heard(); }, 3000))
        << marked().start << " want " << heard().start;
    EXPECT_GT(marked().start, before.start);

    // Back to the start: the mark follows back.
    ASSERT_TRUE(seekTo(0));
    EXPECT_TRUE(waitUntil([&] { return marked() == sentenceAt(0); }, 3000));

    // The player goes: nothing is marked any more, and the reader stays.
    player.terminate();
    player.waitForFinished(5000);
    EXPECT_TRUE(waitUntil([&] { return marked().empty(); }, 5000));
    EXPECT_TRUE(r.closes());
}
