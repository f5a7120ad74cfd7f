#pragma once

#include "reader/alignment.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ortavina::reader {

// The recording as 16 kHz mono; only a local file is opened. Empty on a decode error or when it
// is longer than maxSeconds (or cancelled).
inline constexpr qint64 kMaxAlignSeconds = 30 * 60;
std::vector<float> decodeAudio(const QString& path, const std::atomic<bool>* cancel = nullptr,
                               qint64 maxSeconds = kMaxAlignSeconds);

// The speech synthesiser's voice for a text's language ("ru", "en"); empty when it has none.
QString voiceFor(QStringView text);

struct AlignOutcome {
    enum Kind { Aligned, NoVoice, NotThisText, NoRecording, Cancelled };
    Kind kind = NoRecording;
    std::vector<TimedSentence> sentences; // Aligned: every sentence of the text, in order
    double fit = 0; // fitRatio of the recording and the synthetic voice, when both were had
};
// Beyond this the recording does not say this text: its order of sounds fits the text's no
// better than chance.
inline constexpr double kMaxFitRatio = 0.9;

// Forced alignment: the text synthesised sentence by sentence, both voices' features warped
// onto each other, and each sentence's start and end in the synthetic voice carried over to the
// recording. Blocking; for a worker thread.
AlignOutcome alignText(const QString& text, const QString& audioPath,
                       const std::atomic<bool>* cancel = nullptr);

// The recording beside a text: the same name with one of the usual audio extensions.
QString recordingBeside(const QString& textStem);

// Where the alignment of the text at textPath is kept, under the cache folder.
QString alignmentCachePath(const QString& cacheFolder, const QString& textPath);
AlignmentKey alignmentKey(const QString& textPath, const QString& audioPath);

// Aligns a fragment's text with its recording in the background, once per text and recording:
// the result is kept under the cache folder and read back while both are unchanged.
class VoiceTimeline : public QObject {
    Q_OBJECT
public:
    enum State { Pending, Aligned, Proportion };
    VoiceTimeline(const QString& text, const QString& textPath, const QString& cacheFolder,
                  QObject* parent = nullptr);
    ~VoiceTimeline() override;

    State state() const { return state_; }
    // Why the proportion of time is used, for the window to say.
    const QString& note() const { return note_; }
    const std::vector<TimedSentence>& sentences() const { return sentences_; }
    // Read back from what an earlier opening kept.
    bool fromCache() const { return fromCache_; }

signals:
    void finished();

private:
    void take(const AlignOutcome& outcome, bool fromCache);

    State state_ = Pending;
    bool fromCache_ = false;
    QString note_;
    std::vector<TimedSentence> sentences_;
    QString cachePath_;
    AlignmentKey key_;
    // Shared with the worker, which may outlive the timeline: a closed window never waits for it.
    struct Channel {
        std::atomic<bool> cancel{false};
        std::mutex mutex;
        VoiceTimeline* owner = nullptr; // under mutex; null once the timeline is gone
    };
    std::shared_ptr<Channel> channel_;
    std::thread worker_;
};

} // namespace ortavina::reader
