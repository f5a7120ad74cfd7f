#include "platform/speech.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <speech-dispatcher/libspeechd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <utility>

#include <pthread.h>

namespace ortavina {
namespace {

// A service that is not there is asked again no sooner than this.
constexpr qint64 kRetryMs = 5000;

} // namespace

// Lives on its own thread; only the latest text waiting is said, the ones before it are dropped.
class SpeechDispatcher::Worker : public QObject {
public:
    explicit Worker(SpeechDispatcher& owner) : owner_(owner) {}
    ~Worker() override { disconnect(); }

    void post(std::optional<QString> text) {
        {
            const QMutexLocker lock(&mutex_);
            if (text)
                pending_ = std::move(text);
            else
                probe_ = true;
        }
        QMetaObject::invokeMethod(
            this, [this] { run(); }, Qt::QueuedConnection);
    }

    void disconnect() {
        if (connection_)
            spd_close(connection_);
        connection_ = nullptr;
    }

private:
    void run() {
        std::optional<QString> text;
        bool probe = false;
        {
            const QMutexLocker lock(&mutex_);
            text.swap(pending_);
            probe = std::exchange(probe_, false);
        }
        if (!text && !probe)
            return; // a later request took it already
        const bool up = connect(probe);
        if (probe || up != available_) {
            available_ = up;
            // The owner lives on the program's thread: the signal is queued there.
            QMetaObject::invokeMethod(
                &owner_, [owner = &owner_, up] { emit owner->availabilityChanged(up); },
                Qt::QueuedConnection);
        }
        if (!up || !text)
            return;
        spd_cancel(connection_);
        if (spd_say(connection_, SPD_MESSAGE, text->toUtf8().constData()) < 0) {
            disconnect(); // gone meanwhile: the next request connects again
            lastTry_.invalidate();
        }
    }

    bool connect(bool force) {
        if (connection_)
            return true;
        if (!force && lastTry_.isValid() && lastTry_.elapsed() < kRetryMs)
            return false;
        lastTry_.start();
        char* error = nullptr;
        connection_ = spd_open2("ortavina", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        std::free(error);
        return connection_ != nullptr;
    }

    SpeechDispatcher& owner_;
    QMutex mutex_;
    std::optional<QString> pending_;
    bool probe_ = false;
    SPDConnection* connection_ = nullptr;
    QElapsedTimer lastTry_;
    std::optional<bool> available_;
};

SpeechDispatcher::SpeechDispatcher(QObject* parent)
    : Speech(parent), worker_(std::make_unique<Worker>(*this)) {
    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("speech"));
    // The client library writes to the service's socket: once the service is gone, such a write
    // must fail on this thread, whatever the process does with SIGPIPE.
    connect(
        thread, &QThread::started, thread,
        [] {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        },
        Qt::DirectConnection);
    worker_->moveToThread(thread);
    thread->start();
}

SpeechDispatcher::~SpeechDispatcher() {
    QThread* thread = worker_->thread();
    thread->quit();
    thread->wait();
    worker_->disconnect(); // the thread is over: closing here is safe
}

void SpeechDispatcher::Say(const QString& text) {
    worker_->post(text);
}

void SpeechDispatcher::Probe() {
    worker_->post(std::nullopt);
}

} // namespace ortavina
