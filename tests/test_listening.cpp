// Listening comforts: the speed, the sleep timer and spoken feedback, on the scripted back-end
// and its clock, with the speech service recorded.
#include "bookmarks/settingsfile.h"
#include "platform/errors.h"
#include "player/listening.h"
#include "player/listeningcontrol.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"
#include "windows/playersettingsdialog.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A book of two 20-second fragments, "Сон", the first titled "A - one".
struct Bedside {
    explicit Bedside(SleepTimings timings = {}, const QString& home = QString())
        : f({}, {}, {}, timings) {
        if (!home.isEmpty())
            f.registry.value = home;
        book.startIni({"bedside", "Сон", "start.htm", "mp3"});
        book.pages();
        const QByteArray tone = readFile(toneMp3());
        book.write("mp3/1.mp3", tone.repeated(20) + id3v1("one", "A"));
        book.write("mp3/2.mp3", tone.repeated(20) + id3v1("two", "A"));
        f.session().FormCreate();
    }
    void press(const char* item) { f.form().command(item)->trigger(); }
    Listening& listening() { return f.program->listening(); }
    QString listeningFile() { return f.session().Book().HomePath + "/bedside.listening"; }
    QString firstBookmark() {
        TZakl& zakl = *f.zakl();
        return zakl.Count() > 0 ? TZakl::PositionText(zakl.Item(0)) : QString();
    }
    TempBook book;
    FormFixture f;
};

SleepTimings quick(int fadeMs = 300) {
    return SleepTimings{10, fadeMs, 20, 100};
}

} // namespace

TEST(ListeningFile, ReadsWhatItWritesAndForgivesTheRest) {
    const struct {
        const char* name;
        QByteArray text;
        int speed;
        bool speech;
        bool even = false;
    } cases[] = {
        {"written by us", "speed=1.5\nspeech=1\nevenvoice=1\n", 15, true, true},
        {"older, without the even voice", "speed=1.5\nspeech=1\n", 15, true},
        {"Windows line ends, spaces", "speech = 1\r\n speed= 2.0 \r\n evenvoice = 1", 20, true,
         true},
        {"rounded to tenths", "speed=1.26\n", 13, false},
        {"clamped", "speed=9\n", 30, false},
        {"clamped below", "speed=0.1\n", 5, false},
        {"not a number", "speed=fast\nspeech=yes\nevenvoice=2\n", 10, false},
        {"not finite", "speed=nan\nspeed=inf\n", 10, false},
        {"empty", "", 10, false},
        {"binary", QByteArray("\0\xff=\x01", 4), 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ListeningSettings s = parseListening(c.text);
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.speech, c.speech);
        EXPECT_EQ(s.evenVoice, c.even);
        EXPECT_EQ(parseListening(formatListening(s)), s);
    }
    EXPECT_EQ(formatListening({15, true}), "speed=1.5\nspeech=1\nevenvoice=0\n");
    EXPECT_EQ(formatListening({30, false, true}), "speed=3.0\nspeech=0\nevenvoice=1\n");
}

TEST(ListeningFile, NamedBesideTheSettingsFileForEveryIdentifier) {
    EXPECT_EQ(bookFilePath("/h", "a/b", ".listening"), "/h/a_b.listening");
    EXPECT_EQ(settingsFilePath("/h/", "a\\b"), "/h/a_b.ini");
    // A long identifier is cut to fit a file name, with the longer suffix too, and the same way
    // every time.
    const QString id = QString(200, QChar(0x0416)); // 400 bytes in UTF-8
    const QString path = bookFilePath("/h", id, ".listening");
    EXPECT_LE(QFile::encodeName(path.mid(3)).size(), 255);
    EXPECT_TRUE(path.endsWith(".listening"));
    EXPECT_EQ(path, bookFilePath("/h", id, ".listening"));
    EXPECT_NE(path, bookFilePath("/h", id + "x", ".listening"));
}

TEST(ListeningText, SpeedsSleepChoicesAndTheIndicator) {
    EXPECT_EQ(speedText(15), "1,5×");
    EXPECT_EQ(speedText(5), "0,5×");
    EXPECT_EQ(speedAnnouncement(30), "Скорость 3,0");
    QStringList cycle;
    SleepChoice c = SleepChoice::Off;
    do {
        cycle << sleepText(c);
        c = nextSleepChoice(c);
    } while (c != SleepChoice::Off && cycle.size() < 10);
    EXPECT_EQ(cycle.join(" | "), "Таймер сна выключен | Таймер сна: 15 мин | Таймер сна: 30 мин | "
                                 "Таймер сна: 45 мин | Таймер сна: 60 мин | "
                                 "Таймер сна: до конца фрагмента");
    EXPECT_EQ(listeningIndicator(10, SleepChoice::Off), "");
    EXPECT_EQ(listeningIndicator(12, SleepChoice::Off), "1,2×");
    EXPECT_EQ(listeningIndicator(10, SleepChoice::Minutes30), "☾30");
    EXPECT_EQ(listeningIndicator(25, SleepChoice::FragmentEnd), "2,5× ☾ф");
}

TEST(Speed, KeysStepByTenthsWithinBoundsAndTheBookKeepsIt) {
    QTemporaryDir home;
    {
        Bedside b({}, home.path());
        const QByteArray settings = readFile(b.f.settingsFile());
        EXPECT_TRUE(b.f.form().ListeningLabel->isHidden());
        const int fullBar = b.f.ui().Track->width();
        for (int i = 0; i < 5; ++i)
            b.press("N35");
        EXPECT_EQ(b.f.playback().Speed(), 15);
        EXPECT_EQ(b.f.form().ListeningLabel->text(), "1,5×");
        EXPECT_FALSE(b.f.form().ListeningLabel->isHidden());
        EXPECT_LT(b.f.ui().Track->width(), fullBar); // room for the indicator
        EXPECT_EQ(readFile(b.listeningFile()), "speed=1.5\nspeech=0\nevenvoice=0\n");
        // The settings file is as older versions wrote it.
        EXPECT_EQ(readFile(b.f.settingsFile()), settings);

        // Book time runs one and a half times as fast as the clock.
        b.f.advance(2000);
        EXPECT_EQ(b.f.backend().Position(), 3000);
        EXPECT_EQ(b.f.ui().Time->text(), "00:03");

        for (int i = 0; i < 20; ++i)
            b.press("N35");
        EXPECT_EQ(b.f.playback().Speed(), 30);
        for (int i = 0; i < 30; ++i)
            b.press("N34");
        EXPECT_EQ(b.f.playback().Speed(), 5);
        EXPECT_EQ(b.f.form().ListeningLabel->text(), "0,5×");
        b.press("N34");
        b.press("N35");
        b.press("N35");
        EXPECT_EQ(b.f.playback().Speed(), 7);
        b.f.form().close();
    }
    {
        Bedside again({}, home.path());
        EXPECT_EQ(again.f.playback().Speed(), 7); // the book's own choice, from its start
        again.press("N36");
        EXPECT_EQ(again.f.playback().Speed(), 10);
        EXPECT_TRUE(again.f.form().ListeningLabel->isHidden());
        EXPECT_EQ(again.f.ui().Track->width(), 351);
        EXPECT_EQ(readFile(again.listeningFile()), "speed=1.0\nspeech=0\nevenvoice=0\n");
    }
}

TEST(Speed, AListeningFileThatCannotBeWrittenCostsNothingElse) {
    Bedside b;
    ASSERT_TRUE(QDir().mkpath(b.listeningFile())); // a folder in its place
    b.press("N35");
    EXPECT_EQ(b.f.playback().Speed(), 11);
    EXPECT_TRUE(b.f.dialogs.messages.empty());
    EXPECT_TRUE(QFileInfo(b.listeningFile()).isDir());
}

// A save cut short by a kill leaves its temporary copy beside the file: the next start clears
// ours away and leaves everything else.
TEST(ListeningFile, WhatASaveCutShortLeftIsClearedAtStart) {
    QTemporaryDir home;
    const QString base = home.path() + "/bedside.listening";
    writeFile(base, "speed=1.5\n");
    const QStringList ours = {"bedside.listening.a1B2c3", "bedside.listening.XXXXXX"};
    const QStringList others = {"bedside.listening.keep", "bedside.listening.a1B2c3d",
                                "bedside.ini.a1B2c3x", "other.listening.a1B2c3"};
    for (const QString& name : ours + others)
        writeFile(home.path() + "/" + name, "speed=3.0\n");
    Bedside b({}, home.path());
    EXPECT_EQ(b.f.playback().Speed(), 15);
    for (const QString& name : ours)
        EXPECT_FALSE(QFileInfo::exists(home.path() + "/" + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(home.path() + "/" + name)) << name.toStdString();
    EXPECT_EQ(readFile(base), "speed=1.5\n");
}

TEST(SleepTimer, FadesThenPausesWithABookmarkWhereTheFadeBegan) {
    Bedside b(quick());
    b.f.advance(5000);
    b.press("N37"); // 15 "minutes" of 10 ms: less than the fade, so it fades at once
    EXPECT_EQ(b.listening().Sleep().Choice(), SleepChoice::Minutes15);
    EXPECT_EQ(b.f.form().ListeningLabel->text(), "☾15");
    EXPECT_EQ(b.f.form().command("N37")->text(), "Таймер сна: 15 мин");
    ASSERT_TRUE(waitUntil([&] { return b.listening().Sleep().Fading(); }, 2000));
    b.f.advance(1000); // the book plays on while it fades
    ASSERT_TRUE(waitUntil([&] { return b.f.backend().State() == PlayerState::Paused; }, 3000));
    EXPECT_EQ(b.firstBookmark(), "0,5000");
    EXPECT_TRUE(b.f.ui().ToolButton2->isChecked());
    EXPECT_EQ(b.f.backend().Position(), 5000); // play goes on from there
    // Down step by step to silence, then back to full level for whatever plays next.
    const std::vector<double>& levels = b.f.scripted->fadeLevels;
    ASSERT_GE(levels.size(), 4u);
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end() - 1, std::greater<>()));
    EXPECT_LT(levels.front(), 1.0);
    EXPECT_EQ(levels.end()[-2], 0.0);
    EXPECT_EQ(levels.back(), 1.0);
    EXPECT_EQ(b.listening().Sleep().Choice(), SleepChoice::Off);
    EXPECT_TRUE(b.f.form().ListeningLabel->isHidden());
    EXPECT_EQ(b.f.form().command("N37")->text(), "Таймер сна");
    // Closing leaves its bookmark at the same place: the next start resumes there.
    b.f.form().close();
    EXPECT_EQ(b.firstBookmark(), "0,5000");
}

TEST(SleepTimer, AnyCommandDuringTheFadeBringsTheSoundBack) {
    for (const char* command : {"N17", "N8", "N37"}) {
        SCOPED_TRACE(command);
        Bedside b(quick(2000));
        b.f.advance(3000);
        b.press("N37");
        ASSERT_TRUE(waitUntil([&] { return b.listening().Sleep().Fading(); }, 2000));
        ASSERT_TRUE(waitUntil([&] { return b.f.scripted->fadeLevels.size() >= 2; }, 2000));
        b.press(command);
        EXPECT_FALSE(b.listening().Sleep().Fading());
        EXPECT_EQ(b.f.scripted->fadeLevels.back(), 1.0);
        EXPECT_EQ(b.f.backend().State(), PlayerState::Playing);
        // The sleep key too ends the timer: it does not arm a new one.
        EXPECT_EQ(b.listening().Sleep().Choice(), SleepChoice::Off);
        EXPECT_EQ(b.f.form().command("N37")->text(), "Таймер сна");
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(b.f.backend().State(), PlayerState::Playing);
    }
}

TEST(SleepTimer, TheEndOfTheFragmentIsReckonedAtTheSpeedPlaying) {
    Bedside b(SleepTimings{60000, 400, 20, 100});
    for (int i = 0; i < 10; ++i)
        b.press("N35"); // 2.0
    for (int i = 0; i < 5; ++i)
        b.press("N37");
    ASSERT_EQ(b.listening().Sleep().Choice(), SleepChoice::FragmentEnd);
    // 20 s of book at 2.0 leave 10 s of clock: no fade yet.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(b.listening().Sleep().Fading());
    // 1.2 s of book before the end is 0.6 s of clock: the fade (0.4 s) and the margin (0.1 s)
    // start within it.
    const int place = b.f.backend().Length() - 1200;
    b.f.playback().SeekTo(place);
    ASSERT_TRUE(waitUntil([&] { return b.listening().Sleep().Fading(); }, 1000));
    ASSERT_TRUE(waitUntil([&] { return b.f.backend().State() == PlayerState::Paused; }, 2000));
    EXPECT_EQ(b.f.playback().CurrentFragment(), 0);
    EXPECT_EQ(b.firstBookmark(), QStringLiteral("0,%1").arg(place));
}

TEST(SleepTimer, WhenTheBookGoesOnDuringTheFadeItStopsThere) {
    Bedside b(SleepTimings{60000, 5000, 20, 100});
    for (int i = 0; i < 5; ++i)
        b.press("N37");
    // The fade starts at once and would outlast the fragment.
    const int place = b.f.backend().Length() - 1000;
    b.f.playback().SeekTo(place);
    ASSERT_TRUE(waitUntil([&] { return b.listening().Sleep().Fading(); }, 1000));
    b.f.advance(1500); // the end: the book goes on to the next fragment
    ASSERT_TRUE(waitUntil([&] { return b.f.backend().State() == PlayerState::Paused; }, 2000));
    EXPECT_EQ(b.f.playback().CurrentFragment(), 1);
    EXPECT_EQ(b.firstBookmark(), QStringLiteral("0,%1").arg(place));
    EXPECT_EQ(TZakl::Caption(b.f.zakl()->Item(0)).left(7), "A - one");
}

TEST(SpokenFeedback, TitlesAndBookmarkResultsAreSpokenOnlyWhenOn) {
    Bedside b;
    RecordingSpeech& speech = *b.f.speech;
    b.press("N4");
    b.press("N8");
    EXPECT_TRUE(speech.said.isEmpty()); // off unless asked for
    EXPECT_FALSE(b.f.form().command("N38")->isChecked());

    b.press("N38");
    EXPECT_TRUE(b.f.form().command("N38")->isChecked());
    EXPECT_EQ(readFile(b.listeningFile()), "speed=1.0\nspeech=1\nevenvoice=0\n");
    speech.said.clear();
    b.press("N5");
    EXPECT_EQ(speech.said, QStringList{"A - one"}); // the title line, once
    b.press("N8");
    EXPECT_EQ(speech.said.last(), "Закладка поставлена");
    b.press("N35");
    EXPECT_EQ(speech.said.last(), "Скорость 1,1");
    b.press("N37");
    EXPECT_EQ(speech.said.last(), "Таймер сна: 15 мин");
    b.f.zakl()->SelectFirst();
    const QString caption = TZakl::Caption(b.f.zakl()->Item(0));
    emit b.f.zakl()->resumeRequested();
    EXPECT_EQ(speech.said.last(), caption);
    b.f.dialogs.answer(MbResult::Ok);
    b.press("N19");
    EXPECT_EQ(speech.said.last(), "Закладка удалена");

    b.press("N38");
    const int before = speech.said.size();
    b.press("N4");
    b.press("N8");
    EXPECT_EQ(speech.said.size(), before);
}

// Whoever listens without looking hears what a prompt asks as it opens, when speaking is on.
TEST(SpokenFeedback, APromptIsSpokenAsItOpens) {
    Bedside b;
    RecordingSpeech& speech = *b.f.speech;
    const auto question = [&] {
        return texts::DeleteBookmarkQuestion.arg(TZakl::Caption(b.f.zakl()->Item(0)));
    };
    const struct {
        const char* name;
        std::function<QString()> prompt; // opens it; what it asks
    } prompts[] = {
        {"the insert-disc prompt",
         [&] {
             b.f.session().AskForDisc();
             return texts::InsertDisc;
         }},
        {"an error",
         [&] {
             b.f.session().AppException(AppError(QStringLiteral("Can't locate file: help.htm")));
             return QStringLiteral("Can't locate file: help.htm.");
         }},
        {"a question",
         [&] {
             b.press("N8");
             const QString asked = question();
             b.press("N19");
             return asked;
         }},
    };
    for (const auto& p : prompts) {
        speech.said.clear();
        p.prompt();
        EXPECT_TRUE(speech.said.isEmpty()) << p.name << ": spoken while speaking is off";
    }
    b.press("N38");
    for (const auto& p : prompts) {
        speech.said.clear();
        const QString asked = p.prompt();
        EXPECT_TRUE(speech.said.contains(asked))
            << p.name << ": " << speech.said.join('|').toStdString();
    }
}

// What a screen reader is handed: each time the invisible notice is put up, its words.
struct NoticeWatch : QObject {
    explicit NoticeWatch(QWidget* watched) : notice(watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Shown within its window (the window itself is not on screen here).
        if (event->type() == QEvent::ShowToParent) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notice);
            shown << (a && a->role() == QAccessible::Notification ? a->text(QAccessible::Name)
                                                                  : QStringLiteral("?"));
        }
        return false;
    }
    QWidget* notice;
    QStringList shown;
};

TEST(SpokenFeedback, WithoutItsOwnSpeechAScreenReaderIsToldInsteadNeverBoth) {
    Bedside b;
    auto* notice = b.f.form().findChild<QWidget*>(QStringLiteral("Notice"));
    ASSERT_NE(notice, nullptr);
    NoticeWatch watch(notice);
    RecordingSpeech& speech = *b.f.speech;
    b.press("N35");
    b.press("N37");
    b.press("N37");
    b.press("N8");
    b.press("N36");
    const QStringList told{"Скорость 1,1", "Таймер сна: 15 мин", "Таймер сна: 30 мин",
                           "Закладка поставлена", "Скорость 1,0"};
    EXPECT_EQ(watch.shown, told);
    EXPECT_TRUE(speech.said.isEmpty());
    EXPECT_FALSE(notice->focusPolicy() & Qt::TabFocus); // never in the way of the keys

    b.press("N38");
    speech.said.clear();
    watch.shown.clear();
    b.press("N35");
    b.press("N37");
    EXPECT_EQ(speech.said, (QStringList{"Скорость 1,1", "Таймер сна: 45 мин"}));
    EXPECT_TRUE(watch.shown.isEmpty());

    // The service away: the screen reader still hears it.
    b.f.speech->available = false;
    b.press("N38");
    b.press("N38");
    speech.said.clear();
    b.press("N36");
    EXPECT_TRUE(speech.said.isEmpty());
    EXPECT_EQ(watch.shown.value(watch.shown.size() - 1), "Скорость 1,0");
}

TEST(SpokenFeedback, AScreenReaderHearsTheListenersCommandsNotTheBookGoingOn) {
    Bedside b;
    NoticeWatch watch(b.f.form().findChild<QWidget*>(QStringLiteral("Notice")));
    // Ctrl+P, in the words of the button it pressed; told whether or not the program speaks.
    b.press("N2");
    b.press("N2");
    b.press("N38");
    b.press("N2");
    EXPECT_EQ(watch.shown, (QStringList{"Пауза", "Читать", "Пауза"}));
    EXPECT_FALSE(b.f.speech->said.contains(QStringLiteral("Пауза"))); // not the program's words
    b.press("N38");
    b.press("N2");

    // Off: a fragment asked for is told, the book going on to the next by itself is not.
    watch.shown.clear();
    b.press("N4");
    EXPECT_EQ(watch.shown, QStringList{"A - two"});
    b.press("N5");
    EXPECT_EQ(watch.shown.last(), "A - one");
    watch.shown.clear();
    b.f.playback().SeekTo(b.f.backend().Length() - 500);
    b.f.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return b.f.playback().CurrentFragment() == 1; }, 2000));
    EXPECT_TRUE(watch.shown.isEmpty()) << watch.shown.join(" / ").toStdString();

    // The program's own speech still says every title, as before.
    b.press("N38");
    b.press("N5");
    b.f.speech->said.clear();
    b.f.playback().SeekTo(b.f.backend().Length() - 500);
    b.f.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return b.f.playback().CurrentFragment() == 1; }, 2000));
    EXPECT_EQ(b.f.speech->said, QStringList{"A - two"});
}

TEST(SpokenFeedback, TheOptionSaysWhenTheServiceIsNotThere) {
    Bedside b;
    b.f.speech->available = false;
    b.press("N38");
    EXPECT_EQ(b.f.speech->probes, 1);
    EXPECT_EQ(b.f.form().command("N38")->text(),
              "Озвучивать названия (speech-dispatcher недоступен)");
    // Everything else goes on as before.
    b.press("N4");
    EXPECT_EQ(b.f.playback().CurrentFragment(), 1);
    EXPECT_EQ(b.f.backend().State(), PlayerState::Playing);
    b.press("N38");
    EXPECT_EQ(b.f.form().command("N38")->text(), "Озвучивать названия");
}

TEST(EvenVoice, TheToggleIsKeptForTheBookAndGreyedWhereThePlayerCannot) {
    QTemporaryDir home;
    {
        Bedside b({}, home.path());
        const QAction* item = b.f.form().command("N40");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F12));
        EXPECT_EQ(item->text(), QStringLiteral("Ровный голос"));
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->isChecked()); // off by default
        EXPECT_FALSE(b.f.scripted->evenVoice);
        b.press("N38");
        b.f.speech->said.clear();
        b.press("N40");
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(b.f.scripted->evenVoice);
        EXPECT_EQ(b.f.speech->said, QStringList{"Ровный голос включён"});
        EXPECT_EQ(readFile(b.listeningFile()), "speed=1.0\nspeech=1\nevenvoice=1\n");
    }
    {
        Bedside again({}, home.path());
        EXPECT_TRUE(again.f.scripted->evenVoice);
        EXPECT_TRUE(again.f.form().command("N40")->isChecked());
    }
}

TEST(EvenVoice, NotOfferedWithAnExternalPlayer) {
    TempBook book;
    book.startIni({"outside", "Снаружи", "start.htm", "mp3"});
    book.pages();
    book.mp3("mp3/a.mp3");
    ScriptedBackend* outside = nullptr;
    FormFixture f({}, [&](const QString&) {
        auto other = std::make_unique<ScriptedBackend>(ScriptedBackend::Clock{}, true);
        outside = other.get();
        return std::unique_ptr<PlaybackBackend>(std::move(other));
    });
    f.session().FormCreate();
    f.commands().N40Click();
    ASSERT_TRUE(f.scripted->evenVoice);
    f.dialogs.onExec = [](QDialog& dialog) {
        auto& tools = static_cast<TTools&>(dialog);
        tools.SetItemIndex(0); // the external player
        tools.SetPathText("/bin/true");
        tools.accept();
        return tools.result();
    };
    f.ui().ToolButton15->click();
    ASSERT_EQ(f.playback().PlayerMode(), 1);
    const QAction* item = f.form().command("N40");
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(outside->evenVoice);
    EXPECT_FALSE(f.scripted->evenVoice); // the built-in player, not playing, is left plain
    f.commands().N40Click();             // the key as well: nothing changes
    EXPECT_TRUE(f.program->listening().Settings().evenVoice);
    EXPECT_FALSE(outside->evenVoice);
}
