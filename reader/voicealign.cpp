/*
 * Finds when each sentence of a text is spoken in its recording. alignText decodes the recording,
 * has the text spoken by the synthesiser, warps the features of both voices onto each other and
 * carries each sentence's span over to recording time. Both voices pass through Resampler, so
 * their frames have the same length. VoiceTimeline runs this on a worker thread, or takes a kept
 * result from the cache folder. The two threads share a Channel, whose mutex guards the owner
 * pointer, and a result reaches take() as a queued call in the timeline's own thread.
 */
#include "reader/voicealign.h"

#include "platform/nativepath.h"
#include "platform/safefile.h"
#include "reader/medialibraries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <espeak-ng/speak_lib.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ortavina::reader {
namespace {

// A null pointer means that the work cannot be cancelled. Relaxed order is enough, as no other
// data is handed over through the flag.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Audio in any layout and rate to 16 kHz mono floats.
class Resampler {
public:
    // If one of the three steps fails, swr_free also sets swr_ to null, and that is what valid()
    // reports. Callers check it before convert(), which uses swr_ unchecked. The libraries are
    // held by reference and must outlive the object.
    Resampler(const MediaLibraries& libraries, const AVChannelLayout& layout, AVSampleFormat format,
              int rate)
        : m(libraries) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout in{};
        if (m.av_channel_layout_copy(&in, &layout) < 0 ||
            m.swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, kAlignRate, &in, format, rate, 0,
                                  nullptr) < 0 ||
            m.swr_init(swr_) < 0) {
            m.swr_free(&swr_);
        }
        m.av_channel_layout_uninit(&in);
        rate_ = rate;
    }
    ~Resampler() { m.swr_free(&swr_); }
    // The destructor frees swr_, so a copy would free the same context twice.
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    bool valid() const { return swr_ != nullptr; }
    // in: the planes of count samples, or nullptr to drain.
    bool convert(const uint8_t** in, int count, std::vector<float>& out) {
        // Room for what the resampler still holds plus the new input, rounded up so that the
        // output fits. With nothing held, 1152 samples at 44100 Hz need 1152 * 16000 / 44100 =
        // 417.96, so 418. When draining, count is 0 and the held samples alone set the size.
        const int room = static_cast<int>(
            m.av_rescale_rnd(m.swr_get_delay(swr_, rate_) + count, kAlignRate, rate_, AV_ROUND_UP));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(room));
        auto* target = reinterpret_cast<uint8_t*>(out.data() + at);
        // made may be less than room, as the resampler holds back some samples for its filter. The
        // vector is then cut to what was written, or to its old length on an error, so no zeros
        // from the resize stay in the sound.
        const int made = m.swr_convert(swr_, &target, room, in, count);
        if (made < 0) {
            out.resize(at);
            return false;
        }
        out.resize(at + static_cast<size_t>(made));
        return true;
    }

private:
    const MediaLibraries& m;
    SwrContext* swr_ = nullptr;
    int rate_ = 0;
};

// The synthesiser keeps global state: one synthesis at a time in the process.
std::mutex& speechMutex() {
    static std::mutex m;
    return m;
}

// Goes through espeak_Synth as user data and comes back to onSynth in the events. It lives on
// synthesise()'s stack, which holds because synchronous output makes the callbacks before
// espeak_Synth returns.
struct SynthSink {
    std::vector<short>* samples;
    const std::atomic<bool>* cancel;
};

// Called by the synthesiser with successive pieces of sound. A null wav marks the end of the
// speech and adds nothing. Returning 1 makes the synthesiser stop the current sentence, 0 lets it
// go on.
int onSynth(short* wav, int count, espeak_EVENT* events) {
    auto* sink = static_cast<SynthSink*>(events ? events->user_data : nullptr);
    if (!sink)
        return 0;
    if (wav && count > 0)
        sink->samples->insert(sink->samples->end(), wav, wav + count);
    return cancelled(sink->cancel) ? 1 : 0;
}

// The text's sentences spoken by the synthesiser at 16 kHz, each after a short silence, and
// the span of samples where each one sounds.
struct Synthesis {
    std::vector<float> samples;
    // One span for each passage, under the same index, as start and past-the-end positions in
    // samples. alignText relies on the matching index.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
};

std::optional<Synthesis> synthesise(const QString& text, const std::vector<Passage>& sentences,
                                    const QString& voice, const std::atomic<bool>* cancel) {
    const MediaLibraries* libraries = mediaLibraries();
    if (!libraries)
        return std::nullopt;
    const MediaLibraries& m = *libraries;
    // Held until the function returns, as the callback, the voice and the parameters set below
    // belong to the whole process.
    std::lock_guard lock(speechMutex());
    // Without its data the synthesiser would end the process: it is told not to.
    static const int rate =
        m.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return std::nullopt;
    m.espeak_SetSynthCallback(&onSynth);
    if (m.espeak_SetVoiceByName(voice.toUtf8().constData()) != EE_OK)
        return std::nullopt;
    m.espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
    m.espeak_SetParameter(espeakPITCH, 50, 0);
    // A quarter of a second: 5512 samples at 22050 Hz. Two of these open the sound and one follows
    // each sentence, so neighbouring sentences stay apart.
    const qsizetype gap = rate / 4;
    std::vector<short> all(static_cast<size_t>(gap * 2), 0);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    SynthSink sink{&all, cancel};
    for (const Passage& p : sentences) {
        // The span starts after the silence already added and is closed before the next one is
        // added, so it holds the synthesiser's output alone.
        const qsizetype start = static_cast<qsizetype>(all.size());
        const QByteArray utf8 = text.mid(p.start, p.end - p.start).toUtf8();
        // The size counts the terminating null, which QByteArray keeps after its data. The end
        // position 0 means that there is no limit.
        m.espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                       espeakCHARS_UTF8, nullptr, &sink);
        // onSynth can stop just the sentence being spoken. This check ends the loop, and the
        // half-spoken sound is dropped.
        if (cancelled(cancel))
            return std::nullopt;
        // A sentence that gave no sound still gets an empty span, which keeps the indexes in step
        // with the sentences.
        spans.emplace_back(start, static_cast<qsizetype>(all.size()));
        all.insert(all.end(), static_cast<size_t>(gap), 0);
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    Resampler resampler(m, mono, AV_SAMPLE_FMT_S16, rate);
    if (!resampler.valid())
        return std::nullopt;
    Synthesis out;
    // In pieces: the resampler's own buffers grow with what it is given at once.
    constexpr size_t kPiece = 1 << 16;
    // The length expected at the new rate plus one piece to spare, because convert() first grows
    // the vector by its upper bound and then cuts it. Ten seconds at 22050 Hz are 220500 samples
    // and become 160000.
    out.samples.reserve(all.size() * kAlignRate / static_cast<size_t>(rate) + kPiece);
    for (size_t at = 0; at < all.size(); at += kPiece) {
        const auto* in = reinterpret_cast<const uint8_t*>(all.data() + at);
        if (!resampler.convert(&in, static_cast<int>(std::min(kPiece, all.size() - at)),
                               out.samples))
            return std::nullopt;
    }
    all = {};
    // The filter still holds the last samples. Without this the end of the last silence would be
    // missing.
    if (!resampler.convert(nullptr, 0, out.samples))
        return std::nullopt;
    // A hiss some 40 dB under the voice, as in any room: silence compares with silence rather
    // than with nothing.
    uint32_t noise = 12345;
    // The seed is fixed, so the same samples get the same hiss on each run. The top 24 bits give a
    // value from 0 up to 1, which becomes -0.002 to 0.002. The unsigned product wraps round, as
    // the generator needs.
    for (float& s : out.samples) {
        noise = noise * 1664525u + 1013904223u;
        s += (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 4e-3f;
    }
    // Spans were noted at the synthesiser's rate. At 22050 Hz the first sentence starts at 11024,
    // which is 11024 * 16000 / 22050 = 7999 here. Multiplying before dividing keeps the precision.
    for (const auto& [from, to] : spans)
        out.spans.emplace_back(from * kAlignRate / rate, to * kAlignRate / rate);
    return out;
}

// The frames of a span where the voice sounds: from the first to the last loud one.
std::pair<int, int> voicedFrames(const std::vector<float>& samples, qsizetype from, qsizetype to) {
    const int first = static_cast<int>(from / kHopSamples);
    // The last frame is included in the result, hence to - 1. With an empty span the maximum falls
    // back to from, so there is at least one frame to look at.
    const int last = static_cast<int>(std::max<qsizetype>(from, to - 1) / kHopSamples);
    std::vector<double> energy;
    double loudest = 0;
    for (int f = first; f <= last; ++f) {
        double e = 0;
        // The last frame may reach past the samples and is summed as far as they go.
        const qsizetype end = std::min<qsizetype>((f + 1) * qsizetype{kHopSamples},
                                                  static_cast<qsizetype>(samples.size()));
        for (qsizetype i = qsizetype{f} * kHopSamples; i < end; ++i)
            e += static_cast<double>(samples[static_cast<size_t>(i)]) *
                 samples[static_cast<size_t>(i)];
        energy.push_back(e);
        loudest = std::max(loudest, e);
    }
    int begin = first;
    int end = last;
    // A thousandth of the loudest frame's energy is 30 dB below it. In complete silence the
    // threshold is 0, nothing lies under it and the span stays whole.
    const double threshold = loudest * 1e-3;
    // Both loops stop where begin and end meet, so the result has at least one frame and begin is
    // not after end. Quiet frames between two loud ones stay in.
    while (begin < end && energy[static_cast<size_t>(begin - first)] < threshold)
        ++begin;
    while (end > begin && energy[static_cast<size_t>(end - first)] < threshold)
        --end;
    return {begin, end};
}

// Spaces, digits and punctuation are left out, so that a text full of them is not taken for a long
// one.
int letterCount(QStringView text) {
    int letters = 0;
    for (const QChar c : text)
        letters += c.isLetter() ? 1 : 0;
    return letters;
}

} // namespace

std::vector<float> decodeAudio(const QString& path, const std::atomic<bool>* cancel,
                               qint64 maxSeconds) {
    const MediaLibraries* libraries = mediaLibraries();
    if (!libraries)
        return {};
    const MediaLibraries& m = *libraries;
    m.av_log_set_level(AV_LOG_FATAL); // a damaged frame is skipped, not reported
    std::vector<float> out;
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // Some formats name further files or addresses to open. The whitelist keeps those to local
    // files as well.
    m.av_dict_set(&options, "protocol_whitelist", "file", 0);
    // With the protocol spelled out, a colon in a file name is not read as the end of a protocol's
    // name.
    const QByteArray url = "file:" + absoluteNative(path);
    const int opened = m.avformat_open_input(&format, url.constData(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, which is the caller's to free
    // whether the opening worked or not.
    m.av_dict_free(&options);
    // avformat_open_input frees the context itself when it fails, so the Closer is needed just
    // from here on.
    if (opened < 0)
        return {};
    // Frees everything on each return below. The free functions accept pointers that are still
    // null, so it does not matter how far the setup came. The codec context goes before the format
    // it was set up from.
    struct Closer {
        const MediaLibraries& m;
        AVFormatContext** f;
        AVCodecContext* c = nullptr;
        AVPacket* p = nullptr;
        AVFrame* fr = nullptr;
        ~Closer() {
            m.av_frame_free(&fr);
            m.av_packet_free(&p);
            m.avcodec_free_context(&c);
            m.avformat_close_input(f);
        }
    } closer{m, &format};
    if (m.avformat_find_stream_info(format, nullptr) < 0)
        return {};
    const AVCodec* codec = nullptr;
    const int stream = m.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return {};
    closer.c = m.avcodec_alloc_context3(codec);
    if (!closer.c ||
        m.avcodec_parameters_to_context(closer.c, format->streams[stream]->codecpar) < 0 ||
        m.avcodec_open2(closer.c, codec, nullptr) < 0)
        return {};
    // convert() divides by the rate, so a zero must not get through to the Resampler.
    if (closer.c->sample_rate <= 0 || closer.c->ch_layout.nb_channels <= 0)
        return {};
    Resampler resampler(m, closer.c->ch_layout, closer.c->sample_fmt, closer.c->sample_rate);
    if (!resampler.valid())
        return {};
    closer.p = m.av_packet_alloc();
    closer.fr = m.av_frame_alloc();
    if (!closer.p || !closer.fr)
        return {};
    // Counted in output samples: the default 1800 seconds give 28,800,000. The container's
    // duration may be missing or wrong, so the limit is checked against the sound really decoded.
    const size_t cap = static_cast<size_t>(maxSeconds) * kAlignRate;
    // The duration is in units of AV_TIME_BASE and is negative when unknown. The two extra seconds
    // cover the rounding down and a slightly short figure: 61.5 s reserves 63 s. This just spares
    // reallocations and does not limit the result.
    if (format->duration > 0)
        out.reserve(
            std::min(cap, static_cast<size_t>(format->duration / AV_TIME_BASE + 2) * kAlignRate));
    // Takes out all frames the decoder has ready. True means that it wants more input or has
    // reached its end; false ends the whole decoding, also when the sound has grown past the cap.
    auto drain = [&]() -> bool {
        while (true) {
            const int got = m.avcodec_receive_frame(closer.c, closer.fr);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // extended_data rather than data, because planar sound with more than eight channels
            // does not fit in data.
            const bool ok = resampler.convert(const_cast<const uint8_t**>(closer.fr->extended_data),
                                              closer.fr->nb_samples, out);
            m.av_frame_unref(closer.fr);
            if (!ok || out.size() > cap)
                return false;
        }
    };
    while (m.av_read_frame(format, closer.p) >= 0) {
        // Packets of other streams, such as a cover picture, are read and released but not
        // decoded.
        const bool ours = closer.p->stream_index == stream;
        const int sent = ours ? m.avcodec_send_packet(closer.c, closer.p) : 0;
        m.av_packet_unref(closer.p);
        // A damaged packet is skipped, as a player would.
        if ((sent < 0 && sent != AVERROR_INVALIDDATA) || !drain() || cancelled(cancel))
            return {};
    }
    // A null packet tells the decoder that the input has ended, so it gives out the frames it was
    // holding. They must go through the resampler before the resampler itself is drained, or the
    // tail would be out of order.
    m.avcodec_send_packet(closer.c, nullptr);
    if (!drain() || !resampler.convert(nullptr, 0, out))
        return {};
    return out;
}

// One script must have more than half of the letters. Of 100 letters, 60 Cyrillic, 30 Latin and 10
// others give "ru", as 60 > 40; 50 and 50 give no voice, and so does a text without letters. The
// first 100,000 characters decide, which bounds the time for a long text.
QString voiceFor(QStringView text) {
    qsizetype cyrillic = 0;
    qsizetype latin = 0;
    qsizetype other = 0;
    for (const QChar c : text.first(std::min<qsizetype>(text.size(), 100000))) {
        if (!c.isLetter())
            continue;
        const ushort u = c.unicode();
        if (u >= 0x400 && u <= 0x52F)
            ++cyrillic;
        else if (u < 0x250)
            ++latin;
        else
            ++other;
    }
    if (cyrillic > latin + other)
        return QStringLiteral("ru");
    if (latin > cyrillic + other)
        return QStringLiteral("en");
    return {};
}

AlignOutcome alignText(const QString& text, const QString& audioPath,
                       const std::atomic<bool>* cancel) {
    AlignOutcome outcome;
    const QString voice = voiceFor(text);
    if (voice.isEmpty()) {
        outcome.kind = AlignOutcome::NoVoice;
        return outcome;
    }
    std::vector<float> recording = decodeAudio(audioPath, cancel);
    // A cancelled decoding returns an empty vector, just as an unreadable file does, so this must
    // be asked before the length is.
    if (cancelled(cancel)) {
        outcome.kind = AlignOutcome::Cancelled;
        return outcome;
    }
    // Less than one second of sound is treated like no recording.
    if (recording.size() < static_cast<size_t>(kAlignRate)) {
        outcome.kind = AlignOutcome::NoRecording;
        return outcome;
    }
    // Far more text than the recording could speak (about 15 letters a second, doubled for a
    // quick reader) is not its text: it is not synthesised at all.
    const double seconds = static_cast<double>(recording.size()) / kAlignRate;
    // One voice's samples at a time: only their features are kept.
    const Features real = computeFeatures(recording);
    recording = {};
    // The fixed 200 letters leave room for very short recordings. Ten seconds allow 40 * 10 + 200
    // = 600 letters, one minute 2600.
    if (letterCount(text) > 40 * seconds + 200) {
        outcome.kind = AlignOutcome::NotThisText;
        return outcome;
    }
    const std::vector<Passage> sentences = splitSentences(text);
    const auto synthesis = synthesise(text, sentences, voice, cancel);
    // synthesise() returns nothing both when cancelled and when it fails, so the cancel is told
    // apart first.
    if (cancelled(cancel)) {
        outcome.kind = AlignOutcome::Cancelled;
        return outcome;
    }
    if (!synthesis) {
        outcome.kind = AlignOutcome::NoVoice;
        return outcome;
    }
    const Features synthetic = computeFeatures(synthesis->samples);
    outcome.fit = fitRatio(real, synthetic);
    if (cancelled(cancel)) {
        outcome.kind = AlignOutcome::Cancelled;
        return outcome;
    }
    // Written as a negated comparison so that a NaN fit is refused too.
    if (!(outcome.fit <= kMaxFitRatio)) {
        outcome.kind = AlignOutcome::NotThisText;
        return outcome;
    }
    const WarpPath path = warp(real, synthetic);
    if (path.steps.empty()) {
        outcome.kind = AlignOutcome::NotThisText;
        return outcome;
    }
    // For a frame of the synthetic voice, the first and last frames of the recording that the path
    // pairs with it.
    const FrameMap map = mapFrames(path, synthetic.frames());
    const int lastFrame = static_cast<int>(synthetic.frames()) - 1;
    constexpr qint64 kFrameUs = 1'000'000LL * kHopSamples / kAlignRate;
    // Music or a pause before a sentence may be taken as its first frame held long, and after it
    // as its last: the start is read a few frames in and the end a few frames before, counted
    // back at the synthetic pace.
    constexpr int kInset = 5;
    for (size_t k = 0; k < sentences.size(); ++k) {
        const auto [from, to] = synthesis->spans[k];
        auto [begin, end] = voicedFrames(synthesis->samples, from, to);
        // The spans come from sample counts, which may give a frame beyond the last one with
        // features. The limit keeps the lookups inside the map.
        begin = std::min(begin, lastFrame);
        end = std::min(end, lastFrame);
        qint64 start = map.first[static_cast<size_t>(begin)];
        qint64 stop = map.last[static_cast<size_t>(end)];
        // Suppose first[begin] is 100 because a pause was taken into it, and the next frames map
        // to 180, 181 and so on. Then c = 1 gives 179 and c = 2 gives 179, so start moves from 100
        // to 179. The end is pulled back in the same way. The condition keeps both lookups within
        // a short sentence.
        for (int c = 1; c <= kInset && begin + c <= end; ++c) {
            start = std::max<qint64>(start, map.first[static_cast<size_t>(begin + c)] - c);
            stop = std::min<qint64>(stop, map.last[static_cast<size_t>(end - c)] + c);
        }
        const qint64 startUs = start * kFrameUs;
        // stop is the last frame that sounds, so the end is where the next frame begins.
        const qint64 endUs = (stop + 1) * kFrameUs;
        // In a badly matched sentence the two corrections can cross. It then gets zero length
        // rather than an end before its start.
        outcome.sentences.push_back({sentences[k], startUs, std::max(startUs, endUs)});
    }
    outcome.kind = AlignOutcome::Aligned;
    return outcome;
}

// The stem is the path without its extension. The first name that exists wins, so the order of the
// list decides when there are several recordings.
QString recordingBeside(const QString& textStem) {
    static const char* const kExtensions[] = {".mp3", ".MP3",  ".Mp3", ".ogg", ".opus",
                                              ".m4a", ".flac", ".wav", ".wma", ".WAV"};
    for (const char* extension : kExtensions) {
        const QString candidate = textStem + QLatin1String(extension);
        if (isRegularFile(candidate))
            return candidate;
    }
    return {};
}

// The hash turns a path of any length into 40 hex digits without slashes, fit for a file name. It
// depends on the path and not on the contents; the key kept inside the file tells whether the
// contents have changed.
QString alignmentCachePath(const QString& cacheFolder, const QString& textPath) {
    const QByteArray id =
        QCryptographicHash::hash(absoluteNative(textPath), QCryptographicHash::Sha1).toHex();
    return cacheFolder + QStringLiteral("/reader-alignments/") + QString::fromLatin1(id) +
           QStringLiteral(".txt");
}

AlignmentKey alignmentKey(const QString& textPath, const QString& audioPath) {
    const QFileInfo text(QFile::decodeName(absoluteNative(textPath)));
    const QFileInfo audio(QFile::decodeName(absoluteNative(audioPath)));
    return {text.size(), text.lastModified().toMSecsSinceEpoch(), audio.size(),
            audio.lastModified().toMSecsSinceEpoch()};
}

// Every way out delivers its result through the event loop, not from inside the constructor. The
// creator can therefore connect to finished() after construction and still receive it.
VoiceTimeline::VoiceTimeline(const QString& text, const QString& textPath,
                             const QString& cacheFolder, QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>()) {
    channel_->owner = this;
    const qsizetype slash = textPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = textPath.lastIndexOf(QLatin1Char('.'));
    // A dot counts as the start of an extension just when it is after the last slash: "/a/01.txt"
    // gives "/a/01", while "/a.b/text" stays whole.
    const QString audio = recordingBeside(dot > slash ? textPath.left(dot) : textPath);
    if (audio.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                take({AlignOutcome::NoRecording, {}, 0}, false);
            },
            Qt::QueuedConnection);
        return;
    }
    // Taken before the work starts. If a file changes during it, the result is kept under the old
    // key and does not match at the next opening.
    key_ = alignmentKey(textPath, audio);
    if (!cacheFolder.isEmpty()) {
        cachePath_ = alignmentCachePath(cacheFolder, textPath);
        QFile file;
        if (openRegularFile(cachePath_, file)) {
            // Nothing returned means that the kept file does not serve. An empty list is a real
            // answer: the text was found not to match, and the work is not repeated.
            const auto kept = parseAlignment(file.read(4 * 1024 * 1024), key_, text.size());
            if (kept) {
                AlignOutcome outcome{
                    kept->empty() ? AlignOutcome::NotThisText : AlignOutcome::Aligned, *kept, 0};
                QMetaObject::invokeMethod(
                    this, [this, outcome] { take(outcome, true); }, Qt::QueuedConnection);
                return;
            }
        }
    }
    // Captures copies and the shared channel but not this, as the timeline may be gone while the
    // thread still runs.
    worker_ = std::thread([text, audio, channel = channel_] {
        // Sound and windows come first: the work takes what the machine has left.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        AlignOutcome outcome = alignText(text, audio, &channel->cancel);
        // Held while the call is posted. The destructor takes the same mutex to clear owner, so
        // the timeline cannot go between the check and the posting.
        const std::lock_guard lock(channel->mutex);
        if (outcome.kind == AlignOutcome::Cancelled || !channel->owner)
            return;
        // Dropped with the event if the timeline goes before it is delivered.
        VoiceTimeline* owner = channel->owner;
        QMetaObject::invokeMethod(
            owner, [owner, outcome = std::move(outcome)] { owner->take(outcome, false); },
            Qt::QueuedConnection);
    });
}

// Clearing owner under the mutex waits for a worker that is just posting, and afterwards no worker
// can reach this object. The thread must be joined or detached before its member is destroyed, or
// the program would be terminated.
VoiceTimeline::~VoiceTimeline() {
    {
        const std::lock_guard lock(channel_->mutex);
        channel_->owner = nullptr;
    }
    channel_->cancel.store(true);
    // At its lowest priority on a busy machine the work may take long to see the cancel: it ends
    // on its own, and a closing reader does not wait for it.
    if (worker_.joinable())
        worker_.detach();
}

void VoiceTimeline::take(const AlignOutcome& outcome, bool fromCache) {
    // The worker posts its result as its last act, so this join is short. No worker was started
    // for a kept result or a missing recording.
    if (worker_.joinable())
        worker_.join();
    fromCache_ = fromCache;
    switch (outcome.kind) {
    case AlignOutcome::Aligned:
        state_ = Aligned;
        sentences_ = outcome.sentences;
        break;
    case AlignOutcome::NoVoice:
        state_ = Proportion;
        note_ = QStringLiteral("нет голоса для языка текста");
        break;
    case AlignOutcome::NotThisText:
        state_ = Proportion;
        note_ = QStringLiteral("текст не совпадает с записью");
        break;
    case AlignOutcome::NoRecording:
    case AlignOutcome::Cancelled:
        state_ = Proportion;
        note_ = QStringLiteral("запись фрагмента не читается");
        break;
    }
    // Kept: the alignment, or that the text is not the recording's (no sentences).
    if (!fromCache && !cachePath_.isEmpty() &&
        (outcome.kind == AlignOutcome::Aligned || outcome.kind == AlignOutcome::NotThisText)) {
        const QString native = QFile::decodeName(toNative(cachePath_));
        QDir().mkpath(QFileInfo(native).absolutePath());
        writeFileAtomically(native, formatAlignment(key_, sentences_));
    }
    // Comes last, because the receivers read state(), note() and sentences() at once.
    emit finished();
}

} // namespace ortavina::reader
