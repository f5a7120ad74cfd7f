#pragma once

#include <QObject>

#include <optional>

namespace ortavina {

// The system output volume on the 0..65535 scale, and word of its changes.
// Every call locates the volume control afresh: the default output can change while the
// program runs. Calls are made from the Qt thread and fail quickly when there is no sound
// server or no output.
class Mixer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Mixer() override = default;

    // The current volume 0..65535, or nothing when it cannot be read.
    virtual std::optional<int> GetMixerVolume() = 0;
    // Reads the volume first (nothing is written when that fails), then sets every channel to
    // v (clamped to 0..65535). True when the server accepted the change.
    virtual bool SetMixerVolume(int v) = 0;

signals:
    // The volume may have changed (by anyone, this program included). Delivered on the Qt
    // thread through the event loop, never from inside GetMixerVolume or SetMixerVolume.
    // Bursts may arrive as one. The receiver reads the value with GetMixerVolume, which
    // writes nothing.
    void MixerChanged();
};

} // namespace ortavina
