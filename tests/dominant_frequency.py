# The loudest frequency of a recording: "FREQUENCY_HZ RMS" on one line, the level as a fraction of
# full scale, so that a caller can tell a quiet recording from a tone.
# usage: dominant_frequency.py FILE.wav
import sys
import wave

import numpy


def main(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit("%s: 16-bit samples expected" % path)
        rate = w.getframerate()
        channels = w.getnchannels()
        frames = w.readframes(w.getnframes())
    samples = numpy.frombuffer(frames, dtype="<i2").astype(numpy.float64) / 32768.0
    samples = samples[: len(samples) // channels * channels].reshape(-1, channels).mean(axis=1)
    if len(samples) < rate // 2:
        sys.exit("%s: under half a second recorded" % path)
    samples = samples - samples.mean()
    rms = float(numpy.sqrt(numpy.mean(samples**2)))
    spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples))))
    spectrum[0] = 0
    peak = int(numpy.argmax(spectrum))
    # Between the bins: the top of the parabola through the peak and its neighbours.
    shift = 0.0
    if 0 < peak < len(spectrum) - 1:
        a, b, c = numpy.log(spectrum[peak - 1 : peak + 2] + 1e-12)
        if a - 2 * b + c != 0:
            shift = 0.5 * (a - c) / (a - 2 * b + c)
    print("%.2f %.4f" % ((peak + shift) * rate / len(samples), rms))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: dominant_frequency.py FILE.wav")
    main(sys.argv[1])
