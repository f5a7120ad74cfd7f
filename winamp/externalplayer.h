// The external player: a desktop media player driven over its MPRIS interface on the session bus,
// used as the second playback back-end.
#pragma once

#include "platform/backend.h"
#include "platform/positionclock.h"
#include "platform/programs.h"
#include "platform/sessionbus.h"
#include "winamp/mprispeer.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace ortavina {

// The arguments a chosen player is started with: what keeps it running, waiting for files.
QStringList launchArguments(const QString& programPath);

class TWinamp final : public PlaybackBackend {
public:
    struct Timing {
        int attempts = 101;  // looks for the player's bus name this often after launching it,
        int pauseMs = 100;   // this far apart
        int callMs = 300;    // no bus call waits longer
        int settleMs = 2000; // for the player to take a file
        // While it plays steadily, the position carried on by the clock is checked against the
        // player's this often; a paused or stopped player is read only when it announces a change.
        int refreshMs = 2000;
    };

    // Launches the player at winampPath and connects to the player that process puts on the
    // bus; a player it did not start is never driven. WinampState() tells the outcome.
    TWinamp(const QString& winampPath, SessionBus& bus, Programs& programs, Timing timing);
    TWinamp(const QString& winampPath, SessionBus& bus, Programs& programs)
        : TWinamp(winampPath, bus, programs, Timing{}) {}
    ~TWinamp() override;
    TWinamp(const TWinamp&) = delete;
    TWinamp& operator=(const TWinamp&) = delete;

    // 0 = connected, -1 = not connected.
    int WinampState() const { return winampState_; }
    // The bus name found, empty when not connected.
    const QString& BusName() const { return busName_; }

    // 1 = playing, 3 = paused, anything else = stopped.
    int Status();
    // 0..65535, scaled to the player's 0..255 and on to its 0..1.
    void SetVolume(int volume) override;
    // Through the player's MPRIS Rate, where it offers the speed.
    bool SetSpeed(double speed) override;

    void Load(const QString& path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    PlayerState State() override;
    int Position() override;
    int Length() override;
    void Seek(int ms) override;
    bool External() const override { return true; }
    bool Gone() const override;
    // Told when the player announces a change, leaves the bus, is due to reach the fragment's
    // end, and when a command is through.
    bool SetChangeListener(std::function<void()> listener) override;

private:
    enum class Mode { Stopped, Playing, Paused };
    enum class LoadWay { OpenUri, CommandLine };

    void connectTo(const QString& path);
    std::optional<QString> findPeer(qint64 pid);
    bool usable() const;
    bool answering() const;
    void noticeLoss();
    bool droppedWhileSilent(const PeerReading& r) const;
    void endStale();
    bool stale(const PeerReading& r) const; // an old place told while its sound goes on
    void startStopped(); // puts the fragment on the player and plays it from where it stands
    void serve(int ms);
    void announced();
    void jumped(qint64 us);
    void settled();
    void notify();
    void arm();
    PeerReading ask();
    void refresh(bool force);
    void follow(const PeerReading& r, bool old = false); // old: an old place, told again
    void watchStill(const PeerReading& r);
    bool ours(const PeerReading& r) const;
    std::optional<PeerReading> awaitReading(const std::function<bool(const PeerReading&)>& pred,
                                            int ms);
    bool putFragmentOnPeer();
    bool commandAndAwait(const QString& method, const QString& status);
    bool send(const QString& method, const QVariantList& args = {});
    void seekPeer(int ms);
    int lengthMs() const;
    int currentPosition() const;
    void setBase(int ms);
    void sentTo(int ms);                      // the clock starts where a command sent the player
    std::optional<int> justSentPlace() const; // where it is by now, within a second of that

    Timing timing_;
    SessionBus& bus_;
    Programs& programs_;
    QString program_;
    std::optional<qint64> launched_; // the process started for the player
    int winampState_ = -1;
    QString busName_;
    std::unique_ptr<MprisPeer> peer_;
    PeerOffer offer_;
    LoadWay loadWay_ = LoadWay::OpenUri;

    QString fragment_; // absolute path of the loaded file, empty before the first Load
    QString fragmentCanonical_;
    Mode mode_ = Mode::Stopped;
    int stopPos_ = 0;            // where a stopped fragment stands
    qint64 lengthUs_ = -1;       // as the player last told it for the fragment
    std::optional<int> heldPos_; // a seek target while paused, until the player plays again

    PeerReading reading_;       // the last answer, kept while the player is only late
    PositionClock clock_;       // the playing position between readings
    PositionClock heard_;       // the player's own place when last read, carried on by the clock
    bool heardPlaying_ = false; // ...and it was playing the fragment then
    int sentMs_ = 0;            // where a command last sent the player
    QElapsedTimer sentAt_;      // ...and when
    QElapsedTimer readAt_;
    bool dirty_ = true;
    QElapsedTimer failedAt_;        // the last question left unanswered
    QElapsedTimer lateSince_;       // the first of the questions unanswered since the last answer
    std::optional<int> silentAt_;   // where a playing fragment was when the player fell silent
    std::optional<int> wokenPlace_; // where it was last heard before a silence it woke from
    QElapsedTimer staleSince_;      // since a playing player woke from a silence...
    qint64 staleForMs_ = 0;         // ...for how long it may tell the place it was held at...
    bool staleAnchor_ = false;      // ...its first place after it, not yet taken...
    std::optional<int> shownFloor_; // ...and the place shown through the silence
    QElapsedTimer leftEarly_;       // since the player let the fragment go well before its end
    std::optional<int> leftAt_;     // where the fragment was then
    QElapsedTimer stillSince_;      // since the playing player last moved on
    qint64 stillUs_ = 0;            // where it stood then
    bool busy_ = false;             // a command waits for the player (the windows are served)
    std::function<void()> changed_;
    QTimer due_;        // the next look the mirror needs by itself: the end, a leaving, a retry
    int lookMs_ = 250;  // how long a playing position carried on by the clock is trusted now
    bool lost_ = false; // the player left the bus
};

} // namespace ortavina
