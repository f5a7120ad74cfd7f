/*
 * Works out how far the listener is in the whole book and words it in Russian, once as sentences
 * to be spoken and once as a short hint. Place() gathers the catalogue, the current fragment, the
 * position and the measured lengths into a BookPlace, which the text functions then format. Until
 * Measure() has been called and its background work is done, a place still has chapter and
 * fragment numbers, but its times stay at -1 and the texts say the length is being counted.
 */
#include "player/bookprogress.h"

#include "player/chapters.h"
#include "player/listening.h"
#include "player/playback.h"

#include <algorithm>

namespace ortavina {
namespace {

// The Russian plural: 1 минута, 2 минуты, 5 минут, 21 минута, 11 минут.
QString counted(qint64 n, const char* one, const char* few, const char* many) {
    // 11 to 14 are tested before the last digit, since they take the third form: 111 gives "минут"
    // although it ends in 1, while 121 gives "минута".
    const qint64 tens = n % 100;
    const qint64 units = n % 10;
    const char* word = (tens >= 11 && tens <= 14)   ? many
                       : units == 1                 ? one
                       : (units >= 2 && units <= 4) ? few
                                                    : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace

std::vector<int> chapterNumbers(const QStringList& files) {
    std::vector<int> numbers(std::size_t(files.size()), 1);
    int chapter = 1;
    // A negative answer from nextChapterStart marks the last chapter: it is filled to the end of
    // the list, and the negative start then ends the loop. With five files and chapters starting
    // at 0 and 3 the result is 1, 1, 1, 2, 2.
    for (int start = 0; start >= 0 && start < files.size();) {
        const int next = nextChapterStart(files, start);
        const int end = next < 0 ? int(files.size()) : next;
        std::fill(numbers.begin() + start, numbers.begin() + end, chapter);
        ++chapter;
        start = next;
    }
    return numbers;
}

BookPlace bookPlace(const std::vector<int>& chapters, const std::vector<qint64>& lengths,
                    int current, qint64 position) {
    BookPlace place;
    place.fragments = int(chapters.size());
    if (chapters.empty())
        return place;
    // Clamping comes after the empty check, because std::clamp needs an upper bound no lower than
    // 0.
    current = std::clamp(current, 0, place.fragments - 1);
    place.fragment = current + 1;
    place.chapter = chapters[std::size_t(current)];
    // Chapter numbers never fall along the catalogue, so the last one is also their count.
    place.chapters = chapters.back();
    // Lengths that don't match the catalogue leave both times at -1, which the texts take as not
    // known yet.
    if (lengths.size() != chapters.size())
        return place;
    place.heardMs = 0;
    place.totalMs = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // An unmeasured fragment (-1) adds nothing. For lengths 60000, -1, 30000 and position
        // 40000 in the last one, heard and total both come to 90000, as the position is held to
        // the fragment's length.
        const qint64 length = std::max<qint64>(lengths[i], 0);
        place.totalMs += length;
        if (int(i) < current)
            place.heardMs += length;
        else if (int(i) == current)
            place.heardMs += std::clamp<qint64>(position, 0, length);
    }
    return place;
}

QString durationWords(qint64 ms) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = seconds / 3600;
    // Evaluated left to right: 3725 seconds are 62 minutes, leaving 2 beside the hour; the last 5
    // seconds are dropped from the words.
    const qint64 minutes = seconds / 60 % 60;
    if (hours > 0)
        return minutes > 0 ? counted(hours, "час", "часа", "часов") + ' ' +
                                 counted(minutes, "минута", "минуты", "минут")
                           : counted(hours, "час", "часа", "часов");
    if (minutes > 0)
        return seconds % 60 > 0 ? counted(minutes, "минута", "минуты", "минут") + ' ' +
                                      counted(seconds % 60, "секунда", "секунды", "секунд")
                                : counted(minutes, "минута", "минуты", "минут");
    return counted(seconds, "секунда", "секунды", "секунд");
}

QString durationDigits(qint64 ms) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 leftAtSpeed(const BookPlace& place, int speedTenths) {
    const qint64 left = std::max<qint64>(place.totalMs - place.heardMs, 0);
    // Multiplying first keeps the precision: 9 hours left at one and a half times kNormalSpeed
    // give 6 hours. The lower bound of 1 prevents a division by zero.
    return left * kNormalSpeed / std::max(speedTenths, 1);
}

namespace {

int percent(const BookPlace& place) {
    // Rounds down, so 100 appears only when nothing is left; a book whose total is zero or unknown
    // gives 0.
    return place.totalMs > 0 ? int(place.heardMs * 100 / place.totalMs) : 0;
}

QString whereText(const BookPlace& place) {
    return QStringLiteral("Глава %1 из %2, фрагмент %3 из %4")
        .arg(place.chapter)
        .arg(place.chapters)
        .arg(place.fragment)
        .arg(place.fragments);
}

} // namespace

QString placeSpoken(const QString& caption, const BookPlace& place, int speedTenths) {
    QString text;
    // The caption is filled in on its own and the rest appended, so a "%1" inside a caption is not
    // taken for a placeholder.
    if (!caption.isEmpty())
        text = QStringLiteral("«%1». ").arg(caption);
    text += whereText(place) + QStringLiteral(". ");
    if (place.totalMs < 0)
        return text + QStringLiteral("Длина книги ещё считается.");
    text += QStringLiteral("Прослушано %1 из %2, %3 %. Осталось %4")
                .arg(durationWords(place.heardMs), durationWords(place.totalMs))
                .arg(percent(place))
                .arg(durationWords(place.totalMs - place.heardMs));
    if (speedTenths != kNormalSpeed)
        text += QStringLiteral(", при скорости %1 — %2")
                    .arg(tenthsText(speedTenths), durationWords(leftAtSpeed(place, speedTenths)));
    return text + QLatin1Char('.');
}

QString placeHint(const BookPlace& place, int speedTenths) {
    QString text = whereText(place);
    if (place.totalMs < 0)
        return text + QStringLiteral("\nДлина книги ещё считается");
    text += QStringLiteral("\nПрослушано %1 из %2 (%3 %)\nОсталось %4")
                .arg(durationDigits(place.heardMs), durationDigits(place.totalMs))
                .arg(percent(place))
                .arg(durationDigits(place.totalMs - place.heardMs));
    if (speedTenths != kNormalSpeed)
        text += QStringLiteral(", при %1× — %2")
                    .arg(tenthsText(speedTenths), durationDigits(leftAtSpeed(place, speedTenths)));
    return text;
}

BookProgress::BookProgress(Playback& playback, ProgressHost host, LengthMeasure measure,
                           QObject* parent)
    : QObject(parent), playback_(playback), host_(std::move(host)), lengths_(std::move(measure)) {
    connect(&lengths_, &BookLengths::measured, this, &BookProgress::changed);
}

void BookProgress::Measure() {
    // An empty catalogue does not use up the single start, so a later call can still begin the
    // work.
    if (!lengths_.Started() && playback_.FragmentCount() > 0)
        lengths_.Start(playback_.FragmentFiles(), host_.keptFile ? host_.keptFile() : QString());
}

BookPlace BookProgress::Place() {
    const QStringList& files = playback_.FragmentFiles();
    // Chapters are counted again only when the file list differs from the one they were counted
    // for.
    if (chaptersOf_ != files) {
        chapters_ = chapterNumbers(files);
        chaptersOf_ = files;
    }
    // Stands in for lengths still being measured: its size differs from that of any non-empty
    // catalogue, so bookPlace leaves the times unknown.
    const std::vector<qint64> none;
    return bookPlace(chapters_, lengths_.Known() ? lengths_.Lengths() : none,
                     playback_.CurrentFragment(), host_.position ? host_.position() : 0);
}

QString BookProgress::Spoken() {
    return placeSpoken(host_.caption ? host_.caption() : QString(), Place(), playback_.Speed());
}

QString BookProgress::Hint() {
    return placeHint(Place(), playback_.Speed());
}

} // namespace ortavina
