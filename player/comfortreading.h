#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace ortavina {

class StartedProgram;

// What the comfortable-reading mode needs from the player.
struct ComfortReadingHost {
    std::function<QString()> fragmentPath; // the current fragment's full path
    std::function<int()> length;           // the back-end's Length, negative while unknown
    std::function<int()> position;         // the back-end's Position
    std::function<QString()> homePath;
    // The player's own MPRIS name, handed to the reader for reading along; empty: none.
    std::function<QString()> playerBusName;
    // The main window's id on the window system, which the reader's window belongs to; 0: none.
    std::function<quint64()> ownerWindow;
    // The outer bounds of the player's shown windows and the frame around its main window, for
    // the reader to open beside them; null bounds: not known.
    std::function<QRect()> playerBounds;
    std::function<QMargins()> playerFrame;
};

// How long the launch waits, at most, for each thing.
struct ComfortReadingTiming {
    int pollMs = 10;
    int lengthWaitMs = 3000; // the back-end does not know the length yet
    int closeWaitMs = 3000;  // a reader that does not go when asked
    int startWaitMs = 20000; // a reader that does not come
};

// The comfortable-reading mode: the toggle of the "Комфортное чтение" button, the companion
// reader started beside the player for the current fragment's text, closed with its close
// message, and the mode ending when the reader goes. The reader is found by its name on the
// session bus. Nothing here blocks: the waits for the length, for the old reader to go and for
// the new one to come are timers and bus signals, in the order of a blocking launch.
class ComfortReading : public QObject {
    Q_OBJECT
public:
    using Timing = ComfortReadingTiming;

    ComfortReading(QString readerProgram, ComfortReadingHost host,
                   const QDBusConnection& bus = QDBusConnection::sessionBus(), Timing timing = {},
                   QObject* parent = nullptr);
    ~ComfortReading() override;

    int ReaderOn = 0;        // 1 while the mode is on
    int ReaderLaunching = 0; // 1 while a reader is being started

    // The toolbar button.
    void ToolButton16Click();
    // Another fragment with its own page was opened: with the mode on, the reader is replaced
    // by one for the new fragment.
    void Relaunch();

    // A reader window exists: its name has an owner on the bus.
    bool ReaderExists() const;
    // The reader's close message, sent once without waiting for an answer.
    void SendClose();

    // The program the player starts: "ortavina-reader" in the player's own folder.
    static QString besideExecutable();

signals:
    // The button shows pressed while the mode is on.
    void readerOnChanged(bool on);
    // A launch has ended: the reader came, or the waits ran out, or nothing was started.
    void launchEnded();

private:
    enum class Phase { Idle, Length, Closing, Starting };
    void toggle(bool byPlayer);
    void setOn(int on);
    void cancelLaunch();
    void endLaunch();
    void poll();
    void beginClosing();
    void startReader();
    // The check the position timer made: the mode ends when no reader is there any more.
    void checkReader();
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

    QString program_;
    ComfortReadingHost host_;
    QDBusConnection bus_;
    Timing timing_;
    QDBusServiceWatcher* watcher_;
    QTimer poll_;
    QElapsedTimer phaseClock_;
    QElapsedTimer closeSent_;
    Phase phase_ = Phase::Idle;
    QString folder_;
    QString fileName_;
    int length_ = 0;
    bool quiet_ = false; // the launch under way is the player's own, not the listener's press
    std::unique_ptr<StartedProgram> started_; // the reader of the launch under way
};

} // namespace ortavina
