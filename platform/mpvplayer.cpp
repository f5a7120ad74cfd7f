#include "platform/mpvplayer.h"

#include "platform/errors.h"
#include "platform/id3v2.h"
#include "platform/mpvlibrary.h"
#include "platform/nativepath.h"
#include "platform/startuptrace.h"

#include <QByteArrayList>
#include <QCoreApplication>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace ortavina {
namespace {

constexpr const char* kIconName = ORTAVINA_APP_ID;

constexpr int kLoadTimeoutMs = 10000;
constexpr int kRestartTimeoutMs = 3000;
constexpr uint64_t kPositionWatch = 1; // the observation of the position, told apart by this
constexpr uint64_t kOutputWatch = 2;   // ...and of the sound output
// Without an output the engine plays on into its silent one: what played waits, paused, and the
// output is tried again every two seconds for a minute; after that Play tries it.
constexpr int kOutputRetryMs = 2000;
constexpr int kResumeWithinMs = 60000;

int toMs(double seconds) {
    const long long ms = std::llround(seconds * 1000.0);
    if (ms > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (ms < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(ms);
}

QString engineMessage(const MpvLibrary& lib, int error) {
    return QString::fromUtf8(lib.error_string(error));
}

// A fragment is a stranger's local sound file. What it names inside (a stream description's
// ports, a playlist's addresses, other files) is never opened, and it is read only as a sound
// container: a description or playlist in a fragment's name fails like any other bad file.
constexpr const char* kLocalProtocols = "file";
constexpr const char* kSoundFormats = "mp3,wav,w64,aiff,au,caf,voc,flac,ogg,aac,mov,asf,matroska,"
                                      "ape,wv,mpc,mpc8,tta,amr,ac3,eac3,dts";

// The demuxer's options for one file: the restrictions above, and the bytes to skip first.
int setDemuxerOptions(const MpvLibrary& lib, mpv_handle* mpv, qint64 skipBytes) {
    const QByteArray skip = QByteArray::number(skipBytes);
    const char* keys[] = {"protocol_whitelist", "format_whitelist", "skip_initial_bytes"};
    const char* values[] = {kLocalProtocols, kSoundFormats, skip.constData()};
    mpv_node nodes[3];
    const int count = skipBytes > 0 ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        nodes[i].format = MPV_FORMAT_STRING;
        nodes[i].u.string = const_cast<char*>(values[i]);
    }
    mpv_node_list list{count, nodes, const_cast<char**>(keys)};
    mpv_node map;
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &list;
    return lib.set_property(mpv, "demuxer-lavf-o", MPV_FORMAT_NODE, &map);
}

// The same restrictions as one option string, for a file queued in the engine's playlist: its
// per-file options apply when the engine opens it, whatever is set globally by then.
QByteArray demuxerOptionString(qint64 skipBytes) {
    QByteArray value = QByteArray("protocol_whitelist=[") + kLocalProtocols +
                       "],format_whitelist=[" + kSoundFormats + "]";
    if (skipBytes > 0)
        value += ",skip_initial_bytes=" + QByteArray::number(skipBytes);
    return value;
}

long long entryId(const mpv_event& event) {
    if (event.event_id == MPV_EVENT_START_FILE)
        return static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
    if (event.event_id == MPV_EVENT_END_FILE)
        return static_cast<const mpv_event_end_file*>(event.data)->playlist_entry_id;
    return -1;
}

} // namespace

// Tells the listener when a command is over, also when it failed.
class MpvPlayer::Notifier {
public:
    explicit Notifier(const MpvPlayer& player) : player_(player) {}
    ~Notifier() { player_.notify(); }
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

private:
    const MpvPlayer& player_;
};

const QList<QByteArray>& soundStreamEnvironment() {
    // The engine gives its client name to the sound server as the program's name too; the
    // server's own override names the program again, and adds the program's icon.
    static const QList<QByteArray> variables{
        QByteArrayLiteral("PULSE_PROP_OVERRIDE_application.name=Ортавина"),
        QByteArrayLiteral("PULSE_PROP_application.icon_name=") + kIconName,
    };
    return variables;
}

bool isSoundStreamVariable(QByteArrayView entry) {
    const QList<QByteArray>& all = soundStreamEnvironment();
    return std::any_of(all.begin(), all.end(),
                       [entry](const QByteArray& variable) { return entry == variable; });
}

WithoutSoundStreamEnvironment::WithoutSoundStreamEnvironment() {
    for (const QByteArray& variable : soundStreamEnvironment()) {
        const QByteArray name = variable.left(variable.indexOf('='));
        const char* value = std::getenv(name.constData());
        if (value && isSoundStreamVariable(name + '=' + value)) {
            ::unsetenv(name.constData());
            removed_.append(variable);
        }
    }
}

WithoutSoundStreamEnvironment::~WithoutSoundStreamEnvironment() {
    for (const QByteArray& variable : removed_) {
        const qsizetype eq = variable.indexOf('=');
        ::setenv(variable.left(eq).constData(), variable.mid(eq + 1).constData(), 0);
    }
}

MpvPlayer::MpvPlayer(QObject* parent) : QObject(parent) {
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    // Before the engine's threads start, which read the environment when they open the output.
    for (const QByteArray& variable : soundStreamEnvironment()) {
        const qsizetype eq = variable.indexOf('=');
        ::setenv(variable.left(eq).constData(), variable.mid(eq + 1).constData(),
                 0); // the listener's own setting wins
    }
    lib_ = mpvLibrary(&initError_);
    if (!lib_)
        return;
    mpv_ = lib_->create();
    if (!mpv_) {
        initError_ = QStringLiteral("the audio engine could not be created");
        return;
    }
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"load-scripts", "no"},
        // The engine's built-in scripts each start a Lua state and a thread at start-up.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"vid", "no"},
        {"audio-display", "no"},
        // The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio service),
        // else the sound card. Nothing else: the engine's other outputs fail in ways of their
        // own when the server goes (SDL's crashes the program). With neither open the engine
        // plays into its silent output, which is seen (current-ao) and handled as a lost output.
        {"ao", "pulse,alsa"},
        {"audio-fallback-to-null", "yes"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"pause", "yes"},
        {"demuxer", "lavf"},
        {"hr-seek", "yes"},
        // The output stays open from one file to the next of the same format.
        {"gapless-audio", "weak"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
        // The client name is what the sound server's stream takes its icon from; the program's
        // own name comes with the icon from the environment (see soundStreamEnvironment).
        {"audio-client-name", kIconName},
        // The stream is named by the title line alone (see SetTitle), never "file - mpv".
        {"title", "${media-title}"},
        {"cover-art-auto", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        // A stranger's file costs little to look at: bounded probing and buffering. (The
        // engine's own format probe stops at 10 MB whatever is set.)
        {"demuxer-lavf-probesize", "1048576"},
        {"demuxer-lavf-analyzeduration", "1"},
        {"demuxer-max-bytes", "16MiB"},
        {"demuxer-max-back-bytes", "4MiB"},
    };
    for (const auto& [name, value] : options)
        lib_->set_option_string(mpv_, name,
                                value); // an option this build lacks is no reason to fail
    if (const int err = lib_->initialize(mpv_); err < 0) {
        initError_ = engineMessage(*lib_, err);
        lib_->terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    // The position is observed only while it is watched (see WatchPosition): it moves on at
    // every block of sound.
    lib_->observe_property(mpv_, 0, "duration", MPV_FORMAT_DOUBLE);
    lib_->observe_property(mpv_, 0, "eof-reached", MPV_FORMAT_FLAG);
    lib_->observe_property(mpv_, kOutputWatch, "current-ao", MPV_FORMAT_STRING);
    retry_ = new QTimer(this);
    retry_->setInterval(kOutputRetryMs);
    connect(retry_, &QTimer::timeout, this, &MpvPlayer::retryOutput);
    lib_->set_wakeup_callback(mpv_, &MpvPlayer::wakeup, this);
}

MpvPlayer::~MpvPlayer() {
    if (mpv_) {
        lib_->set_wakeup_callback(mpv_, nullptr, nullptr);
        lib_->terminate_destroy(mpv_);
    }
}

void MpvPlayer::wakeup(void* ctx) {
    // Called on an engine thread: only hand the work to our own thread.
    auto* self = static_cast<MpvPlayer*>(ctx);
    if (!self->wakeupPending_.exchange(true))
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->wakeupPending_ = false;
                self->drainEvents();
            },
            Qt::QueuedConnection);
}

void MpvPlayer::drainEvents() {
    if (!mpv_)
        return;
    if (waiting_) {
        drainMissed_ = true; // a wait is taking the events; what it leaves is drained after
        return;
    }
    for (;;) {
        const mpv_event* event = lib_->wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handle(*event);
    }
}

void MpvPlayer::handle(const mpv_event& event) {
    if (event.event_id == MPV_EVENT_PROPERTY_CHANGE && event.reply_userdata == kOutputWatch) {
        // Between outputs the engine has none (no name): only its silent one means none opened.
        const auto* prop = static_cast<const mpv_event_property*>(event.data);
        if (prop->format == MPV_FORMAT_STRING)
            outputChanged(std::strcmp(*static_cast<char* const*>(prop->data), "null") == 0);
        return;
    }
    if (ahead_.id >= 0)
        noteAhead(event);
    if (nextId_ >= 0 && entryId(event) == nextId_) {
        if (event.event_id == MPV_EVENT_START_FILE) {
            movedOn_ = true; // the engine reaches a file's end only while it plays
        } else {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            nextFailure_ = end->error < 0 ? end->error : MPV_ERROR_LOADING_FAILED;
        }
        return;
    }
    if (movedOn_) {
        // The open file has ended; what the engine says of the next one waits for its Load.
        if (event.event_id == MPV_EVENT_FILE_LOADED)
            nextLoaded_ = true;
        return;
    }
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<const mpv_event_property*>(event.data);
        if (prop->format == MPV_FORMAT_DOUBLE && std::strcmp(prop->name, "duration") == 0) {
            duration_ = *static_cast<const double*>(prop->data);
            notify();
        } else if (prop->format == MPV_FORMAT_FLAG && std::strcmp(prop->name, "eof-reached") == 0) {
            eof_ = *static_cast<const int*>(prop->data) != 0;
            notify();
        } else if (event.reply_userdata == kPositionWatch && prop->format == MPV_FORMAT_DOUBLE &&
                   moved_ && mode_ == Mode::Playing && open_) {
            // Only forward, as Position reads it; the engine has just told it.
            timePos_ = std::max(timePos_, *static_cast<const double*>(prop->data));
            moved_(knownPosition());
        }
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF) {
            ended_ = true;
            notify();
        }
        break;
    }
    default:
        break;
    }
}

bool MpvPlayer::waitFor(const std::function<bool(const mpv_event&)>& done, int timeoutMs) {
    // While a load waits, the windows still repaint and answer their close boxes; what the
    // user types or clicks waits for the load's result.
    constexpr qint64 kServeEveryMs = 20;
    const bool wasWaiting = std::exchange(waiting_, true);
    struct Done {
        MpvPlayer* self;
        bool wasWaiting;
        ~Done() {
            self->waiting_ = wasWaiting;
            if (!wasWaiting && std::exchange(self->drainMissed_, false))
                QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
        }
    } restore{this, wasWaiting};
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        const qint64 slice = servingWindows_ ? std::min(left, kServeEveryMs) : left;
        const mpv_event* event = lib_->wait_event(mpv_, static_cast<double>(slice) / 1000.0);
        if (event->event_id == MPV_EVENT_NONE) {
            if (servingWindows_)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        handle(*event);
        if (done(*event))
            return true;
    }
}

QByteArray audioFilters(bool even, const char* normaliser, bool stretched) {
    QByteArrayList chain;
    if (even) {
        // speechnorm raises each half-wave above -40 dB by up to 24 dB, quickly enough for a
        // passage of a second to be heard even, and never past the peak it is given: the hiss
        // of a pause stays where it was. dynaudnorm, where the engine lacks it, works on frames
        // of 150 ms towards the same peak.
        chain << (qstrcmp(normaliser, "speechnorm") == 0
                      ? QByteArray("lavfi=[speechnorm=e=16:r=0.02:f=0.01:t=0.01:p=0.9:l=1]")
                      : QByteArray("lavfi=[dynaudnorm=f=150:g=15:p=0.9:m=16]"));
    }
    if (stretched)
        chain << "scaletempo2";
    return chain.join(',');
}

bool MpvPlayer::applyFilters(bool even, double speed) {
    // The engine's own time stretching keeps the pitch; at the book's pace with an uneven voice
    // nothing stands between the decoder and the output.
    const bool stretched = speed != 1.0;
    for (const char* normaliser : {"speechnorm", "dynaudnorm"}) {
        if (lib_->set_property_string(mpv_, "af", audioFilters(even, normaliser, stretched)) >= 0)
            return true;
        if (!even)
            break;
    }
    return false;
}

bool MpvPlayer::SetSpeed(double speed) {
    if (!mpv_ || !std::isfinite(speed) || speed <= 0)
        return false;
    if (speed == speed_)
        return true;
    if ((speed != 1.0) != (speed_ != 1.0))
        applyFilters(even_, speed);
    if (lib_->set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &speed) < 0)
        return false;
    speed_ = speed;
    notify();
    return true;
}

void MpvPlayer::SetEvenVoice(bool on) {
    if (!mpv_ || on == even_)
        return;
    if (applyFilters(on, speed_))
        even_ = on;
}

void MpvPlayer::SetTitle(const QString& title) {
    if (!mpv_)
        return;
    // Taken as it is: unlike the title option, the forced media title is never expanded, so a
    // book's "${path}" stays text.
    lib_->set_property_string(mpv_, "force-media-title", title.toUtf8().constData());
}

void MpvPlayer::SetFadeLevel(double level) {
    if (!mpv_ || !std::isfinite(level))
        return;
    level = std::clamp(level, 0.0, 1.0);
    if (level == fadeLevel_)
        return;
    fadeLevel_ = level;
    // The engine's own volume, applied to the samples before they reach the sound server: the
    // server's level for the stream is never lowered, so a desktop that remembers stream levels
    // cannot keep a faded one for the next start. Nor is it the system volume the slider shows.
    double percent = level * 100.0;
    lib_->set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &percent);
}

bool MpvPlayer::SetChangeListener(std::function<void()> listener) {
    changed_ = std::move(listener);
    return true;
}

bool MpvPlayer::WatchPosition(std::function<void(int)> listener) {
    if (!mpv_)
        return false;
    // The engine tells each block of sound it plays: told only while someone shows it.
    const bool watched = bool(moved_);
    moved_ = std::move(listener);
    if (moved_ && !watched)
        lib_->observe_property(mpv_, kPositionWatch, "time-pos", MPV_FORMAT_DOUBLE);
    else if (!moved_ && watched)
        lib_->unobserve_property(mpv_, kPositionWatch);
    return true;
}

void MpvPlayer::notify() const {
    if (changed_)
        changed_();
}

void MpvPlayer::requireOpen() const {
    if (!open_)
        throw AppError(kNoDeviceOpen);
}

void MpvPlayer::setPaused(bool paused) {
    int flag = paused ? 1 : 0;
    lib_->set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
}

double MpvPlayer::readDouble(const char* name, double fallback) {
    double value = 0;
    return lib_->get_property(mpv_, name, MPV_FORMAT_DOUBLE, &value) >= 0 ? value : fallback;
}

void MpvPlayer::refreshPosition() {
    // Halting what plays keeps the place reached: just after a seek the engine may still report
    // less while its output refills (see Position).
    const double engine = readDouble("time-pos", timePos_);
    timePos_ = mode_ == Mode::Playing ? std::max(timePos_, engine) : engine;
    int flag = 0;
    if (lib_->get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0)
        eof_ = flag != 0;
}

long long MpvPlayer::lastEntryId() {
    long long count = 0;
    lib_->get_property(mpv_, "playlist-count", MPV_FORMAT_INT64, &count);
    long long last = -1;
    for (long long i = 0; i < count; ++i) {
        const QByteArray name = "playlist/" + QByteArray::number(i) + "/id";
        long long id = -1;
        if (lib_->get_property(mpv_, name.constData(), MPV_FORMAT_INT64, &id) >= 0)
            last = std::max(last, id);
    }
    return last;
}

int MpvPlayer::startLoad(const QString& path) {
    // The ID3v2 tags in front of the sound are skipped unread: the title comes from the ID3v1
    // trailer, and a tag of endless or compressed frames would cost seconds and gigabytes.
    // Nothing is opened without the restrictions on what the file may name and be.
    if (const int err = setDemuxerOptions(*lib_, mpv_, id3v2PrefixLength(path)); err < 0)
        return err;
    // An absolute path can never be taken for an address or an option.
    const QByteArray file = absoluteNative(path);
    const char* command[] = {"loadfile", file.constData(), "replace", nullptr};
    return lib_->command(mpv_, command);
}

void MpvPlayer::LoadAhead(const QString& path) {
    if (!mpv_ || open_ || path.isEmpty() || startLoad(path) < 0)
        return;
    ahead_ = Ahead{};
    ahead_.path = path;
    ahead_.id = lastEntryId();
    startupStep("loading");
}

void MpvPlayer::noteAhead(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        ahead_.started = ahead_.started || entryId(event) == ahead_.id;
        break;
    case MPV_EVENT_FILE_LOADED:
        ahead_.loaded = ahead_.started;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        ahead_.restarted = ahead_.loaded;
        break;
    case MPV_EVENT_END_FILE:
        if (entryId(event) == ahead_.id)
            ahead_.failed = true;
        break;
    default:
        break;
    }
}

// The file loaded ahead becomes the open one when it is the one asked for and opened as a Load
// would have opened it; anything else is left to a load of its own, which replaces it and
// reports what went wrong.
bool MpvPlayer::takeAhead(const QString& path) {
    if (ahead_.id < 0)
        return false;
    drainEvents();
    if (path == ahead_.path && !ahead_.restarted && !ahead_.failed)
        waitFor([this](const mpv_event&) { return ahead_.restarted || ahead_.failed; },
                kLoadTimeoutMs + kRestartTimeoutMs);
    const Ahead ahead = std::exchange(ahead_, Ahead{});
    if (path != ahead.path || !ahead.restarted || ahead.failed || !takeOpened(Mode::Stopped))
        return false;
    startupStep("taken");
    refreshPosition();
    queueNext();
    return true;
}

// The file the engine has opened becomes the open one, at its start, if it has sound.
bool MpvPlayer::takeOpened(Mode mode) {
    char* audio = lib_->get_property_string(mpv_, "current-tracks/audio/id");
    if (!audio)
        return false;
    lib_->free(audio);
    timePos_ = 0;
    duration_ = readDouble("duration", 0);
    eof_ = false;
    ended_ = false;
    pastEnd_ = false;
    mode_ = mode;
    return true;
}

void MpvPlayer::loadPaused(const QString& path) {
    drainEvents();
    setPaused(true);
    timePos_ = 0;
    duration_ = 0;
    eof_ = false;
    ended_ = false;
    pastEnd_ = false;
    mode_ = Mode::Stopped;
    nextId_ = -1; // a replacing load empties the engine's playlist
    movedOn_ = false;

    // What the engine still says of the entries it had (a queued one, or one loaded ahead, may
    // be starting) is not about this file.
    const long long before = lastEntryId();
    if (const int err = startLoad(path); err < 0)
        throw AppError(engineMessage(*lib_, err));
    startupStep("loading");

    bool started = false;
    int failure = 0;
    bool loaded = false;
    const bool answered = waitFor(
        [&](const mpv_event& e) {
            if (entryId(e) >= 0 && entryId(e) <= before)
                return false;
            if (e.event_id == MPV_EVENT_START_FILE)
                started = true;
            else if (started && e.event_id == MPV_EVENT_FILE_LOADED)
                loaded = true;
            else if (started && e.event_id == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<const mpv_event_end_file*>(e.data);
                failure = end->error < 0 ? end->error : MPV_ERROR_LOADING_FAILED;
            }
            return loaded || failure != 0;
        },
        kLoadTimeoutMs);
    auto fail = [this](int error) {
        const char* stop[] = {"stop", nullptr};
        lib_->command(mpv_, stop);
        throw AppError(engineMessage(*lib_, error));
    };
    startupStep("loaded");
    if (!answered)
        fail(MPV_ERROR_LOADING_FAILED);
    if (failure != 0)
        fail(failure);
    char* audio = lib_->get_property_string(mpv_, "current-tracks/audio/id");
    if (!audio)
        fail(MPV_ERROR_NOTHING_TO_PLAY);
    lib_->free(audio);
    // Wait until the first samples are decoded so that length and position are settled.
    waitFor(
        [&](const mpv_event& e) {
            if (e.event_id == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<const mpv_event_end_file*>(e.data);
                failure = end->error < 0 ? end->error : MPV_ERROR_NOTHING_TO_PLAY;
                return true;
            }
            return e.event_id == MPV_EVENT_PLAYBACK_RESTART;
        },
        kRestartTimeoutMs);
    startupStep("decoded");
    if (failure != 0)
        fail(failure);
    ended_ = false;
    duration_ = readDouble("duration", duration_);
    refreshPosition();
    queueNext();
}

void MpvPlayer::PrepareNext(const QString& path) {
    if (!mpv_ || path == next_)
        return;
    next_ = path;
    if (open_ && !movedOn_)
        queueNext();
}

void MpvPlayer::queueNext() {
    const char* clear[] = {"playlist-clear", nullptr};
    lib_->command(mpv_, clear);
    nextId_ = -1;
    movedOn_ = false;
    nextLoaded_ = false;
    nextFailure_ = 0;
    if (next_.isEmpty())
        return;
    const QByteArray file = absoluteNative(next_);
    const QByteArray restrictions = demuxerOptionString(id3v2PrefixLength(next_));
    char* optionNames[] = {const_cast<char*>("demuxer-lavf-o")};
    mpv_node optionValues[1];
    optionValues[0].format = MPV_FORMAT_STRING;
    optionValues[0].u.string = const_cast<char*>(restrictions.constData());
    mpv_node_list optionList{1, optionValues, optionNames};
    mpv_node args[4];
    const char* words[] = {"loadfile", file.constData(), "append"};
    for (int i = 0; i < 3; ++i) {
        args[i].format = MPV_FORMAT_STRING;
        args[i].u.string = const_cast<char*>(words[i]);
    }
    args[3].format = MPV_FORMAT_NODE_MAP;
    args[3].u.list = &optionList;
    mpv_node_list argList{4, args, nullptr};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &argList;
    if (lib_->command_node(mpv_, &command, nullptr) < 0)
        return; // the next file is then opened when its turn comes
    nextId_ = lastEntryId();
}

// The engine went on from the open file's end into the queued one: it becomes the open file,
// playing, its output never closed.
bool MpvPlayer::takeQueued(const QString& path) {
    drainEvents();
    if (nextId_ < 0 || path != next_)
        return false;
    // The open file's end is told a moment before the engine begins the next one.
    if (!movedOn_ && (ended_ || eof_) && nextFailure_ == 0)
        waitFor([this](const mpv_event&) { return movedOn_ || nextFailure_ != 0; },
                kRestartTimeoutMs);
    if (!movedOn_)
        return false;
    if (!nextLoaded_ && nextFailure_ == 0)
        waitFor([this](const mpv_event&) { return nextLoaded_ || nextFailure_ != 0; },
                kLoadTimeoutMs);
    const bool loaded = nextLoaded_ && nextFailure_ == 0;
    nextId_ = -1;
    movedOn_ = false;
    next_.clear();
    return loaded && takeOpened(Mode::Playing);
}

void MpvPlayer::Load(const QString& path) {
    const Notifier done(*this);
    forgetResume();
    // The previous file is closed first, so a failed open leaves nothing open.
    open_ = false;
    path_ = path;
    if (!mpv_)
        throw AppError(initError_);
    const bool wasServing = std::exchange(servingWindows_, true);
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{servingWindows_, wasServing};
    if (!takeQueued(path)) {
        next_.clear(); // what follows this file is told after it opens
        if (!takeAhead(path))
            loadPaused(path);
    }
    open_ = true;
    // The next fragment, begun while the output was away, waits for it as the last one did.
    if (outputLost_ && mode_ == Mode::Playing)
        awaitOutput();
}

void MpvPlayer::seekTo(int ms) {
    drainEvents();
    if (ended_)
        loadPaused(path_);
    if (ms < 0)
        ms = 0;
    pastEnd_ = duration_ > 0 && ms >= toMs(duration_);
    if (pastEnd_)
        return; // rests at the end; the engine would only wander off to its last packet
    const QByteArray target = QByteArray::number(ms / 1000.0, 'f', 3);
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (lib_->command(mpv_, command) < 0)
        return;
    waitFor(
        [](const mpv_event& e) {
            return e.event_id == MPV_EVENT_PLAYBACK_RESTART || e.event_id == MPV_EVENT_END_FILE;
        },
        kRestartTimeoutMs);
    // The engine reports a little before the target while its output settles; the device
    // stands where it was sent.
    timePos_ = ms / 1000.0;
    int flag = 0;
    if (lib_->get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0)
        eof_ = flag != 0;
}

void MpvPlayer::Play() {
    const Notifier done(*this);
    requireOpen();
    drainEvents();
    if (ended_)
        loadPaused(path_);
    else if (eof_ || pastEnd_ || Position() >= Length())
        seekTo(0); // at the end, playing starts the fragment again
    if (outputLost_) {
        awaitOutput();
        return;
    }
    setPaused(false);
    mode_ = Mode::Playing;
    startupStep("playing");
}

void MpvPlayer::Pause() {
    const Notifier done(*this);
    requireOpen();
    switch (State()) {
    case PlayerState::Playing:
        setPaused(true);
        refreshPosition();
        mode_ = Mode::Paused;
        break;
    case PlayerState::Paused:
        if (outputLost_) {
            awaitOutput();
            break;
        }
        setPaused(false);
        mode_ = Mode::Playing;
        break;
    default:
        break;
    }
}

void MpvPlayer::Stop() {
    const Notifier done(*this);
    requireOpen();
    forgetResume();
    setPaused(true);
    refreshPosition();
    mode_ = Mode::Stopped;
}

void MpvPlayer::Seek(int ms) {
    const Notifier done(*this);
    requireOpen();
    forgetResume();
    setPaused(true);
    mode_ = Mode::Stopped;
    seekTo(ms);
}

PlayerState MpvPlayer::State() {
    if (!open_)
        return PlayerState::NotReady;
    if (mode_ == Mode::Playing && (eof_ || ended_ || pastEnd_))
        mode_ = Mode::Stopped;
    switch (mode_) {
    case Mode::Playing:
        return PlayerState::Playing;
    case Mode::Paused:
        return PlayerState::Paused;
    case Mode::Stopped:
        break;
    }
    return PlayerState::Stopped;
}

int MpvPlayer::Position() {
    // Only playback moves the position, and only forward: a paused engine still nudges it as
    // its output latency settles, and after a seek it reports a little before the target for a
    // while, neither of which a device that stands where it was sent shows.
    if (open_ && mode_ == Mode::Playing && !(eof_ || ended_ || pastEnd_))
        timePos_ = std::max(timePos_, readDouble("time-pos", timePos_));
    return knownPosition();
}

int MpvPlayer::knownPosition() {
    if (!open_)
        return 0;
    if (eof_ || ended_ || pastEnd_)
        return Length();
    return toMs(timePos_);
}

void MpvPlayer::outputChanged(bool lost) {
    if (lost == outputLost_)
        return;
    outputLost_ = lost;
    if (lost) {
        // Nothing is heard from here on: the fragment waits where the sound stopped, instead of
        // running on into silence to its end.
        if (open_ && mode_ == Mode::Playing) {
            setPaused(true);
            refreshPosition();
            mode_ = Mode::Paused;
            awaitOutput();
        }
    } else {
        retry_->stop();
        if (std::exchange(resumeWhenBack_, false) && open_ && mode_ == Mode::Paused) {
            setPaused(false);
            mode_ = Mode::Playing;
        }
    }
    notify();
}

void MpvPlayer::awaitOutput() {
    mode_ = Mode::Paused;
    resumeWhenBack_ = true;
    waitingForOutput_.start();
    retry_->start();
    retryOutput();
}

void MpvPlayer::retryOutput() {
    if (!resumeWhenBack_ || waitingForOutput_.elapsed() > kResumeWithinMs) {
        forgetResume();
        return;
    }
    // Asked without waiting: a sound server that hangs must not hold the windows. The answer
    // comes as a change of the output's name.
    const char* reload[] = {"ao-reload", nullptr};
    lib_->command_async(mpv_, 0, reload);
}

void MpvPlayer::forgetResume() {
    resumeWhenBack_ = false;
    if (retry_)
        retry_->stop();
}

int MpvPlayer::Length() {
    requireOpen();
    const int length = toMs(duration_);
    return length == 0 ? 1 : length;
}

} // namespace ortavina
