#pragma once

#include "player/listening.h"
#include "player/sleeptimer.h"

#include <QObject>
#include <QString>

#include <optional>

namespace ortavina {

class Playback;
class Speech;

// The listener's comforts beyond the book's design: the speed, the sleep timer and spoken
// feedback, and the per-book file they are kept in. Widget-free: the main window forwards its
// commands here and shows what it is told.
class Listening : public QObject {
    Q_OBJECT
public:
    // speech may be null: nothing can be spoken then.
    Listening(Playback& playback, Speech* speech, SleepTimings timings, QObject* parent = nullptr);

    // The book's own file (beside its settings file): read now, written on every change.
    void Load(const QString& path);
    const ListeningSettings& Settings() const { return settings_; }

    // Tenths, kept within 0.5 to 3.0.
    void SetSpeed(int tenths);
    void Slower();
    void Faster();
    void NormalSpeed();
    void StepSleep();
    void ToggleSpeech();
    void ToggleEvenVoice();
    // Any command of the user's.
    void CommandGiven();

    // Whether the speech service answers, as it reported.
    void SpeechAvailable(bool available);
    enum class Unspoken { ToScreenReader, Dropped };
    // Said when speaking is on, cutting short what was still being said; else handed on to a
    // screen reader (unspoken) unless dropped, so that it is never said twice.
    void Announce(const QString& text, Unspoken otherwise = Unspoken::ToScreenReader);
    // Speaking is on and the speech service is not known to be away.
    bool Speaks() const;

    SleepTimer& Sleep() { return sleep_; }
    // The menu's caption for the speech item; says when the service is not there.
    QString SpeechCaption() const;
    QString Indicator() const;
    QString IndicatorDescription() const;

signals:
    // The indicator or the captions changed.
    void changed();
    // The fade is over: pause, with a bookmark there.
    void asleep(int fragment, int position);
    // Announced while the program itself does not speak.
    void unspoken(const QString& text);

private:
    void store();

    Playback& playback_;
    Speech* speech_;
    SleepTimer sleep_;
    ListeningSettings settings_;
    QString path_;
    std::optional<bool> speechAvailable_;
    bool fadeEndedByCommand_ = false; // the command given last ended a fade
};

} // namespace ortavina
