/*
 * Stateless helpers that turn the speed, the sleep choice and the per-book settings into file text
 * or words for the listener, and file text back into settings. Speeds travel as whole tenths
 * throughout, so a decimal point or comma appears only when text is made or read.
 */
#include "player/listening.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace ortavina {

int clampSpeed(int tenths) {
    return std::clamp(tenths, kMinSpeed, kMaxSpeed);
}

// Lines are taken in order, so the last valid one wins when a key is repeated. A bad line leaves
// what was set before it.
ListeningSettings parseListening(const QByteArray& bytes) {
    ListeningSettings s;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        // Skips lines without '=' as well as those with nothing before it.
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool ok = false;
        if (key == "speed") {
            const double speed = value.toDouble(&ok);
            // The range test keeps the rounded product small enough for an int. Within it odd
            // values are pulled to the limits: "1.26" becomes 13, "0.1" becomes 5 and "50" becomes
            // 30, while "100" is ignored.
            if (ok && std::isfinite(speed) && speed > 0 && speed < 100)
                s.speed = clampSpeed(static_cast<int>(std::lround(speed * 10)));
        } else if (key == "speech" || key == "evenvoice") {
            const int on = value.toInt(&ok);
            if (ok && (on == 0 || on == 1))
                (key == "speech" ? s.speech : s.evenVoice) = on == 1;
        }
    }
    return s;
}

QByteArray formatListening(const ListeningSettings& s) {
    const int speed = clampSpeed(s.speed);
    return "speed=" + QByteArray::number(speed / 10) + '.' + QByteArray::number(speed % 10) +
           "\nspeech=" + (s.speech ? "1" : "0") + "\nevenvoice=" + (s.evenVoice ? "1" : "0") + '\n';
}

QString tenthsText(int tenths) {
    return QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10);
}

QString speedText(int tenths) {
    return tenthsText(tenths) + QStringLiteral("×");
}

QString speedAnnouncement(int tenths) {
    return QStringLiteral("Скорость ") + tenthsText(tenths);
}

// The choices form a ring: FragmentEnd leaves the switch and comes back to Off. A new choice needs
// its place here and, if timed, its minutes in sleepMinutes.
SleepChoice nextSleepChoice(SleepChoice choice) {
    switch (choice) {
    case SleepChoice::Off:
        return SleepChoice::Minutes15;
    case SleepChoice::Minutes15:
        return SleepChoice::Minutes30;
    case SleepChoice::Minutes30:
        return SleepChoice::Minutes45;
    case SleepChoice::Minutes45:
        return SleepChoice::Minutes60;
    case SleepChoice::Minutes60:
        return SleepChoice::FragmentEnd;
    case SleepChoice::FragmentEnd:
        break;
    }
    return SleepChoice::Off;
}

int sleepMinutes(SleepChoice choice) {
    switch (choice) {
    case SleepChoice::Minutes15:
        return 15;
    case SleepChoice::Minutes30:
        return 30;
    case SleepChoice::Minutes45:
        return 45;
    case SleepChoice::Minutes60:
        return 60;
    default:
        return 0;
    }
}

QString sleepText(SleepChoice choice) {
    if (choice == SleepChoice::Off)
        return QStringLiteral("Таймер сна выключен");
    if (choice == SleepChoice::FragmentEnd)
        return QStringLiteral("Таймер сна: до конца фрагмента");
    return QStringLiteral("Таймер сна: %1 мин").arg(sleepMinutes(choice));
}

QString listeningIndicator(int speedTenths, SleepChoice sleep) {
    QStringList parts;
    if (speedTenths != kNormalSpeed)
        parts << speedText(speedTenths);
    // FragmentEnd is singled out first because sleepMinutes gives 0 for it, which would show as
    // "☾0".
    if (sleep == SleepChoice::FragmentEnd)
        parts << QStringLiteral("☾ф");
    else if (sleep != SleepChoice::Off)
        parts << QStringLiteral("☾%1").arg(sleepMinutes(sleep));
    return parts.join(QLatin1Char(' '));
}

// Leaves out the same parts as listeningIndicator, so the spoken and the shown form agree; a
// change to one belongs in the other.
QString listeningDescription(int speedTenths, SleepChoice sleep) {
    QStringList parts;
    if (speedTenths != kNormalSpeed)
        parts << speedAnnouncement(speedTenths);
    if (sleep != SleepChoice::Off)
        parts << sleepText(sleep);
    return parts.join(QStringLiteral(". "));
}

} // namespace ortavina
