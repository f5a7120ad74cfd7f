/*
 * Works out how long each fragment plays on a background thread, reusing what an earlier run kept.
 * Start reads the kept bytes, measureLengths matches them against the files' present size and time
 * and measures the rest, and formatLengths turns the result back into text, written only if it
 * differs. The worker shares just the stop flag with the object; the finished list is handed over
 * through the object's event loop, so lengths_ and known_ are touched on that thread alone and
 * need no lock.
 */
#include "player/booklengths.h"

#include "platform/bookfile.h"
#include "platform/nativepath.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavina {
namespace {

// Far more than a book of ten thousand fragments needs.
constexpr qint64 kKeptFileCap = 64 * 1024 * 1024;

// Nothing for a path that is missing or not a regular file. The time is cut to whole milliseconds:
// 12 s and 345678901 ns give 12345.
std::optional<std::pair<qint64, qint64>> sizeAndTime(const QString& path) {
    struct stat st {};
    if (::stat(absoluteNative(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair<qint64, qint64>{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000 +
                                                             st.st_mtim.tv_nsec / 1000000};
}

} // namespace

QByteArray formatLengths(const QStringList& files, const std::vector<FragmentLength>& lengths) {
    QByteArray bytes;
    for (qsizetype i = 0; i < files.size() && std::size_t(i) < lengths.size(); ++i) {
        const FragmentLength& l = lengths[std::size_t(i)];
        // A size of -1 marks a file that was not reached or not found, so it gets no line.
        if (l.size < 0)
            continue;
        // Encoding turns a space into %20 and a line break into %0A, so a path can break neither
        // the four fields nor the lines.
        bytes += QByteArray::number(l.size) + ' ' + QByteArray::number(l.modified) + ' ' +
                 QByteArray::number(l.ms) + ' ' + files.at(i).toUtf8().toPercentEncoding("/") +
                 '\n';
    }
    return bytes;
}

std::vector<std::pair<QString, FragmentLength>> parseLengths(const QByteArray& bytes) {
    std::vector<std::pair<QString, FragmentLength>> kept;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4)
            continue;
        FragmentLength l;
        bool ok[3] = {};
        l.size = fields[0].toLongLong(&ok[0]);
        l.modified = fields[1].toLongLong(&ok[1]);
        l.ms = fields[2].toLongLong(&ok[2]);
        // An ms of -1 is valid here: it records a file that could not be measured.
        if (!ok[0] || !ok[1] || !ok[2] || l.size < 0 || l.ms < -1 || fields[3].isEmpty())
            continue;
        kept.emplace_back(QString::fromUtf8(QByteArray::fromPercentEncoding(fields[3])), l);
    }
    return kept;
}

std::vector<FragmentLength> measureLengths(const QStringList& files, const QByteArray& kept,
                                           const LengthMeasure& measure,
                                           const std::atomic<bool>& stop) {
    QHash<QString, FragmentLength> known;
    for (auto& [path, length] : parseLengths(kept))
        known.insert(path, length);
    std::vector<FragmentLength> lengths(std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size() && !stop; ++i) {
        // Taken before measuring, so a file changed meanwhile no longer matches its stamp at the
        // next start and is measured again.
        const auto stamp = sizeAndTime(files.at(i));
        if (!stamp)
            continue;
        FragmentLength& l = lengths[std::size_t(i)];
        l.size = stamp->first;
        l.modified = stamp->second;
        const auto found = known.constFind(files.at(i));
        if (found != known.cend() && found->size == l.size && found->modified == l.modified) {
            l.ms = found->ms;
            continue;
        }
        // The failure is kept with the stamp too, so the file is not tried again until its size or
        // time changes.
        l.ms = measure(files.at(i)).value_or(-1);
    }
    return lengths;
}

BookLengths::BookLengths(LengthMeasure measure, QObject* parent)
    : QObject(parent), measure_(std::move(measure)) {}

BookLengths::~BookLengths() {
    *stop_ = true;
    // The worker uses this object when posting its result, so it must end first; destroying a
    // joinable std::thread would also terminate the program.
    if (worker_.joinable())
        worker_.join();
}

void BookLengths::Start(const QStringList& files, const QString& keptFile) {
    if (started_)
        return;
    started_ = true;
    // Only copies go to the thread; what it finds comes back as a queued call, which is dropped
    // when this object is gone by then.
    worker_ = std::thread([this, files, keptFile, measure = measure_, stop = stop_] {
        // Behind the sound and the windows: this is never urgent.
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        QByteArray kept;
        if (!keptFile.isEmpty()) {
            removeStaleTemporaries(keptFile);
            kept = readBookFile(keptFile, kKeptFileCap).value_or(QByteArray());
        }
        const std::vector<FragmentLength> lengths = measureLengths(files, kept, measure, *stop);
        // A stopped pass may be incomplete, and writing it would drop kept lengths.
        if (*stop)
            return;
        const QByteArray now = formatLengths(files, lengths);
        // A home the user made read-only keeps nothing: the next start measures again.
        if (!keptFile.isEmpty() && now != kept && QDir().mkpath(QFileInfo(keptFile).path()))
            writeFileAtomically(keptFile, now);
        std::vector<qint64> ms;
        ms.reserve(lengths.size());
        for (const FragmentLength& l : lengths)
            ms.push_back(l.ms);
        QMetaObject::invokeMethod(
            this,
            [this, ms = std::move(ms)]() mutable {
                // Both are set before the signal, so its receivers already find the lengths known.
                lengths_ = std::move(ms);
                known_ = true;
                emit measured();
            },
            Qt::QueuedConnection);
    });
}

} // namespace ortavina
