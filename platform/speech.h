#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace ortavina {

// The desktop's speech service, the one screen readers speak through, in the user's own voice
// and rate. Nothing here waits on it.
class Speech : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Says text, cutting short what this program was still saying.
    virtual void Say(const QString& text) = 0;
    // Finds out whether the service answers; availabilityChanged tells.
    virtual void Probe() = 0;

signals:
    void availabilityChanged(bool available);
};

// speech-dispatcher through its client library, on a thread of its own: connecting may start
// the service, and every request waits for its answer. The connection is made on first use and
// made again after the service went away.
class SpeechDispatcher final : public Speech {
    Q_OBJECT
public:
    explicit SpeechDispatcher(QObject* parent = nullptr);
    ~SpeechDispatcher() override;

    void Say(const QString& text) override;
    void Probe() override;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace ortavina
