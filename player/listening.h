#pragma once

#include <QByteArray>
#include <QString>

namespace ortavina {

// Playback speed in whole tenths: 10 is the book's own pace.
constexpr int kNormalSpeed = 10;
constexpr int kMinSpeed = 5;
constexpr int kMaxSpeed = 30;
int clampSpeed(int tenths);

// What a listener chose for one book beyond its settings file: kept in a file of its own, so
// that the settings file keeps the format older versions read.
struct ListeningSettings {
    int speed = kNormalSpeed;
    bool speech = false;    // titles and bookmark results spoken
    bool evenVoice = false; // the narrator's loudness evened out

    bool operator==(const ListeningSettings&) const = default;
};

// "speed=1.5", "speech=1" and "evenvoice=1" lines; anything unknown or malformed keeps the default.
ListeningSettings parseListening(const QByteArray& bytes);
QByteArray formatListening(const ListeningSettings& settings);

// "1,5": a speed as Russian writes a decimal.
QString tenthsText(int tenths);
// "1,5×".
QString speedText(int tenths);
// "Скорость 1,5", as it is spoken.
QString speedAnnouncement(int tenths);

// The sleep timer's choices, in the order one key steps through them.
enum class SleepChoice { Off, Minutes15, Minutes30, Minutes45, Minutes60, FragmentEnd };
SleepChoice nextSleepChoice(SleepChoice choice);
// The minutes of a timed choice; 0 for the others.
int sleepMinutes(SleepChoice choice);
// "Таймер сна: 30 мин", "Таймер сна: до конца фрагмента", "Таймер сна выключен".
QString sleepText(SleepChoice choice);

// The main window's indicator beside the position bar: "1,5×", "☾30", "1,5× ☾30", "☾ф"; empty
// when the speed is the book's own and no timer is set.
QString listeningIndicator(int speedTenths, SleepChoice sleep);
// The indicator in words, as a screen reader reads it: "Скорость 1,5. Таймер сна: 30 мин".
QString listeningDescription(int speedTenths, SleepChoice sleep);

} // namespace ortavina
