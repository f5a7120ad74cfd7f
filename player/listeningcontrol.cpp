#include "player/listeningcontrol.h"

#include "bookmarks/settingsfile.h"
#include "platform/bookfile.h"
#include "platform/safefile.h"
#include "platform/speech.h"
#include "player/playback.h"

namespace ortavina {
namespace {

constexpr qint64 kFileCap = 4096;

} // namespace

Listening::Listening(Playback& playback, Speech* speech, SleepTimings timings, QObject* parent)
    : QObject(parent), playback_(playback), speech_(speech), sleep_(playback, timings) {
    connect(&sleep_, &SleepTimer::asleep, this, &Listening::asleep);
    connect(&sleep_, &SleepTimer::choiceChanged, this, &Listening::changed);
}

void Listening::SpeechAvailable(bool available) {
    speechAvailable_ = available;
    emit changed();
}

void Listening::Load(const QString& path) {
    path_ = path;
    // What a write cut short (the program killed mid-save) left beside the file goes first.
    removeStaleTemporaries(path);
    const std::optional<QByteArray> bytes = readBookFile(path, kFileCap);
    settings_ = bytes ? parseListening(*bytes) : ListeningSettings{};
    playback_.SetSpeed(settings_.speed);
    playback_.SetEvenVoice(settings_.evenVoice);
    if (settings_.speech && speech_)
        speech_->Probe();
    emit changed();
}

void Listening::store() {
    // Quietly kept where it can be: a home the user made read-only keeps the choice for this run.
    if (!path_.isEmpty())
        writeFileAtomically(path_, formatListening(settings_));
}

void Listening::SetSpeed(int tenths) {
    settings_.speed = clampSpeed(tenths);
    playback_.SetSpeed(settings_.speed);
    store();
    Announce(speedAnnouncement(playback_.Speed()));
    emit changed();
}

void Listening::Slower() {
    SetSpeed(settings_.speed - 1);
}

void Listening::Faster() {
    SetSpeed(settings_.speed + 1);
}

void Listening::NormalSpeed() {
    SetSpeed(kNormalSpeed);
}

void Listening::StepSleep() {
    // During the fade the sleep key ends the timer, as any other command does; it does not arm
    // a new one.
    if (!fadeEndedByCommand_)
        sleep_.Set(nextSleepChoice(sleep_.Choice()));
    fadeEndedByCommand_ = false;
    Announce(sleepText(sleep_.Choice()));
}

void Listening::CommandGiven() {
    fadeEndedByCommand_ = sleep_.Fading();
    sleep_.CommandGiven();
}

void Listening::ToggleSpeech() {
    settings_.speech = !settings_.speech;
    store();
    if (settings_.speech && speech_)
        speech_->Probe();
    Announce(QStringLiteral("Озвучивание включено"));
    emit changed();
}

void Listening::ToggleEvenVoice() {
    // Not offered by a player that cannot: the menu item is greyed, its key does nothing.
    if (!playback_.CanEvenVoice())
        return;
    settings_.evenVoice = !settings_.evenVoice;
    store();
    playback_.SetEvenVoice(settings_.evenVoice);
    Announce(settings_.evenVoice ? QStringLiteral("Ровный голос включён")
                                 : QStringLiteral("Ровный голос выключен"));
    emit changed();
}

void Listening::Announce(const QString& text, Unspoken otherwise) {
    if (text.isEmpty())
        return;
    if (Speaks())
        speech_->Say(text);
    else if (otherwise == Unspoken::ToScreenReader)
        emit unspoken(text);
}

bool Listening::Speaks() const {
    return settings_.speech && speech_ && speechAvailable_ != false;
}

QString Listening::SpeechCaption() const {
    QString caption = QStringLiteral("Озвучивать названия");
    if (settings_.speech && (!speech_ || speechAvailable_ == false))
        caption += QStringLiteral(" (speech-dispatcher недоступен)");
    return caption;
}

QString Listening::Indicator() const {
    return listeningIndicator(playback_.Speed(), sleep_.Choice());
}

QString Listening::IndicatorDescription() const {
    return listeningDescription(playback_.Speed(), sleep_.Choice());
}

} // namespace ortavina
