// The built-in player goes from one fragment into the next it was told of without closing its
// sound: the stream on the sound server stays the same. The next file is held to the same
// restrictions as any file the player opens.
#include "platform/errors.h"
#include "platform/mpvplayer.h"
#include "support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// The sound server's streams now playing, by their numbers.
QStringList soundStreams() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(10000))
        return {"pactl did not answer"};
    QStringList numbers;
    for (const QString& line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n'))
        if (!line.trimmed().isEmpty())
            numbers << line.section('\t', 0, 0);
    return numbers;
}

// The properties of the sound server's only stream ("media.name" → "2.mp3 - mpv"), or none while
// there is not exactly one.
std::map<QString, QString> soundStreamProperties() {
    const Pactl list = pactl({"list", "sink-inputs"});
    std::map<QString, QString> properties;
    if (list.exitCode != 0 || list.out.count(QStringLiteral("Sink Input #")) != 1)
        return properties;
    for (const QString& line : list.out.split('\n')) {
        const qsizetype eq = line.indexOf(QStringLiteral(" = \""));
        if (eq > 0 && line.endsWith('"'))
            properties[line.left(eq).trimmed()] = line.mid(eq + 4).chopped(1);
    }
    return properties;
}

struct TwoFragments {
    TwoFragments() {
        const QByteArray tone = readFile(toneMp3());
        writeFile(first(), tone);
        writeFile(second(), tone.repeated(3));
    }
    QString first() const { return dir.filePath("01.mp3"); }
    QString second() const { return dir.filePath("02.mp3"); }
    QTemporaryDir dir;
    std::unique_ptr<PlaybackBackend> player = makeMpv();
};

} // namespace

TEST(NextFragment, PlaysOnInTheSameSoundStream) {
    TwoFragments t;
    t.player->Load(t.first());
    t.player->Play();
    t.player->PrepareNext(t.second());
    QStringList streams;
    ASSERT_TRUE(waitUntil([&] { return !(streams = soundStreams()).isEmpty(); }, 10000));
    ASSERT_EQ(streams.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return t.player->State() == PlayerState::Stopped; }, 20000));
    EXPECT_EQ(t.player->Position(), t.player->Length()); // the end is seen as before

    t.player->Load(t.second());
    t.player->Play();
    EXPECT_EQ(t.player->State(), PlayerState::Playing);
    EXPECT_GT(t.player->Length(), 2000); // the second file's own length
    ASSERT_TRUE(waitUntil([&] { return t.player->Position() >= 500; }, 20000));
    EXPECT_EQ(soundStreams(), streams);
}

TEST(NextFragment, UntoldOrReplacedItIsNotPlayed) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "untold");
        TwoFragments t;
        t.player->Load(t.first());
        t.player->Play();
        if (replaced) {
            t.player->PrepareNext(t.second());
            t.player->PrepareNext(QString()); // the book is not to go on after all
        }
        ASSERT_TRUE(waitUntil([&] { return t.player->State() == PlayerState::Stopped; }, 20000));
        // The first file rests at its end, and playing starts it again.
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(t.player->State(), PlayerState::Stopped);
        EXPECT_EQ(t.player->Position(), t.player->Length());
        EXPECT_LT(t.player->Length(), 2000);
    }
}

TEST(NextFragment, ANextFileIsHeldToTheSameRestrictions) {
    // A playlist in a fragment's name, naming a sound file beside it: opened directly it is
    // refused, and so it is when the engine opens it ahead.
    TwoFragments t;
    const QString playlist = t.dir.filePath("03.mp3");
    writeFile(playlist, "#EXTM3U\n#EXTINF:1,one\n" +
                            QDir(t.dir.path()).absoluteFilePath("02.mp3").toUtf8() + "\n");
    t.player->Load(t.first());
    t.player->Play();
    t.player->PrepareNext(playlist);
    ASSERT_TRUE(waitUntil([&] { return t.player->State() == PlayerState::Stopped; }, 20000));
    EXPECT_THROW(t.player->Load(playlist), AppError);
    EXPECT_EQ(t.player->State(), PlayerState::NotReady);
}

// A file started ahead of the first Load, while the windows are built, is to the listener the
// same as one opened by that Load: the file asked for plays from its start with its own length,
// a wrong guess costs nothing, and a broken file is reported by the Load that asks for it.
TEST(LoadAhead, TheFileAskedForOpensAsIfNothingWasStartedAhead) {
    TwoFragments t;
    const QString broken = t.dir.filePath("broken.mp3");
    writeFile(broken, QByteArray(4000, 'x'));
    const struct {
        const char* name;
        QString ahead;
        QString asked;
        bool opens;
    } cases[] = {
        {"the same file", t.first(), t.first(), true},
        {"another file", t.second(), t.first(), true},
        {"a broken file, a good one asked", broken, t.second(), true},
        {"the broken file asked", broken, broken, false},
        {"a missing file", t.dir.filePath("missing.mp3"), t.first(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MpvPlayer player;
        player.LoadAhead(c.ahead);
        player.SetEvenVoice(false); // what start-up sets meanwhile
        player.SetSpeed(1.0);
        EXPECT_EQ(player.State(), PlayerState::NotReady); // nothing is open before the Load
        if (!c.opens) {
            EXPECT_THROW(player.Load(c.asked), AppError);
            EXPECT_EQ(player.State(), PlayerState::NotReady);
            continue;
        }
        player.Load(c.asked);
        EXPECT_EQ(player.State(), PlayerState::Stopped);
        EXPECT_EQ(player.Position(), 0);
        MpvPlayer plain;
        plain.Load(c.asked);
        EXPECT_EQ(player.Length(), plain.Length());
        player.Play();
        EXPECT_TRUE(waitUntil([&] { return player.Position() >= 300; }, 20000));
        EXPECT_EQ(player.State(), PlayerState::Playing);
    }
}

TEST(NextFragment, TheStreamIsNamedByTheTitleLineAndCarriesTheProgramsNameAndIcon) {
    TwoFragments t;
    // Taken as text, never expanded by the engine.
    const QString first = QStringLiteral("Автор - Глава ${path}");
    t.player->SetTitle(first);
    t.player->Load(t.first());
    t.player->Play();
    std::map<QString, QString> shown;
    EXPECT_TRUE(
        waitUntil([&] { return (shown = soundStreamProperties())["media.name"] == first; }, 10000))
        << shown["media.name"].toStdString();
    EXPECT_EQ(shown["application.name"], QStringLiteral("Ортавина"));
    EXPECT_EQ(shown["application.icon_name"], QStringLiteral("org.ortavina.Ortavina"));
    EXPECT_EQ(shown["media.icon_name"], QStringLiteral("org.ortavina.Ortavina"));

    // The next fragment's title, while the same stream plays on.
    t.player->SetTitle(QStringLiteral("02"));
    t.player->Load(t.second());
    t.player->Play();
    EXPECT_TRUE(waitUntil(
        [&] { return (shown = soundStreamProperties())["media.name"] == QStringLiteral("02"); },
        10000))
        << shown["media.name"].toStdString();
}
