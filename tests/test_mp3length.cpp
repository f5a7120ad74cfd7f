// Fragment lengths from their headers, against the engine's own reading of the same files.
#include "platform/mp3length.h"
#include "support.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Half a minute that changes as speech does, several times a second (a tone, a hiss, near
// silence), so that a variable bit rate really varies; encoded by lame with the given options.
struct Encoder {
    QTemporaryDir dir;
    QString wav = dir.path() + "/sound.wav";
    bool ready = false;
    Encoder() {
        const QString parts[4] = {dir.path() + "/a.wav", dir.path() + "/b.wav",
                                  dir.path() + "/c.wav", dir.path() + "/second.wav"};
        const QStringList mono{"-R", "-n", "-r", "22050", "-c", "1"}; // -R: the same noise each run
        ready = run("sox", mono + QStringList{parts[0], "synth", "0.5", "sine", "440"}) &&
                run("sox", mono + QStringList{parts[1], "synth", "0.3", "whitenoise"}) &&
                run("sox",
                    mono + QStringList{parts[2], "synth", "0.2", "sine", "300", "vol", "0.001"}) &&
                run("sox", {parts[0], parts[1], parts[2], parts[3]}) &&
                run("sox", {parts[3], wav, "repeat", "29"});
    }
    QString mp3(const QString& name, const QStringList& options) const {
        const QString out = dir.path() + "/" + name;
        return run("lame", QStringList{"--quiet"} + options + QStringList{wav, out}) ? out
                                                                                     : QString();
    }
};

qint64 engineLengthMs(const QString& path) {
    auto engine = makeMpv();
    engine->Load(path);
    return engine->Length();
}

QByteArray id3v2Tag(int bodySize) {
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((bodySize >> shift) & 0x7F);
    return tag + QByteArray(bodySize, '\0');
}

} // namespace

TEST(FragmentLength, FromTheHeadersWithinOnePercentOfTheEngine) {
    if (QStandardPaths::findExecutable("lame").isEmpty() ||
        QStandardPaths::findExecutable("sox").isEmpty())
        GTEST_SKIP() << "lame or sox missing";
    Encoder enc;
    ASSERT_TRUE(enc.ready);
    const QString vbrTagged = enc.mp3("vbr-xing.mp3", {"-V", "4"});
    ASSERT_FALSE(vbrTagged.isEmpty());
    const qint64 vbrLength = engineLengthMs(vbrTagged);
    ASSERT_GT(vbrLength, 29000);

    const QString junked = enc.dir.path() + "/junk.mp3";
    writeFile(junked, id3v2Tag(700) + QByteArray(1000, '\x5A') +
                          readFile(enc.mp3("cbr-plain.mp3", {"-b", "48", "-t"})));
    const QString joined = enc.dir.path() + "/joined.mp3";
    writeFile(joined, readFile(vbrTagged).repeated(2));

    struct Case {
        const char* what;
        QString file;
        qint64 expected; // -1: what the engine reads of the file itself
    };
    const Case cases[] = {
        {"CBR with an Info tag", enc.mp3("cbr-info.mp3", {"-b", "48"}), -1},
        {"CBR without a tag", enc.mp3("cbr-plain.mp3", {"-b", "48", "-t"}), -1},
        {"VBR with a Xing tag", vbrTagged, -1},
        // The engine only guesses here; the same sound with its tag tells the truth.
        {"VBR without a tag", enc.mp3("vbr-plain.mp3", {"-V", "4", "-t"}), vbrLength},
        {"junk between the ID3v2 tag and the first frame", junked, -1},
        // The first tag counts only the first file's frames.
        {"two tagged VBR files joined", joined, 2 * vbrLength},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.file.isEmpty()) << c.what;
        const qint64 expected = c.expected >= 0 ? c.expected : engineLengthMs(c.file);
        const std::optional<qint64> measured = mp3FileLengthMs(c.file);
        ASSERT_TRUE(measured.has_value()) << c.what;
        EXPECT_NEAR(double(*measured), double(expected), expected * 0.01)
            << c.what << ": the engine says " << expected;
    }
    // A file that ends sooner than its size said (cut short while it is read): counted to its end.
    const QByteArray vbr = readFile(cases[3].file);
    const std::optional<qint64> cut = mp3LengthMs(
        [&vbr](qint64 offset, qint64 length) { return vbr.mid(offset, length); }, vbr.size() * 2);
    ASSERT_TRUE(cut.has_value());
    EXPECT_NEAR(double(*cut), double(vbrLength), vbrLength * 0.01);
}

TEST(FragmentLength, WhatIsNoSoundHasNoLength) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.mp3";
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray(5000, '\0'), QByteArray(5000, '\xFF'), id3v2Tag(100),
          QByteArray("\xFF\xFB\x90\x64", 4).repeated(3), // headers, but no frames behind them
          id3v2Tag(0).left(6) + "\x7F\x7F\x7F\x7F"}) {   // a tag larger than the file
        writeFile(path, bytes);
        EXPECT_FALSE(mp3FileLengthMs(path).has_value()) << bytes.size() << " bytes";
    }
    EXPECT_FALSE(mp3FileLengthMs(dir.path()).has_value()); // a folder
    EXPECT_FALSE(mp3FileLengthMs(dir.path() + "/none.mp3").has_value());
}

TEST(FragmentLength, TheTestToneRepeatedIsMeasuredWhole) {
    const QByteArray tone = readFile(toneMp3());
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.mp3";
    writeFile(path, tone.repeated(20));
    const qint64 engine = engineLengthMs(toneMp3()) * 20;
    const std::optional<qint64> measured = mp3FileLengthMs(path);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(double(*measured), double(engine), engine * 0.01);
}

TEST(FragmentLength, FrameHeaders) {
    struct Case {
        QByteArray header;
        Mp3Frame frame;
    };
    const Case cases[] = {
        // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo, no padding
        {QByteArray("\xFF\xFB\x90\x00", 4), {417, 44100, 1152, 128, 36}},
        // the same with padding, mono
        {QByteArray("\xFF\xFB\x92\xC0", 4), {418, 44100, 1152, 128, 21}},
        // MPEG-2 layer III, 64 kbit/s, 22.05 kHz, mono
        {QByteArray("\xFF\xF3\x80\xC0", 4), {208, 22050, 576, 64, 13}},
        // MPEG-2.5 layer III, 8 kbit/s, 8 kHz, stereo
        {QByteArray("\xFF\xE3\x18\x00", 4), {72, 8000, 576, 8, 21}},
        // MPEG-1 layer II, 192 kbit/s, 48 kHz
        {QByteArray("\xFF\xFD\xA4\x00", 4), {576, 48000, 1152, 192, 0}},
        // MPEG-1 layer I, 32 kbit/s, 32 kHz
        {QByteArray("\xFF\xFF\x18\x00", 4), {48, 32000, 384, 32, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mp3Frame(c.header), c.frame) << c.header.toHex().constData();
    for (const char* bad : {"\xFF\xFB\x00\x00",  // free format
                            "\xFF\xFB\xF0\x00",  // bad bit rate
                            "\xFF\xFB\x9C\x00",  // reserved sample rate
                            "\xFF\xEB\x90\x00",  // reserved version
                            "\xFF\xF9\x90\x00",  // reserved layer
                            "\xFE\xFB\x90\x00"}) // no sync
        EXPECT_FALSE(mp3Frame(QByteArrayView(bad, 4)).has_value()) << bad;
}
