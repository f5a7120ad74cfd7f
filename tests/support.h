#pragma once

#include "app/composition.h"
#include "platform/backend.h"
#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "platform/mixer.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/speech.h"
#include "player/booksession.h"
#include "player/commands.h"
#include "scriptedbackend.h"
#include "windows/bookmarkswindow.h"
#include "windows/illustrationswindow.h"
#include "windows/infowindow.h"
#include "windows/mainwindow.h"

#include <QByteArray>
#include <QEvent>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QTemporaryDir>
#include <QToolButton>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ortavina::test {

// Whether the address sanitizer is built in: its shadow memory, quarantine and allocator come on
// top of what the program itself takes.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

QString sourceDir();
// A program built into the same folder as the running test.
QString besideThisTest(const QString& name);
QString sampleBook();
QString toneMp3();

// The most memory this process has held so far, in KiB.
long peakKb();

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray cp1251(const QString& text);

// Processes events until pred holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);

// Counts the events of one type an object receives while it lives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type, int* count)
        : watched_(watched), type_(type), count_(count) {
        watched_->installEventFilter(this);
    }
    ~EventCounter() override { watched_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        *count_ += event->type() == type_;
        return false;
    }

private:
    QObject* watched_;
    QEvent::Type type_;
    int* count_;
};

// pactl's exit code (-1 when it did not finish) and its output.
struct Pactl {
    int exitCode = -1;
    QString out;
};
Pactl pactl(const QStringList& args);

// The raw volume of each channel of a sink, as pactl reports it.
std::vector<int> sinkVolumes(const QString& sink = QStringLiteral("@DEFAULT_SINK@"));

// Answers prompts from a script and records every prompt shown.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        MbButtons buttons;
        MbIcon icon;
    };
    std::vector<Shown> messages;
    std::vector<QString> errors;
    std::vector<QString> prompts;
    // Each answer may run an action first (put a file in place, say).
    std::deque<std::pair<MbResult, std::function<void()>>> answers;
    std::deque<QString> inputs;

    void answer(MbResult r, std::function<void()> before = {}) {
        answers.emplace_back(r, std::move(before));
    }
    MbResult messageBox(QWidget*, const QString& text, const QString& caption, MbButtons buttons,
                        MbIcon icon) override;
    QString inputBox(QWidget*, const QString& caption, const QString& prompt,
                     const QString& defaultText) override;
    void showError(QWidget*, const QString& title, const QString& message) override;
    std::function<void()> whileError; // runs while an error is shown

    std::deque<QString> programFiles; // the browse dialog's answers; empty: cancelled
    int browsed = 0;
    QString openProgramFile(QWidget*, const QString& title, const QString& filter,
                            const QString& start) override;

    // Runs the program's own modal dialogs. By default the player settings are answered with
    // the built-in player and OK, as a user who wants no external player would.
    std::function<int(QDialog&)> onExec;
    std::vector<QString> executed; // the dialogs' captions
    int exec(QDialog& dialog) override;

    // The folder dialog's answers, each with the folder it was opened at; empty: cancelled.
    std::deque<QString> folders;
    std::vector<QString> folderStarts;
    QString chooseFolder(QWidget*, const QString& title, const QString& start) override;
    bool ended = false;
    void endPrompts() override { ended = true; }
};

class MemoryRegistry : public Registry {
public:
    bool opens = true;
    std::optional<QString> value;
    int writes = 0;
    bool open() override { return opens; }
    std::optional<QString> readHomePath() override { return value; }
    bool writeHomePath(const QString& path) override {
        value = path;
        ++writes;
        return true;
    }
    std::optional<QString> lastBook;
    std::optional<QString> readLastBook() override { return lastBook; }
    bool writeLastBook(const QString& path) override {
        lastBook = path;
        return true;
    }
};

class CountingBeeper : public Beeper {
public:
    int beeps = 0;
    void MessageBeep() override { ++beeps; }
};

// The speech service as far as the program reaches it: what it was asked to say.
class RecordingSpeech : public Speech {
public:
    QStringList said;
    int probes = 0;
    bool available = true; // what a probe finds
    void Say(const QString& text) override { said << text; }
    void Probe() override {
        ++probes;
        emit availabilityChanged(available);
    }
};

// The desktop as far as the pages' links reach it: what it was asked to open.
class RecordingShell : public Shell {
public:
    QStringList opened;
    bool open(const QString& dosPath) override {
        opened << dosPath;
        return true;
    }
};

// A book folder in a temporary directory, made the current directory while it lives.
class TempBook {
public:
    TempBook();
    ~TempBook();
    QString path(const QString& relative = QString()) const;
    void write(const QString& relative, const QByteArray& bytes) const;
    // start.ini in Windows-1251 with CR LF line ends.
    void startIni(const QStringList& lines) const;
    // A real mp3 (a one-second tone) at relative, with an ID3v1 tag when artist/title are given.
    void mp3(const QString& relative, std::optional<std::pair<QString, QString>> tag = {}) const;
    // The usual pages: start.htm and help.htm.
    void pages() const;
    // Book "three" ("Три"): three one-second fragments in two chapters, titled "A - one" and
    // "A - two" in mp3/a, "B - three" in mp3/b.
    void threeFragments() const;

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// The main window's widgets, found by their design names.
struct MainWidgets {
    explicit MainWidgets(const QWidget& form);
    QLineEdit* Glav;
    QLineEdit* Time;
    QLineEdit* Len;
    QSlider* Track;
    QSlider* Vol;
    QWidget* ToolBar1;
    QToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton5, *ToolButton8, *ToolButton10,
        *ToolButton11, *ToolButton12, *ToolButton15, *ToolButton16;
};

// The program over scripted seams (dialogs, home-folder store, beeper), its home folder in its
// own temporary directory. The media player is the scripted one on a clock the test moves,
// unless the test names another.
struct FormFixture {
    explicit FormFixture(std::function<std::unique_ptr<PlaybackBackend>()> makePlayer = {},
                         ExternalPlayerFactory makeExternal = {},
                         std::function<std::unique_ptr<Mixer>()> makeMixer = {},
                         SleepTimings sleepTimings = {});
    ~FormFixture();
    ScriptedDialogs dialogs;
    MemoryRegistry registry;
    CountingBeeper beeper;
    RecordingShell shell;
    bool trayPresent = false; // whether the desktop shows tray icons
    QTemporaryDir home;
    qint64 now = 0; // the scripted clock, in ms: the back-end's and the activation beeps'
    std::unique_ptr<Program> program;
    ScriptedBackend* scripted = nullptr; // set when the scripted back-end is in use
    RecordingSpeech* speech = nullptr;   // owned by the program

    TForm1& form() { return program->form(); }
    BookSession& session() { return program->session(); }
    Commands& commands() { return program->commands(); }
    TZakl* zakl() { return program->zakl(); }
    THtml* html() { return program->html(); }
    TInfo* info() { return program->info(); }
    Playback& playback() { return program->playback(); }
    PlaybackBackend& backend() { return program->playback().Backend(); }
    MainWidgets ui() { return MainWidgets(program->form()); }
    // Moves the scripted clock on and lets the position timer see it.
    void advance(int ms);
    QString settingsFile();
};

std::unique_ptr<PlaybackBackend> makeMpv();

QByteArray id3v1(const QString& title, const QString& artist);

// A PNG picture of one colour.
QByteArray png(int width, int height);

} // namespace ortavina::test
