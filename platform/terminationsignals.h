#pragma once

#include <QObject>

class QSocketNotifier;

namespace ortavina {

// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the Qt thread, so that being ended from
// outside (kill, a closed terminal, Ctrl+C, a logout) closes the program the way its close box
// does. One instance at a time; the default handling comes back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

// A write to a pipe or socket whose reader is gone fails (EPIPE) instead of ending the program.
// The signal is caught by a handler that does nothing: unlike an ignored signal, that is not
// handed on to the programs this one starts.
void SurviveBrokenPipes();

} // namespace ortavina
