// Listening comforts on the real engine and the real sound server, and the real speech service.
#include "platform/mpvplayer.h"
#include "platform/speech.h"
#include "player/listeningcontrol.h"
#include "support.h"
#include "windows/bookmarkswindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include <signal.h>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// A book of one 20-second tone, played by the built-in player.
struct Heard {
    explicit Heard(SleepTimings timings = {}) : f(makeMpv, {}, {}, timings) {
        book.startIni({"heard", "Слушаю", "start.htm", "mp3"});
        book.pages();
        book.write("mp3/1.mp3", readFile(toneMp3()).repeated(20));
        f.session().FormCreate();
    }
    void press(const char* item) { f.form().command(item)->trigger(); }
    // The test sound server holds back its first two seconds: from then on, the position moves.
    bool soundFlows() {
        return waitUntil([&] { return f.backend().Position() >= 500; }, 8000);
    }
    TempBook book;
    FormFixture f;
};

// The level of the program's stream on the sound server, in percent; -1 when it has none.
int streamLevel() {
    QProcess pactl;
    pactl.start("pactl", {"list", "sink-inputs"});
    pactl.waitForFinished(5000);
    const QString out = QString::fromUtf8(pactl.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(R"(\n\s*Volume:[^\n]*?(\d+)%)").match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The test speech service: what it is given to say goes to a file instead of a voice.
struct SpeechServiceFiles {
    QTemporaryDir dir;
    QString said = dir.path() + "/said.log";
    QString socket = dir.path() + "/speechd.sock";
    // Starts it on socket; false when it does not come up.
    bool start(QProcess& service) const {
        QFile::remove(socket);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORTAVINA_SPEECH_LOG", said);
        service.setProcessEnvironment(env);
        service.start(QStandardPaths::findExecutable("speech-dispatcher"),
                      {"-s", "-t", "0", "-c", "unix_socket", "-S", socket, "-P",
                       dir.path() + "/pid", "-L", dir.path(), "-C",
                       sourceDir() + QStringLiteral("/tests/speechd")});
        return waitUntil([&] { return QFile::exists(socket); }, 5000);
    }
};

bool soundServerHere() {
    return QProcess::execute("pactl", {"info"}) == 0;
}

// What the default sink plays, recorded from its monitor as it comes.
class Monitor {
public:
    static constexpr int kRate = 8000;
    ~Monitor() {
        recorder_.kill();
        recorder_.waitForFinished(3000);
    }
    bool start() {
        const QString sink = pactl({"get-default-sink"}).out;
        QObject::connect(&recorder_, &QProcess::readyReadStandardOutput,
                         [this] { samples_ += recorder_.readAllStandardOutput(); });
        recorder_.start("parec", {"-d", sink + ".monitor", "--raw", "--format=s16le",
                                  QStringLiteral("--rate=%1").arg(kRate), "--channels=1",
                                  "--latency-msec=50"});
        return recorder_.waitForStarted(5000);
    }
    // How much has been recorded, in ms.
    int ms() const { return int(samples_.size() / 2 * 1000 / kRate); }
    // The root mean square of the samples between two times, as a share of full scale.
    double loudness(int fromMs, int toMs) const {
        const qsizetype from = qsizetype(fromMs) * kRate / 1000;
        const qsizetype to =
            std::min<qsizetype>(qsizetype(toMs) * kRate / 1000, samples_.size() / 2);
        double sum = 0;
        for (qsizetype i = from; i < to; ++i) {
            const auto* p = reinterpret_cast<const uchar*>(samples_.constData() + 2 * i);
            const double v = qint16(p[0] | (p[1] << 8)) / 32768.0;
            sum += v * v;
        }
        return to > from ? std::sqrt(sum / double(to - from)) : 0;
    }

private:
    QProcess recorder_;
    QByteArray samples_;
};

} // namespace

TEST(HeardSpeed, TwiceAsFastTheTimeShownIsBookTimeAndABookmarkResumesThere) {
    Heard h;
    for (int i = 0; i < 10; ++i)
        h.press("N35");
    ASSERT_EQ(h.f.playback().Speed(), 20);
    ASSERT_TRUE(h.soundFlows());
    const int from = h.f.backend().Position();
    waitUntil([] { return false; }, 2000);
    const int at = h.f.backend().Position();
    EXPECT_NEAR(at - from, 4000, 500); // two seconds of clock, four of book
    h.f.playback().Timer1Timer();
    EXPECT_EQ(h.f.ui().Time->text(), QStringLiteral("00:%1").arg(at / 1000, 2, 10, QChar('0')));

    h.press("N8");
    const QString place = TZakl::PositionText(h.f.zakl()->Item(0));
    const int marked = place.section(',', 1).toInt();
    EXPECT_NEAR(marked, at, 300);
    h.press("N36");
    ASSERT_EQ(h.f.playback().Speed(), 10);
    h.f.zakl()->SelectFirst();
    QElapsedTimer since;
    since.start();
    h.f.session().ResumeBookmark();
    // A bookmark resumes a second before its place, in book time whatever the speed; it plays on
    // at the book's own pace while the test reads it.
    const int resumed = h.f.backend().Position();
    EXPECT_GE(resumed, marked - 1000 - 150);
    EXPECT_LE(resumed, marked - 1000 + 150 + since.elapsed());
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return h.f.backend().Position() >= resumed + 1500; }, 6000);
    const qint64 took = clock.elapsed();
    EXPECT_GT(took, 1200); // at the book's own pace again
}

TEST(HeardSleep, TheSoundFadesInThePlayerThenPausesWithABookmark) {
    if (!soundServerHere())
        GTEST_SKIP() << "no sound server";
    Heard h(SleepTimings{100, 6000, 100, 500});
    ASSERT_TRUE(h.soundFlows());
    ASSERT_EQ(streamLevel(), 100);
    Monitor heard;
    ASSERT_TRUE(heard.start());
    ASSERT_TRUE(waitUntil([&] { return heard.ms() >= 500; }, 5000));
    const double before = heard.loudness(0, heard.ms());
    ASSERT_GT(before, 0.01) << "the tone is not heard on the sink's monitor";
    int fadeFrom = -1;
    std::vector<int> levels;
    h.press("N37"); // 15 "minutes" of 100 ms: 1.5 s, fading over 6 s from the start
    ASSERT_TRUE(waitUntil(
        [&] {
            if (fadeFrom < 0 && h.f.program->listening().Sleep().Fading())
                fadeFrom = h.f.backend().Position();
            return fadeFrom >= 0;
        },
        3000));
    const int fadeHeardFrom = heard.ms();
    while (h.f.backend().State() == PlayerState::Playing && levels.size() < 150) {
        levels.push_back(streamLevel());
        waitUntil([] { return false; }, 50);
    }
    const int pausedHeardAt = heard.ms();
    EXPECT_EQ(h.f.backend().State(), PlayerState::Paused);
    ASSERT_GE(levels.size(), 5u);
    // The sound server's level for the stream stays where it was: a desktop that remembers it
    // keeps nothing low for the next start.
    EXPECT_EQ(*std::min_element(levels.begin(), levels.end()), 100);
    // What is heard fades all the same, before the pause silences it.
    double quietest = before;
    for (int at = fadeHeardFrom; at + 250 <= pausedHeardAt; at += 250)
        quietest = std::min(quietest, heard.loudness(at, at + 250));
    EXPECT_LT(quietest, before / 2) << "heard at " << before << " before the fade";
    const QString place = TZakl::PositionText(h.f.zakl()->Item(0));
    EXPECT_NEAR(place.section(',', 1).toInt(), fadeFrom, 150);
    // Paused where the fade began: play goes on from there, at the full level again.
    EXPECT_NEAR(h.f.backend().Position(), fadeFrom, 300);
    h.press("N2");
    ASSERT_TRUE(waitUntil([&] { return h.f.backend().Position() > fadeFrom + 2500; }, 8000));
    const int resumedAt = heard.ms();
    ASSERT_TRUE(waitUntil([&] { return heard.ms() >= resumedAt + 500; }, 5000));
    EXPECT_GT(heard.loudness(resumedAt, resumedAt + 500), before * 0.8);
}

namespace {

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A narrator who drops to a murmur: four seconds of a tone at -30 dB, then four at -6 dB.
QByteArray murmurThenShout(const QTemporaryDir& dir) {
    const QString quiet = dir.path() + "/quiet.wav";
    const QString loud = dir.path() + "/loud.wav";
    const QString both = dir.path() + "/both.wav";
    const QString mp3 = dir.path() + "/both.mp3";
    const QStringList tone{"-n", "-r", "44100", "-c", "1"};
    if (!run("sox", tone + QStringList{quiet, "synth", "4", "sine", "440", "vol", "-30dB"}) ||
        !run("sox", tone + QStringList{loud, "synth", "4", "sine", "440", "vol", "-6dB"}) ||
        !run("sox", {quiet, loud, both}) || !run("lame", {"--quiet", "-b", "128", both, mp3}))
        return {};
    return readFile(mp3);
}

// How much louder the second passage is heard than the first on the sink's monitor, in dB.
double heardRise(const QByteArray& fragment, bool even) {
    TempBook book;
    book.startIni({"uneven", "Неровно", "start.htm", "mp3"});
    book.pages();
    book.write("mp3/1.mp3", fragment);
    FormFixture f(makeMpv);
    Monitor heard;
    EXPECT_TRUE(heard.start());
    f.session().FormCreate();
    if (even)
        f.form().command("N40")->trigger();
    EXPECT_EQ(f.program->listening().Settings().evenVoice, even);
    // Each passage heard in its middle: half a second off either edge for the normaliser to
    // settle and for the way from the player to the monitor.
    int marks[4] = {};
    const int at[4] = {1500, 3500, 5500, 7500};
    for (int i = 0; i < 4; ++i) {
        if (!waitUntil([&] { return f.backend().Position() >= at[i]; }, 15000))
            return 0;
        marks[i] = heard.ms();
    }
    const double quiet = heard.loudness(marks[0], marks[1]);
    const double loud = heard.loudness(marks[2], marks[3]);
    EXPECT_GT(quiet, 0.0) << "nothing heard on the sink's monitor";
    return quiet > 0 ? 20 * std::log10(loud / quiet) : 0;
}

} // namespace

TEST(EvenVoiceFilters, TheNormaliserGoesBeforeTheTimeStretch) {
    EXPECT_EQ(audioFilters(false, "speechnorm", false), "");
    EXPECT_EQ(audioFilters(false, "speechnorm", true), "scaletempo2");
    EXPECT_EQ(audioFilters(true, "speechnorm", true),
              "lavfi=[speechnorm=e=16:r=0.02:f=0.01:t=0.01:p=0.9:l=1],scaletempo2");
    EXPECT_TRUE(audioFilters(true, "dynaudnorm", false).startsWith("lavfi=[dynaudnorm="));
}

TEST(HeardEvenVoice, AMurmurAndAShoutComeOutCloseWithItOnAndAsTheyAreWithItOff) {
    if (!soundServerHere())
        GTEST_SKIP() << "no sound server";
    if (QStandardPaths::findExecutable("lame").isEmpty() ||
        QStandardPaths::findExecutable("sox").isEmpty())
        GTEST_SKIP() << "lame or sox missing";
    QTemporaryDir dir;
    const QByteArray fragment = murmurThenShout(dir);
    ASSERT_FALSE(fragment.isEmpty());
    const double plain = heardRise(fragment, false);
    EXPECT_NEAR(plain, 24.0, 1.5); // as recorded: 24 dB apart
    const double even = heardRise(fragment, true);
    EXPECT_LT(even, 10.0);
    EXPECT_GT(even, -10.0); // evened, not turned about
}

TEST(SpeechService, TextReachesSpeechDispatcherAndAnAbsentOneIsToldOf) {
    const QString daemon = QStandardPaths::findExecutable("speech-dispatcher");
    if (daemon.isEmpty())
        GTEST_SKIP() << "no speech-dispatcher";
    SpeechServiceFiles files;
    const QString& said = files.said;
    const QString& socket = files.socket;
    QProcess service;
    ASSERT_TRUE(files.start(service));

    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "absent");
        qputenv("SPEECHD_ADDRESS",
                ("unix_socket:" + (present ? socket : files.dir.path() + "/none.sock")).toUtf8());
        // Nothing waits on the service: a frozen one answers nothing until it is let go, and
        // the calls must come back all the same (were they to wait, the test would hang here).
        if (present)
            ::kill(pid_t(service.processId()), SIGSTOP);
        SpeechDispatcher speech;
        QSignalSpy told(&speech, &Speech::availabilityChanged);
        speech.Probe();
        speech.Say("Глава первая. «Кот» & $HOME");
        if (present) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(told.isEmpty());
            EXPECT_FALSE(readFile(said).contains("«Кот»"));
            ::kill(pid_t(service.processId()), SIGCONT);
        }
        ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 5000));
        EXPECT_EQ(told.front().front().toBool(), present);
        if (present) {
            ASSERT_TRUE(waitUntil([&] { return readFile(said).contains("«Кот»"); }, 5000));
            // The test service writes each sentence it speaks on a line of its own.
            EXPECT_EQ(QString::fromUtf8(readFile(said)).simplified(),
                      "Глава первая. «Кот» & $HOME");
        }
    }
    qunsetenv("SPEECHD_ADDRESS");
    service.terminate();
    service.waitForFinished(3000);
}

// The service ends (its daemon killed, to be started again by the desktop): what is said next
// fails quietly, and the client connects again once the service is back.
TEST(SpeechService, OutlivesItsServiceAndConnectsAgainWhenItIsBack) {
    const QString daemon = QStandardPaths::findExecutable("speech-dispatcher");
    if (daemon.isEmpty())
        GTEST_SKIP() << "no speech-dispatcher";
    SpeechServiceFiles files;
    const QString& said = files.said;
    const QString& socket = files.socket;
    qputenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).toUtf8());
    struct Unset {
        ~Unset() { qunsetenv("SPEECHD_ADDRESS"); }
    } unset;

    SpeechDispatcher speech;
    {
        QProcess first;
        ASSERT_TRUE(files.start(first));
        speech.Say("один");
        ASSERT_TRUE(waitUntil([&] { return readFile(said).contains("один"); }, 5000));
        first.kill();
        ASSERT_TRUE(first.waitForFinished(5000));
    }
    // Written to the socket of a service that is gone.
    speech.Say("два");
    speech.Say("два");
    QProcess second;
    ASSERT_TRUE(files.start(second));
    // The failed request dropped the connection; a later one makes a new one. (Asked again now
    // and then, less often than a connection is retried and than a slow service speaks: one
    // asked before the failure was seen would go the same way.)
    QElapsedTimer asked;
    const bool heard = waitUntil(
        [&] {
            if (readFile(said).contains("три"))
                return true;
            if (!asked.isValid() || asked.elapsed() > 6000) {
                speech.Say("три");
                asked.start();
            }
            return false;
        },
        40000);
    EXPECT_TRUE(heard) << readFile(said).constData();
    if (!heard) {
        // Which side let it down: a client that no longer answers a probe, one that cannot
        // reach the service, or a service that ended.
        QSignalSpy told(&speech, &Speech::availabilityChanged);
        speech.Probe();
        const bool answered = waitUntil([&] { return !told.isEmpty(); }, 10000);
        ADD_FAILURE()
            << "probe " << (answered ? "answered " : "not answered ")
            << (answered && told.front().front().toBool() ? "up" : "down") << "; service "
            << (second.state() == QProcess::Running ? "running" : "ended") << " ("
            << second.exitCode() << ")\n"
            << readFile(files.dir.path() + "/speech-dispatcher.log").right(3000).constData();
    }
    second.terminate();
    second.waitForFinished(3000);
}
