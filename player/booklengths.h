#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ortavina {

// What is known of one fragment's file: its size and modification time (ms since the epoch) as
// it was measured, and its length in ms (-1: it could not be measured).
struct FragmentLength {
    qint64 size = -1;
    qint64 modified = -1;
    qint64 ms = -1;
    bool operator==(const FragmentLength&) const = default;
};

// The file of lengths kept beside the settings file: a line per fragment, "size modified ms
// path" with the path percent-encoded; lines it cannot read are left out.
QByteArray formatLengths(const QStringList& files, const std::vector<FragmentLength>& lengths);
std::vector<std::pair<QString, FragmentLength>> parseLengths(const QByteArray& bytes);

// Measures one fragment's length, in ms.
using LengthMeasure = std::function<std::optional<qint64>(const QString& path)>;

// The lengths of files: taken from what was kept for a file of the same path, size and time,
// measured again for any other. Stops early (returning what it has) once `stop` is set.
std::vector<FragmentLength> measureLengths(const QStringList& files, const QByteArray& kept,
                                           const LengthMeasure& measure,
                                           const std::atomic<bool>& stop);

// The whole book's fragment lengths, worked out on a thread of their own and kept in a file, so
// that the next start reads them. The results reach this object on its own thread.
class BookLengths : public QObject {
    Q_OBJECT
public:
    explicit BookLengths(LengthMeasure measure, QObject* parent = nullptr);
    ~BookLengths() override; // stops the work and waits for it

    // Starts the work once; an empty keptFile keeps nothing.
    void Start(const QStringList& files, const QString& keptFile);
    bool Started() const { return started_; }
    // Whether the lengths are known (the work is done).
    bool Known() const { return known_; }
    // The lengths in ms, in catalogue order (-1 where a file could not be measured).
    const std::vector<qint64>& Lengths() const { return lengths_; }

signals:
    void measured();

private:
    LengthMeasure measure_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread worker_;
    bool started_ = false;
    bool known_ = false;
    std::vector<qint64> lengths_;
};

} // namespace ortavina
