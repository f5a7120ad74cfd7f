// Read-along by the voice: the features and the warping on their own, and the aligner on
// fragments narrated by another voice of the synthesiser, changed by sox as a reader and a room
// would change them.
#include "reader/alignment.h"
#include "reader/voicealign.h"
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ortavina;
using namespace ortavina::reader;
using namespace ortavina::test;

namespace {

// Fills one flat array, kFeatureSize values to a frame. The generator is passed by reference, so a
// second call gives a different sequence, yet each run repeats the same ones from the test's fixed
// seed.
Features randomFeatures(int frames, std::mt19937& random) {
    std::normal_distribution<float> normal;
    Features f;
    for (int i = 0; i < frames * kFeatureSize; ++i)
        f.values.push_back(normal(random));
    return f;
}

// b's frames each repeated as counts say.
Features stretched(const Features& b, const std::vector<int>& counts) {
    // With counts {2, 1, 3} the result holds b's frames 0, 0, 1, 2, 2, 2.
    Features a;
    for (qsizetype j = 0; j < b.frames(); ++j)
        for (int r = 0; r < counts[static_cast<size_t>(j)]; ++r)
            a.values.insert(a.values.end(), b.frame(j), b.frame(j) + kFeatureSize);
    return a;
}

// The fast transform works in place on sizes that are powers of two, 1 included, and is held
// against the sum written out from the definition.
TEST(VoiceAlignment, FftAgreesWithThePlainTransform) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    for (const size_t n : {1u, 2u, 8u, 64u, 512u}) {
        std::vector<std::complex<float>> data(n);
        for (auto& x : data)
            x = {uniform(random), uniform(random)};
        std::vector<std::complex<float>> fast = data;
        fft(fast);
        for (size_t k = 0; k < n; ++k) {
            // Summed in double, so the reference's own rounding stays far below the tolerance. The
            // sign is the forward one and nothing is scaled: a transform that divided by n would
            // fail here.
            std::complex<double> sum;
            for (size_t t = 0; t < n; ++t)
                sum += std::complex<double>(data[t]) *
                       std::polar(1.0, -2 * M_PI * static_cast<double>(k * t) / n);
            EXPECT_NEAR(fast[k].real(), sum.real(), 1e-3) << n << " " << k;
            EXPECT_NEAR(fast[k].imag(), sum.imag(), 1e-3) << n << " " << k;
        }
    }
}

TEST(VoiceAlignment, FeaturesFollowTheSoundNotItsLoudness) {
    // A tone that changes pitch halfway: the frames of each half alike, the halves apart.
    std::vector<float> tone;
    // kAlignRate samples are one second of sound: 300 Hz in the first half, 2500 Hz in the second.
    for (int i = 0; i < kAlignRate; ++i)
        tone.push_back(static_cast<float>(
            std::sin(2 * M_PI * (i < kAlignRate / 2 ? 300 : 2500) * i / kAlignRate)));
    const Features f = computeFeatures(tone);
    // Only whole windows become frames. The first takes kWindowSamples and each further one needs
    // kHopSamples more; the integer division drops an incomplete tail.
    ASSERT_EQ(f.frames(), (kAlignRate - kWindowSamples) / kHopSamples + 1);
    // Euclidean distance between two frames.
    auto gap = [](const float* x, const float* y) {
        double sum = 0;
        for (int k = 0; k < kFeatureSize; ++k)
            sum += (x[k] - y[k]) * (x[k] - y[k]);
        return std::sqrt(sum);
    };
    // Frames 5 and 40 both lie before the change of pitch, frame 80 after it.
    EXPECT_LT(gap(f.frame(5), f.frame(40)), 0.2);
    EXPECT_GT(gap(f.frame(5), f.frame(80)), 2.0);
    // Each coefficient averages to zero over the whole sound, so a constant offset in it cannot
    // remain in the features.
    for (int c = 0; c < kFeatureSize; ++c) {
        double mean = 0;
        for (qsizetype t = 0; t < f.frames(); ++t)
            mean += f.frame(t)[c];
        EXPECT_NEAR(mean / static_cast<double>(f.frames()), 0, 1e-3);
    }
    // Louder by 20 dB: the same features.
    std::vector<float> louder = tone;
    // Ten times the amplitude is 20 · log10(10) = 20 dB. The samples now go beyond ±1, which the
    // features must take as they are.
    for (float& s : louder)
        s *= 10;
    const Features g = computeFeatures(louder);
    for (size_t i = 0; i < f.values.size(); ++i)
        ASSERT_NEAR(f.values[i], g.values[i], 1e-2) << i;
    // One sample short of a window gives no frame at all, rather than a padded one.
    EXPECT_EQ(computeFeatures(std::vector<float>(kWindowSamples - 1)).frames(), 0);
}

// Stretches a random sequence by known counts and asks warp to find them again. Random frames
// differ from one another, so the only path without cost pairs each frame with its own copies, and
// the right answer is known exactly.
TEST(VoiceAlignment, WarpingFindsTheStretchBackInLinearMemoryAsTheWholeGridDoes) {
    std::mt19937 random(11);
    struct Case {
        int frames;
        int maxRepeat;
    };
    for (const Case c : {Case{40, 3}, Case{300, 2}, Case{2500, 4}}) {
        const Features b = randomFeatures(c.frames, random);
        std::vector<int> counts;
        std::uniform_int_distribution<int> repeat(1, c.maxRepeat);
        for (int j = 0; j < c.frames; ++j)
            counts.push_back(repeat(random));
        const Features a = stretched(b, counts);
        const WarpPath banded = warp(a, b, 8);
        ASSERT_FALSE(banded.steps.empty());
        // The path runs from the first pair of frames to the last, so neither sequence has an end
        // left out.
        EXPECT_EQ(banded.steps.front(), std::make_pair(0, 0));
        EXPECT_EQ(banded.steps.back(),
                  std::make_pair(static_cast<int>(a.frames()) - 1, c.frames - 1));
        for (size_t s = 1; s < banded.steps.size(); ++s) {
            // A step goes forward by one frame in either sequence or in both. It never goes back,
            // skips a frame or stands still.
            const int di = banded.steps[s].first - banded.steps[s - 1].first;
            const int dj = banded.steps[s].second - banded.steps[s - 1].second;
            ASSERT_TRUE((di == 0 || di == 1) && (dj == 0 || dj == 1) && di + dj > 0);
        }
        // Each frame of b found where its copies begin.
        const FrameMap map = mapFrames(banded, b.frames());
        // The index in a where the copies of b's frame j begin. With counts {2, 1, 3} the first
        // copies are at 0, 2, 3 and the last at 1, 2, 5, which is why it moves on between the two
        // checks.
        int at = 0;
        for (int j = 0; j < c.frames; ++j) {
            EXPECT_EQ(map.first[static_cast<size_t>(j)], at) << c.frames << " " << j;
            at += counts[static_cast<size_t>(j)];
            EXPECT_EQ(map.last[static_cast<size_t>(j)], at - 1) << c.frames << " " << j;
        }
        EXPECT_NEAR(banded.meanCost, 0, 1e-6);
        // The whole grid needs a cell for each pair of frames. 300 frames against at most 600 make
        // 180,000 cells, while 2500 against at least 2500 pass six million, so the largest case is
        // left to the band alone.
        if (static_cast<qint64>(a.frames()) * c.frames < 2'000'000) {
            // Unrelated sequences: the band finds the best path the whole grid finds.
            const Features other = randomFeatures(static_cast<int>(a.frames()), random);
            EXPECT_NEAR(warp(other, b, 8).meanCost, warpFull(other, b).meanCost, 1e-3);
            // Shows that the comparison above means something: the two costs agree at a clearly
            // large value, not because both are close to zero.
            EXPECT_GT(warpFull(other, b).meanCost, 2.0);
        }
    }
    // An empty sequence has no path, and the result has no steps.
    EXPECT_TRUE(warp(Features{}, randomFeatures(3, random)).steps.empty());
}

// Times are in microseconds. The 0.3 s gap after the first sentence is bridged, so at 8.1 s the
// mark stays on it; the 3 s gap after the second is not, and 9.5 s has no mark. After the last
// sentence there is nothing to bridge to, so 13.2 s has none either. A start belongs to its
// sentence: 6,000,000 is marked, 5,999,999 is not.
TEST(VoiceAlignment, TheMarkIsTheSentenceSpokenAndNoneInMusicOrLongPauses) {
    const std::vector<TimedSentence> s = {
        {{0, 10}, 6'000'000, 8'000'000},
        {{11, 20}, 8'300'000, 9'000'000},
        {{21, 30}, 12'000'000, 13'000'000},
    };
    struct Case {
        qint64 at;
        Passage expected;
    };
    for (const Case c : {Case{0, {}}, Case{5'999'999, {}}, Case{6'000'000, {0, 10}},
                         Case{8'100'000, {0, 10}}, Case{8'300'000, {11, 20}}, Case{9'500'000, {}},
                         Case{12'500'000, {21, 30}}, Case{13'200'000, {}}}) {
        EXPECT_EQ(sentenceAt(s, c.at), c.expected) << c.at;
    }
    EXPECT_EQ(sentenceAt({}, 5), Passage{});
}

// The aligner's list and the reader's own passageAt have to agree on the boundaries, or the mark
// would cover something other than the sentence that was timed. Initials such as "А. С." do not
// end a sentence, and the white space around sentences belongs to none.
TEST(VoiceAlignment, TheSentencesAreThoseTheReaderMarks) {
    const QString text = QStringLiteral("Первое. А. С. Пушкин родился давно!\n\n  Третье?  ");
    const std::vector<Passage> s = splitSentences(text);
    ASSERT_EQ(s.size(), 3u);
    for (const Passage& p : s)
        EXPECT_EQ(passageAt(text, p.start), p);
    EXPECT_EQ(text.mid(s[1].start, s[1].end - s[1].start),
              QStringLiteral("А. С. Пушкин родился давно!"));
    // White space alone holds no sentence.
    EXPECT_TRUE(splitSentences(QStringLiteral(" \n ")).empty());
}

TEST(VoiceAlignment, AKeptAlignmentIsReadBackOnlyWhole) {
    const AlignmentKey key{100, 1700000000000, 5000, 1700000000001};
    const std::vector<TimedSentence> s = {{{0, 10}, 6'000'000, 8'000'000},
                                          {{11, 20}, 8'300'000, 9'000'000}};
    // The third argument of parseAlignment is the length of the text: 20 is exactly where the last
    // passage ends, so it is still accepted.
    const QByteArray bytes = formatAlignment(key, s);
    EXPECT_EQ(parseAlignment(bytes, key, 20), s);
    // An alignment without sentences is a valid result and comes back as an empty list, which
    // callers can tell from the empty optional given for unusable bytes.
    EXPECT_EQ(parseAlignment(formatAlignment(key, {}), key, 20), std::vector<TimedSentence>{});
    AlignmentKey touched = key;
    // One millisecond's difference in the recording's time is enough to make a kept alignment
    // stale.
    touched.audioMtimeMs += 1;
    QByteArray reversed = bytes;
    // The second sentence would now start at 5.0 s, before the first one's 6.0 s. Times that run
    // backwards are refused even though each line reads well by itself.
    reversed.replace("8300000 9000000", "5000000 9000000");
    // Among the rows: a file cut short, a letter in place of a number, a sentence count far above
    // the lines that follow, and a passage ending at 21 in a text of 20 characters. One bad field
    // discards the whole file; no part of it is used.
    const QByteArray cases[] = {
        {},
        "garbage",
        bytes.left(bytes.size() - 12),
        QByteArray(bytes).replace("20 ", "x "),
        QByteArray(bytes).replace("\n2\n", "\n99999999999\n"),
        reversed,
        QByteArray(bytes).replace("\n11 20", "\n11 21"),
        QByteArray(4096, '\0'),
    };
    for (const QByteArray& c : cases)
        EXPECT_FALSE(parseAlignment(c, key, 20)) << c.left(200).toStdString();
    // The bytes are intact here and only the key differs, so it is the key alone that refuses
    // them.
    EXPECT_FALSE(parseAlignment(bytes, touched, 20));
}

// Fragments narrated by the synthesiser's command-line program with a voice, rate and pitch of
// their own, each sentence changed by sox, laid out with music and pauses, room noise under all.
struct Piece {
    QString sentence;
    // A factor on the synthesiser's own pace: 0.5 takes twice as long.
    double tempo = 1.0;
    // Hundredths of a semitone: 150 raises the voice by one and a half.
    int cents = 0;
    double pauseAfter = 0.35; // seconds
};

// A narrated text together with the truth about it. Element k of passages and element k of spoken
// describe the same sentence, one in characters and the other in time.
struct Fragment {
    QString text;
    QString audioPath;
    std::vector<Passage> passages;
    std::vector<std::pair<qint64, qint64>> spoken; // microseconds, per sentence
    qint64 lengthUs = 0;
};

// Builds recordings whose timing is known. It needs sox, espeak-ng and lame to be installed. The
// files live in its temporary folder, so a Fragment's audioPath is good only as long as its
// Narrator exists.
class Narrator {
public:
    Narrator() { EXPECT_TRUE(dir_.isValid()); }

    // Each sentence is synthesised to a file of its own and appended to the samples so far, so its
    // place in the recording is counted rather than guessed. Music comes first, a pause follows
    // each sentence, and the noise is mixed in once the length is known.
    Fragment make(const QString& name, const std::vector<Piece>& pieces, double musicSeconds,
                  double speed) {
        Fragment f;
        std::vector<float> audio;
        if (musicSeconds > 0) {
            const QString music = path(name + QStringLiteral("-music.wav"));
            QStringList args = {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                QStringLiteral("-c"), QStringLiteral("1"),  music};
            const int notes[] = {262, 330, 392, 523, 392, 330, 294, 349, 440, 349, 294, 247};
            // Notes of half a second, two for each second asked for: 6.0 gives 12, one pass
            // through the table.
            for (int i = 0; i < static_cast<int>(musicSeconds * 2); ++i) {
                // A colon starts a new chain of effects in sox, whose sound follows the previous
                // one in the same output file.
                if (i > 0)
                    args << QStringLiteral(":");
                args << QStringLiteral("synth") << QStringLiteral("0.5") << QStringLiteral("pluck")
                     << QString::number(notes[i % 12]) << QStringLiteral("vol")
                     << QStringLiteral("0.5");
            }
            run(QStringLiteral("sox"), args);
            audio = decodeAudio(music);
        }
        for (size_t k = 0; k < pieces.size(); ++k) {
            const Piece& p = pieces[k];
            if (k > 0)
                f.text += k % 4 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
            // Noted after the separator is added and before the sentence is, so the passage starts
            // at the sentence's first character and its end is one past the last.
            f.passages.push_back({f.text.size(), f.text.size() + p.sentence.size()});
            f.text += p.sentence;
            const QString raw = path(QStringLiteral("%1-%2.wav").arg(name).arg(k));
            const QString changed = path(QStringLiteral("%1-%2-sox.wav").arg(name).arg(k));
            run(QStringLiteral("espeak-ng"),
                {QStringLiteral("-v"), QStringLiteral("ru+m3"), QStringLiteral("-s"),
                 QStringLiteral("150"), QStringLiteral("-p"), QStringLiteral("65"),
                 QStringLiteral("-w"), raw, p.sentence});
            // tempo changes the length without the pitch, and pitch the reverse. The fragment's
            // speed multiplies the sentence's own: 1.12 at speed 2.0 becomes 2.24.
            run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), changed,
                                        QStringLiteral("tempo"), QString::number(p.tempo * speed),
                                        QStringLiteral("pitch"), QString::number(p.cents)});
            const std::vector<float> voice = decodeAudio(changed);
            EXPECT_FALSE(voice.empty()) << changed.toStdString();
            // The sentence is spoken from its first loud sample to its last.
            qsizetype first = 0;
            // For an empty voice this is -1, so neither loop below runs and no sample is touched.
            qsizetype last = static_cast<qsizetype>(voice.size()) - 1;
            while (first < last && std::abs(voice[static_cast<size_t>(first)]) < 0.02f)
                ++first;
            while (last > first && std::abs(voice[static_cast<size_t>(last)]) < 0.02f)
                --last;
            // The samples before this sentence, taken before its voice is appended; adding it
            // turns places in the voice into places in the fragment. It is 64 bits wide because
            // the product with a million outgrows 32 bits within the first second.
            const qint64 at = static_cast<qint64>(audio.size());
            f.spoken.emplace_back((at + first) * 1'000'000 / kAlignRate,
                                  (at + last) * 1'000'000 / kAlignRate);
            audio.insert(audio.end(), voice.begin(), voice.end());
            // The pauses shrink with the speed as well: 0.35 s at speed 2.0 is 0.175 s.
            audio.insert(audio.end(), static_cast<size_t>(p.pauseAfter / speed * kAlignRate), 0.f);
        }
        // The room: a steady hiss and hum some 35 dB under the voice.
        const QString room = path(name + QStringLiteral("-room.wav"));
        // Made one second longer than the sound it goes under, so the noise does not run out
        // before the last sentence.
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
             QStringLiteral("-c"), QStringLiteral("1"), room, QStringLiteral("synth"),
             QString::number(static_cast<double>(audio.size()) / kAlignRate + 1),
             QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.015")});
        const std::vector<float> noise = decodeAudio(room);
        for (size_t i = 0; i < audio.size() && i < noise.size(); ++i)
            audio[i] += noise[i];
        const QString wav = path(name + QStringLiteral(".wav"));
        writeWav(wav, audio);
        f.audioPath = path(name + QStringLiteral(".mp3"));
        run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                     QStringLiteral("64"), wav, f.audioPath});
        f.lengthUs = static_cast<qint64>(audio.size()) * 1'000'000 / kAlignRate;
        return f;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    // gtest's ASSERT macros return from the function they stand in, so a failure ends run but not
    // make, which goes on with the file missing; the check for an empty voice then reports it as
    // well. Waiting also fails when the program cannot be started.
    static void run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        ASSERT_EQ(p.exitCode(), 0)
            << program.toStdString() << p.readAllStandardError().toStdString();
    }
    // Writes mono PCM with 16 bits to a sample.
    static void writeWav(const QString& path, const std::vector<float>& samples) {
        QByteArray data;
        for (const float s : samples) {
            // The added noise can push a sample past ±1, and converting a float that does not fit
            // into int16_t is undefined, so it is clamped first. 1.0 becomes 32767.
            const auto v = static_cast<int16_t>(std::clamp(s, -1.f, 1.f) * 32767);
            data.append(reinterpret_cast<const char*>(&v), 2);
        }
        auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
        // The 36 counts the header bytes after the size field: 4 for "WAVE", 8 + 16 for the format
        // chunk and 8 for the head of the data chunk. The byte rate is kAlignRate * 2, one channel
        // of two-byte samples.
        QByteArray out = "RIFF" + u32(36 + static_cast<quint32>(data.size())) + "WAVEfmt " +
                         u32(16) + u16(1) + u16(1) + u32(kAlignRate) + u32(kAlignRate * 2) +
                         u16(2) + u16(16) + "data" + u32(static_cast<quint32>(data.size())) + data;
        writeFile(path, out);
    }

    QTemporaryDir dir_;
};

struct Score {
    double share = 0;  // of the time a sentence is spoken, the mark on it
    double worstS = 0; // the largest error of a sentence's start
};

// Walks through the spoken stretches in steps of 10 ms and asks sentenceAt what it would mark
// there. A sentence of 2 s gives 200 questions; a mark that comes 0.1 s late misses 10 of them, a
// share of 0.95. Pauses are not asked about, so a mark held over a gap costs nothing.
Score measure(const Fragment& f, const std::vector<TimedSentence>& found) {
    Score score;
    qint64 spoken = 0;
    qint64 right = 0;
    for (size_t k = 0; k < f.spoken.size(); ++k) {
        for (qint64 t = f.spoken[k].first; t < f.spoken[k].second; t += 10'000) {
            ++spoken;
            right += sentenceAt(found, t) == f.passages[k] ? 1 : 0;
        }
        // Fewer sentences may have been found than were spoken. Starts are compared by index,
        // which presumes that found lists the sentences in the order of the text.
        if (k < found.size())
            score.worstS =
                std::max(score.worstS,
                         std::abs(static_cast<double>(found[k].startUs - f.spoken[k].first)) / 1e6);
    }
    score.share = spoken ? static_cast<double>(right) / static_cast<double>(spoken) : 0;
    return score;
}

const QString kPlain[] = {
    QStringLiteral("Осенью в деревне становится тихо и пусто."),
    QStringLiteral("Птицы улетают на юг, а по утрам на траве лежит иней."),
    QStringLiteral("Старик каждый день ходил к реке и подолгу смотрел на воду."),
    QStringLiteral("Он вспоминал свою молодость, друзей и долгие летние вечера."),
    QStringLiteral("Внук приезжал к нему только на каникулы."),
    QStringLiteral("Тогда дом наполнялся шумом, смехом и запахом пирогов."),
    QStringLiteral("Вечерами они вместе читали книги у печки."),
    QStringLiteral("Мальчик любил истории о путешествиях и дальних странах."),
    QStringLiteral("Однажды старик рассказал ему о своём первом плавании."),
    QStringLiteral("Корабль попал в шторм, и команда три дня боролась с волнами."),
    QStringLiteral("Все уцелели, но с тех пор он больше не выходил в море."),
    QStringLiteral("Внук слушал, затаив дыхание, и не заметил, как уснул."),
};

// Figures are short on the page and long in the ear: "1961" is four characters but several words.
// Timing by the share of characters would drift here, so the voice really has to be followed.
const QString kDates[] = {
    QStringLiteral("Двенадцатого апреля человек впервые полетел в космос."),
    QStringLiteral("Это случилось 12 апреля 1961 года."),
    QStringLiteral("Полёт продолжался 108 минут."),
    QStringLiteral("Корабль облетел Землю на высоте около 300 километров."),
    QStringLiteral("В 1812 году армия насчитывала 600 тысяч солдат."),
    QStringLiteral("До Москвы они дошли к 14 сентября."),
    QStringLiteral("Пожар бушевал 6 дней и уничтожил 3 четверти города."),
    QStringLiteral("Отступление началось 19 октября."),
    QStringLiteral("Из похода вернулись лишь 27 тысяч человек."),
    QStringLiteral("Об этих событиях написано больше 15 000 книг."),
};

// Five settings taken in turn, so neighbouring sentences differ in pace and pitch: the first is
// left as it is, the second is 12 % faster and one and a half semitones higher.
std::vector<Piece> pieces(std::span<const QString> sentences) {
    std::vector<Piece> out;
    const double tempos[] = {1.0, 1.12, 0.9, 1.05, 0.95};
    const int cents[] = {0, 150, -120, 60, -60};
    for (size_t k = 0; k < sentences.size(); ++k)
        out.push_back({sentences[k], tempos[k % 5], cents[k % 5]});
    return out;
}

// Asserts the alignment is had, and measures it.
Score alignAndMeasure(const Fragment& f, std::vector<TimedSentence>* found = nullptr) {
    // The scores pair sentences by index, so the text must split into exactly the pieces it was
    // built from.
    EXPECT_EQ(splitSentences(f.text), f.passages);
    const AlignOutcome outcome = alignText(f.text, f.audioPath);
    // Handed over before the kind is checked, so the caller's list is set on a failed alignment
    // too.
    if (found)
        *found = outcome.sentences;
    EXPECT_EQ(outcome.kind, AlignOutcome::Aligned) << "fit " << outcome.fit;
    // The empty score has a share of 0, so the caller's own limit fails as well.
    if (outcome.kind != AlignOutcome::Aligned)
        return {};
    EXPECT_EQ(outcome.sentences.size(), f.passages.size());
    const Score s = measure(f, outcome.sentences);
    std::printf("share on the spoken sentence %.1f %%, worst start error %.2f s, fit %.2f\n",
                s.share * 100, s.worstS, outcome.fit);
    return s;
}

TEST(VoiceAlignment, EvenlyReadFragment) {
    Narrator n;
    const Fragment f = n.make(QStringLiteral("even"), pieces(kPlain), 0, 1.0);
    EXPECT_GE(alignAndMeasure(f).share, 0.97);
}

TEST(VoiceAlignment, MusicDatesALongPauseAndASlowSentence) {
    Narrator n;
    std::vector<Piece> p = pieces(kDates);
    // The pause follows sentence 4, so its middle lies between the end of spoken[4] and the start
    // of spoken[5], where the last check looks.
    p[4].pauseAfter = 4.0; // a long pause mid-way
    p[6].tempo = 0.5;      // one sentence read at half speed
    const Fragment f = n.make(QStringLiteral("dates"), p, 6.0, 1.0);
    std::vector<TimedSentence> found;
    const Score s = alignAndMeasure(f, &found);
    EXPECT_GE(s.share, 0.95);
    EXPECT_LE(s.worstS, 0.5);
    // No sentence in the music, nor in the middle of the long pause.
    EXPECT_EQ(sentenceAt(found, 3'000'000), Passage{});
    EXPECT_EQ(sentenceAt(found, (f.spoken[4].second + f.spoken[5].first) / 2), Passage{});
}

TEST(VoiceAlignment, FragmentAtTwiceTheSpeed) {
    Narrator n;
    // Speed 2.0 shortens the voice and the pauses alike, on top of each sentence's own tempo.
    const Fragment f = n.make(QStringLiteral("fast"), pieces(kPlain), 0, 2.0);
    EXPECT_GE(alignAndMeasure(f).share, 0.97);
}

} // namespace

namespace {

QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The kind tells why the voice could not be followed. What matters to a caller is the last check:
// none of these outcomes brings sentences along, so there is nothing that could be marked by
// mistake.
TEST(VoiceAlignment, FallsBackToTheShareOfTimeWhereTheVoiceCannotBeFollowed) {
    Narrator n;
    const Fragment f = n.make(QStringLiteral("even"), pieces(kPlain), 0, 1.0);
    QString dates;
    // Proper Russian in the same language as the recording, so only the poor fit of the words can
    // show that it is another text.
    for (const QString& s : kDates)
        dates += s + QLatin1Char(' ');
    // An MPEG frame begins with a 0xFF byte. None occurs here, so the file exists and has a size
    // but holds no sound.
    writeFile(n.path(QStringLiteral("noise.mp3")), QByteArray(200000, '\x5a'));
    std::mt19937 random(3);
    QByteArray binary;
    // One MiB of random bytes, each the low byte of a generator value; read as Latin-1 below, they
    // become text with no language in it.
    for (int i = 0; i < 1 << 20; ++i)
        binary.append(static_cast<char>(random()));
    QString prose;
    // size() counts characters, so this makes more than four million of them, far beyond what a
    // recording of twelve sentences can hold.
    while (prose.size() < 4 * 1024 * 1024)
        prose += QStringLiteral("Это обычное предложение, ничем не примечательное. ");
    struct Case {
        const char* name;
        QString text;
        QString audio;
        AlignOutcome::Kind expected;
    };
    const Case cases[] = {
        {"no voice for the language", QStringLiteral("ქართული ენა ძალიან ლამაზია. ").repeated(20),
         f.audioPath, AlignOutcome::NoVoice},
        {"another text", dates, f.audioPath, AlignOutcome::NotThisText},
        {"a recording that is not one", f.text, n.path(QStringLiteral("noise.mp3")),
         AlignOutcome::NoRecording},
        {"no recording", f.text, n.path(QStringLiteral("missing.mp3")), AlignOutcome::NoRecording},
        {"a binary text", QString::fromLatin1(binary), f.audioPath, AlignOutcome::NotThisText},
        {"a huge text", prose, f.audioPath, AlignOutcome::NotThisText},
    };
    for (const Case& c : cases) {
        const AlignOutcome outcome = alignText(c.text, c.audio);
        EXPECT_EQ(outcome.kind, c.expected) << c.name << " fit " << outcome.fit;
        EXPECT_TRUE(outcome.sentences.empty()) << c.name;
    }
}

TEST(VoiceAlignment, TheAlignmentIsKeptAndAKeptOneThatIsDamagedIsFoundAgain) {
    Narrator n;
    const Fragment f = n.make(QStringLiteral("even"), pieces(kPlain), 0, 1.0);
    QTemporaryDir home;
    // Only the text's path is given to VoiceTimeline; the recording even.mp3 lies beside it under
    // the same base name.
    const QString textPath = n.path(QStringLiteral("even.txt"));
    writeFile(textPath, f.text.toUtf8());
    // Each call builds a new timeline, as opening the text again would. The spy is attached after
    // the constructor has returned, so finished has to arrive later, through the event loop that
    // wait runs.
    auto timeline = [&] {
        auto t = std::make_unique<VoiceTimeline>(f.text, textPath, home.path());
        QSignalSpy done(t.get(), &VoiceTimeline::finished);
        EXPECT_TRUE(done.wait(120000));
        return t;
    };
    const auto first = timeline();
    ASSERT_EQ(first->state(), VoiceTimeline::Aligned);
    EXPECT_FALSE(first->fromCache());
    EXPECT_EQ(first->sentences().size(), f.passages.size());
    const QString kept = alignmentCachePath(home.path(), textPath);
    ASSERT_TRUE(QFile::exists(kept));

    const auto second = timeline();
    EXPECT_EQ(second->state(), VoiceTimeline::Aligned);
    // The times are the same as before because they were read from the kept file, not worked out
    // again.
    EXPECT_TRUE(second->fromCache());
    EXPECT_EQ(second->sentences(), first->sentences());

    // A right heading with a broken remainder, bytes that are no text, and an empty file: each
    // must lead to a new alignment, not to an error or an empty one.
    for (const QByteArray& damage :
         {QByteArray("ortavina-alignment 1\n1 2 3\n"), QByteArray(3000, '\xff'), QByteArray()}) {
        writeFile(kept, damage);
        const auto again = timeline();
        EXPECT_EQ(again->state(), VoiceTimeline::Aligned);
        EXPECT_FALSE(again->fromCache());
        ASSERT_EQ(again->sentences().size(), first->sentences().size());
        for (size_t k = 0; k < first->sentences().size(); ++k) {
            EXPECT_EQ(again->sentences()[k].passage, first->sentences()[k].passage);
            // Compared within 0.1 s rather than exactly, since these times were worked out anew.
            EXPECT_NEAR(again->sentences()[k].startUs, first->sentences()[k].startUs, 100'000);
        }
        // The damaged file has been replaced, so the next opening can use it again.
        EXPECT_TRUE(fileText(kept).startsWith(QStringLiteral("ortavina-alignment 1\n")));
    }

    // A text that is not the recording's: said so, and kept so.
    const QString other = QStringLiteral("Совсем другой текст о погоде и урожае. ").repeated(20);
    auto t = std::make_unique<VoiceTimeline>(other, textPath, QString());
    QSignalSpy done(t.get(), &VoiceTimeline::finished);
    // finished is emitted for a failed alignment as well, so waiting for it is enough in either
    // case.
    ASSERT_TRUE(done.wait(120000));
    // The timeline stays usable without the voice: it falls back to the share of time, and the
    // note says that the text does not match the recording.
    EXPECT_EQ(t->state(), VoiceTimeline::Proportion);
    EXPECT_EQ(t->note(), QStringLiteral("текст не совпадает с записью"));
}

} // namespace
