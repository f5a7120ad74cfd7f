#pragma once

#include "platform/mixer.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace ortavina {

// The default output's volume on a PulseAudio (or PipeWire) sound server. One connection is
// made when the object is built and kept; libpulse runs it on its own thread, and change
// events are handed to this object's thread as MixerChanged. Without a server every call fails
// at once; a server that stops answering fails a call after a second. A server that went away
// (or was not there at first) is connected to again when the volume is next asked, at most every
// two seconds and without waiting: calls fail until the connection stands, and MixerChanged then
// tells that the volume can be read again.
class PulseMixer final : public Mixer {
    Q_OBJECT
public:
    // server: a server address as PULSE_SERVER takes it; empty for the usual choice
    // (PULSE_SERVER, client.conf, the session's own server). Never starts a server.
    explicit PulseMixer(const QByteArray& server = {}, QObject* parent = nullptr);
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    std::optional<int> GetMixerVolume() override;
    bool SetMixerVolume(int v) override;

    // True while the connection stands.
    bool Connected() const;

private:
    struct Sink;
    friend struct PulseCallbacks;

    bool connectContext();
    void reconnectIfGone();
    bool ready() const;
    bool await(pa_operation* op, int timeoutMs);
    std::optional<Sink> defaultSink();
    void changed();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> changePending_{false};
    QByteArray server_;
    bool running_ = false; // the loop thread
    QElapsedTimer lastConnect_;
    std::atomic<bool> reconnecting_{false};
};

// Between the mixer's 0..65535 and PulseAudio's 0..PA_VOLUME_NORM (65536), so that the slider
// (mixer * 100 / 65535, truncated) and the desktop (percent of PA_VOLUME_NORM, rounded) agree on
// every whole percentage both ways: p % set on the desktop reads as p, and the slider's p
// (p * 65535 / 100, truncated) writes p %. A value written reads back on the same slider step,
// not always as the same mixer value.
namespace pulsevolume {
// To the nearest step.
std::uint32_t MixerToPulse(int mixer);
// The nearest step on the slider step of that percentage. Above PA_VOLUME_NORM (amplified)
// reads as the mixer's maximum.
int PulseToMixer(std::uint32_t pulse);
} // namespace pulsevolume

} // namespace ortavina
