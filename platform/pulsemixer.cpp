#include "platform/pulsemixer.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <string>

namespace ortavina {

namespace pulsevolume {

static_assert(PA_VOLUME_NORM == 65536);

std::uint32_t MixerToPulse(int mixer) {
    const std::uint64_t v = static_cast<std::uint64_t>(std::clamp(mixer, 0, 65535));
    return static_cast<std::uint32_t>((v * PA_VOLUME_NORM + 65535 / 2) / 65535);
}

int PulseToMixer(std::uint32_t pulse) {
    constexpr std::uint64_t kMax = 65535;
    constexpr std::uint64_t kPercent = 100;
    const std::uint64_t p = std::min<std::uint64_t>(pulse, PA_VOLUME_NORM);
    // The whole percentage a desktop shows for it, rounded half up.
    const std::uint64_t shown = (p * kPercent + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    // The mixer values the slider shows as that percentage (it divides with truncation).
    const std::uint64_t lowest = (shown * kMax + kPercent - 1) / kPercent;
    const std::uint64_t highest =
        shown == kPercent ? kMax : ((shown + 1) * kMax + kPercent - 1) / kPercent - 1;
    // The nearest step, moved into that range where it lies outside.
    const std::uint64_t nearest = (p * kMax + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<int>(std::clamp(nearest, lowest, highest));
}

} // namespace pulsevolume

namespace {

// Long enough for a busy server, short enough that a stuck one does not freeze the window.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 1000;
// A server that went away is looked for again at most this often, when the volume is next asked.
constexpr int kReconnectEveryMs = 2000;

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// What a pending request fills in on the loop thread; the waiting thread reads it afterwards.
struct Reply {
    explicit Reply(pa_threaded_mainloop* l) : loop(l) {}
    pa_threaded_mainloop* loop;
    bool ok = false;
    std::string name;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
};

struct Deadline {
    explicit Deadline(pa_threaded_mainloop* l) : loop(l) {}
    pa_threaded_mainloop* loop;
    bool passed = false;
};

bool finished(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

} // namespace

struct PulseMixer::Sink {
    std::uint32_t index;
    pa_cvolume volume;
};

// The libpulse callbacks; all run on the loop thread with the loop locked.
struct PulseCallbacks {
    static void state(pa_context* c, void* userdata) {
        auto* self = static_cast<PulseMixer*>(userdata);
        if (pa_context_get_state(c) == PA_CONTEXT_READY) {
            // The default sink's volume and the choice of default sink are what the mixer
            // shows, so both sink events and server events (a new default) count.
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                  PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr))
                pa_operation_unref(op);
            // Back after the server went away: the volume is read again.
            if (self->reconnecting_.exchange(false))
                self->changed();
        }
        // Wakes the constructor's wait, and any request waiting on a connection that failed.
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void event(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata) {
        static_cast<PulseMixer*>(userdata)->changed();
    }

    static void serverInfo(pa_context*, const pa_server_info* info, void* userdata) {
        auto* reply = static_cast<Reply*>(userdata);
        if (info && info->default_sink_name) {
            reply->name = info->default_sink_name;
            reply->ok = !reply->name.empty();
        }
        pa_threaded_mainloop_signal(reply->loop, 0);
    }

    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* reply = static_cast<Reply*>(userdata);
        if (eol == 0 && info && pa_cvolume_valid(&info->volume)) {
            reply->index = info->index;
            reply->volume = info->volume;
            reply->ok = true;
        }
        pa_threaded_mainloop_signal(reply->loop, 0);
    }

    static void success(pa_context*, int ok, void* userdata) {
        auto* reply = static_cast<Reply*>(userdata);
        reply->ok = ok != 0;
        pa_threaded_mainloop_signal(reply->loop, 0);
    }

    static void timeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
        auto* deadline = static_cast<Deadline*>(userdata);
        deadline->passed = true;
        pa_threaded_mainloop_signal(deadline->loop, 0);
    }
};

PulseMixer::PulseMixer(const QByteArray& server, QObject* parent) : Mixer(parent) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return;
    server_ = server;
    const bool connecting = connectContext();
    // The loop runs even when no server answered: a later call looks for one again on it.
    running_ = context_ && pa_threaded_mainloop_start(loop_) >= 0;
    if (!connecting || !running_)
        return;

    // The first reading follows at once, so wait here until the connection has settled.
    LoopLock lock(loop_);
    Deadline deadline{loop_};
    pa_time_event* timer =
        pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeoutMs * PA_USEC_PER_MSEC,
                              &PulseCallbacks::timeout, &deadline);
    while (!finished(pa_context_get_state(context_)) && !deadline.passed)
        pa_threaded_mainloop_wait(loop_);
    if (timer)
        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
}

bool PulseMixer::connectContext() {
    lastConnect_.start();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Ортавина");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "ortavina");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Ортавина", props);
    pa_proplist_free(props);
    if (!context_)
        return false;
    pa_context_set_state_callback(context_, &PulseCallbacks::state, this);
    pa_context_set_subscribe_callback(context_, &PulseCallbacks::event, this);
    // Never start a server of our own: without one the volume is simply not available.
    return pa_context_connect(context_, server_.isEmpty() ? nullptr : server_.constData(),
                              PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

// With the loop locked: a connection the server dropped (it was restarted, or had not started
// yet) is made anew, without waiting for it; the volume follows once it stands.
void PulseMixer::reconnectIfGone() {
    if (!running_ || (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) ||
        (lastConnect_.isValid() && lastConnect_.elapsed() < kReconnectEveryMs))
        return;
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    reconnecting_ = true;
    connectContext();
}

PulseMixer::~PulseMixer() {
    // Stopping joins the loop thread, so no callback runs after this and nothing more is
    // posted; events already posted die with the object.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

bool PulseMixer::Connected() const {
    if (!context_)
        return false;
    LoopLock lock(loop_);
    return ready();
}

bool PulseMixer::ready() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseMixer::changed() {
    // One pending delivery at a time: a burst of events becomes one notification, and the
    // reading made for it sees the newest volume.
    if (changePending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            changePending_ = false;
            emit MixerChanged();
        },
        Qt::QueuedConnection);
}

// With the loop locked: waits until op completes, the connection drops or the time is up.
bool PulseMixer::await(pa_operation* op, int timeoutMs) {
    if (!op)
        return false;
    Deadline deadline{loop_};
    pa_time_event* timer =
        pa_context_rttime_new(context_, pa_rtclock_now() + timeoutMs * PA_USEC_PER_MSEC,
                              &PulseCallbacks::timeout, &deadline);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.passed && ready())
        pa_threaded_mainloop_wait(loop_);
    if (timer)
        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(op); // a late answer must not write into a reply that is gone
    pa_operation_unref(op);
    return done;
}

// With the loop locked: the default sink, looked up afresh, since it can change at any time.
std::optional<PulseMixer::Sink> PulseMixer::defaultSink() {
    if (!ready())
        return std::nullopt;
    Reply server{loop_};
    if (!await(pa_context_get_server_info(context_, &PulseCallbacks::serverInfo, &server),
               kReplyTimeoutMs) ||
        !server.ok)
        return std::nullopt;
    Reply sink{loop_};
    if (!await(pa_context_get_sink_info_by_name(context_, server.name.c_str(),
                                                &PulseCallbacks::sinkInfo, &sink),
               kReplyTimeoutMs) ||
        !sink.ok)
        return std::nullopt;
    return Sink{sink.index, sink.volume};
}

std::optional<int> PulseMixer::GetMixerVolume() {
    if (!loop_)
        return std::nullopt;
    LoopLock lock(loop_);
    reconnectIfGone();
    const std::optional<Sink> sink = defaultSink();
    if (!sink)
        return std::nullopt;
    // Channels set apart (a balance) read as the loudest one: that is the level the user hears
    // and what the desktop's own control shows.
    return pulsevolume::PulseToMixer(pa_cvolume_max(&sink->volume));
}

bool PulseMixer::SetMixerVolume(int v) {
    if (!loop_)
        return false;
    LoopLock lock(loop_);
    reconnectIfGone();
    const std::optional<Sink> sink = defaultSink();
    if (!sink)
        return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, sink->volume.channels, pulsevolume::MixerToPulse(v));
    Reply reply{loop_};
    return await(pa_context_set_sink_volume_by_index(context_, sink->index, &volume,
                                                     &PulseCallbacks::success, &reply),
                 kReplyTimeoutMs) &&
           reply.ok;
}

} // namespace ortavina
