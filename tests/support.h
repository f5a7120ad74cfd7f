#pragma once

#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "player/backend.h"
#include "player/main.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ortavina::test {

QString sourceDir();
QString sampleBook();
QString toneMp3();

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray cp1251(const QString& text);

// Processes events until pred holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);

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
};

class CountingBeeper : public Beeper {
public:
    int beeps = 0;
    void MessageBeep() override { ++beeps; }
};

// A back-end whose answers a test sets and whose commands it records.
class ScriptedBackend : public PlaybackBackend {
public:
    std::vector<QString> calls;
    std::vector<int> seeks;
    PlayerState state = PlayerState::Stopped;
    int position = 0;
    int length = 1000;
    QString loaded;
    void Load(const QString& path) override {
        calls.push_back(QStringLiteral("Load"));
        loaded = path;
        state = PlayerState::Stopped;
        position = 0;
    }
    void Play() override {
        calls.push_back(QStringLiteral("Play"));
        state = PlayerState::Playing;
    }
    void Pause() override {
        calls.push_back(QStringLiteral("Pause"));
        if (state == PlayerState::Playing)
            state = PlayerState::Paused;
        else if (state == PlayerState::Paused)
            state = PlayerState::Playing;
    }
    void Stop() override {
        calls.push_back(QStringLiteral("Stop"));
        state = PlayerState::Stopped;
    }
    PlayerState State() override { return state; }
    int Position() override { return position; }
    int Length() override { return length; }
    void Seek(int ms) override {
        calls.push_back(QStringLiteral("Seek"));
        seeks.push_back(ms);
        position = ms;
        state = PlayerState::Stopped;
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

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// A main window over a scripted platform, its home folder in its own temporary directory.
struct FormFixture {
    explicit FormFixture(std::function<std::unique_ptr<PlaybackBackend>()> makePlayer = {});
    ScriptedDialogs dialogs;
    MemoryRegistry registry;
    CountingBeeper beeper;
    QTemporaryDir home;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<TForm1> form;
    ScriptedBackend* scripted = nullptr; // set when the scripted back-end is in use
    QString settingsFile() const;
};

std::unique_ptr<PlaybackBackend> makeMpv();

QByteArray id3v1(const QString& title, const QString& artist);

} // namespace ortavina::test
