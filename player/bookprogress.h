#pragma once

#include "player/booklengths.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ortavina {

class Playback;

// Where the listener is in the whole book. Numbers count from 1.
struct BookPlace {
    int chapter = 0;
    int chapters = 0;
    int fragment = 0;
    int fragments = 0;
    qint64 heardMs = -1; // -1: the fragments' lengths are not known yet
    qint64 totalMs = -1;
    bool operator==(const BookPlace&) const = default;
};

// The chapter (from 1) of each catalogue entry.
std::vector<int> chapterNumbers(const QStringList& files);

// The place of `position` ms into fragment `current`; lengths in catalogue order, empty while
// they are not known (a fragment that could not be measured counts nothing).
BookPlace bookPlace(const std::vector<int>& chapters, const std::vector<qint64>& lengths,
                    int current, qint64 position);

// "2 часа 5 минут", "5 минут 3 секунды", "40 секунд": whole hours and minutes from an hour on.
QString durationWords(qint64 ms);
// "1:05:09", "5:03".
QString durationDigits(qint64 ms);
// The time still to be heard at a speed (tenths), in the listener's own time.
qint64 leftAtSpeed(const BookPlace& place, int speedTenths);

// As it is spoken or read out: "«Книга». Глава 2 из 5, фрагмент 14 из 120. Прослушано 1 час 5
// минут из 10 часов, 10 %. Осталось 9 часов, при скорости 1,5 — 6 часов."
QString placeSpoken(const QString& caption, const BookPlace& place, int speedTenths);
// The position bar's hint: the same in three short lines with the times in digits.
QString placeHint(const BookPlace& place, int speedTenths);

// What the listener's place needs to know of the program.
struct ProgressHost {
    std::function<QString()> caption;  // the book's caption
    std::function<qint64()> position;  // in the current fragment, ms
    std::function<QString()> keptFile; // where the lengths are kept; empty: nowhere
};

// The listener's place in the whole book, with the fragments' lengths worked out in the
// background once asked for. Widget-free.
class BookProgress : public QObject {
    Q_OBJECT
public:
    BookProgress(Playback& playback, ProgressHost host, LengthMeasure measure,
                 QObject* parent = nullptr);

    // Starts working out the lengths, once.
    void Measure();
    bool Known() const { return lengths_.Known(); }
    BookPlace Place();
    QString Spoken();
    QString Hint();

signals:
    // The lengths became known.
    void changed();

private:
    Playback& playback_;
    ProgressHost host_;
    BookLengths lengths_;
    std::vector<int> chapters_; // for the catalogue they were counted in
    QStringList chaptersOf_;
};

} // namespace ortavina
