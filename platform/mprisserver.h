#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace ortavina {

class MprisPlayerAdaptor;

// The fragment the desktop's media controls are shown.
struct MediaTrack {
    int index = -1; // the fragment's place in the catalogue (its track number less one); -1: none
    QString title;  // the title line
    QString album;  // the book's caption
    QString file;   // the fragment's file, as held (see nativepath.h)
    qint64 lengthUs = 0;

    bool operator==(const MediaTrack&) const = default;
};

// Which commands would do something now.
struct MediaAbilities {
    bool next = false;
    bool previous = false;
    bool play = false;
    bool pause = false;
    bool seek = false;

    bool operator==(const MediaAbilities&) const = default;
};

// What the program shows the desktop's media controls and what it lets them do. The program
// implements it; the bus side below holds no program logic. Commands are carried out later on
// the user-interface thread, so that a bus call never waits on a prompt, and never while the
// program is busy.
class MediaControls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString playbackStatus() = 0; // "Playing", "Paused" or "Stopped"
    virtual MediaTrack track() = 0;
    virtual qint64 positionUs() = 0;
    virtual MediaAbilities abilities() = 0;
    virtual double volume() = 0; // 0..1
    virtual double rate() = 0;   // the speed playing now; 1 is the recording's own
    virtual double minimumRate() = 0;
    virtual double maximumRate() = 0;
    // Commands wait while this holds: the program serves its windows in the middle of a step
    // (opening a fragment), and a command carried out then would act on half of it.
    virtual bool busy() = 0;
    // While a prompt waits for its answer only what silences the book is taken (Pause, Stop, and
    // PlayPause while it plays; the volume and the rate too), and Raise, which shows the prompt.
    // The other calls are answered with an error that says this; empty when every call is taken.
    virtual QString refusal() = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // A place inside the current fragment.
    virtual void seekTo(qint64 us) = 0;
    virtual void setVolume(double volume) = 0;
    // A rate out of range is ignored; 0 pauses, as the interface defines it.
    virtual void setRate(double rate) = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;

signals:
    // The status, the fragment, the abilities, the volume or the rate may have changed.
    void changed();
    // The position jumped (a seek, a jump, a rewind); not sent as playback moves on.
    void seeked(qint64 positionUs);
};

// The MPRIS2 track id of a fragment (an object path).
QString mprisTrackId(int index);
// The MPRIS2 metadata of a track: xesam:url is the file's URL with the bytes on disk.
QVariantMap mprisMetadata(const MediaTrack& track);

// Transport commands from the bus that wait to be carried out, merged so that what was made
// pointless by a later command is never done: of Play, Pause and Stop the last counts, and each
// PlayPause after it toggles; Next and Previous are counted; of places the last counts. A step
// to another fragment drops what was asked of the one it leaves (that fragment's place and
// transport).
class PendingCommands {
public:
    enum class Kind { Play, Pause, PlayPause, Stop, Next, Previous, SeekTo };
    struct Command {
        Kind kind;
        qint64 us = 0; // SeekTo's place
        bool operator==(const Command&) const = default;
    };

    void add(Kind kind, qint64 us = 0);
    bool empty() const;
    // What is to be done, in this order: the steps, the place, the transport; none left after.
    std::vector<Command> take();

private:
    int steps_ = 0; // Next minus Previous
    std::optional<qint64> place_;
    std::optional<Kind> transport_;
    bool toggle_ = false;
};

// The program's own MPRIS2 player on the session bus: the root and Player interfaces at
// /org/mpris/MediaPlayer2 under org.mpris.MediaPlayer2.ortavina, or, when another copy holds that,
// org.mpris.MediaPlayer2.ortavina.instance<pid>.
class MprisServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBaseName = "org.mpris.MediaPlayer2.ortavina";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    // The error a call is refused with while a prompt waits for its answer.
    static constexpr const char* kPromptOpenError = "org.ortavina.Error.PromptOpen";

    MprisServer(QDBusConnection bus, MediaControls& controls, QString desktopEntry,
                QObject* parent = nullptr);
    ~MprisServer() override;

    // Exports the object and takes a name; false when neither name could be taken.
    bool publish();
    // The name owned, empty while none is.
    const QString& busName() const { return busName_; }

    MediaControls& controls() { return controls_; }
    const QString& desktopEntry() const { return desktopEntry_; }

    // Commands that come closer together than this are merged: no one could tell them apart
    // on the screen or by ear, and each may cost a fragment's load or a bookmark's save.
    static constexpr int kCommandGapMs = 100;
    // From the adaptors: carried out at once when the last was a while ago, else with what
    // else comes meanwhile.
    void command(PendingCommands::Kind kind, qint64 us = 0);
    // Answers call with the program's refusal when it has one (see MediaControls::refusal).
    bool refuse(const QDBusMessage& call);
    void answerWithError(const QDBusMessage& call, const QString& name, const QString& message);

private:
    void carryOut();
    // Sends PropertiesChanged for what differs from what was last sent.
    void sendChanges();
    void sendSeeked(qint64 positionUs);
    void emitPropertiesChanged(const QString& interface, const QVariantMap& changed);

    QDBusConnection bus_;
    MediaControls& controls_;
    QString desktopEntry_;
    QObject* object_ = nullptr; // carries the two adaptors
    MprisPlayerAdaptor* player_ = nullptr;
    QString busName_;
    bool registered_ = false;
    QString sentStatus_;
    QVariantMap sentMetadata_;
    MediaAbilities sentAbilities_;
    double sentVolume_ = -1;
    double sentRate_ = -1;
    PendingCommands pending_;
    QTimer carryOutTimer_;
    QElapsedTimer lastCarriedOut_;
};

} // namespace ortavina
