// The contract every playback back-end keeps.
#include "backend_contract.h"

#include "platform/errors.h"
#include "support.h"

#include <QElapsedTimer>
#include <QThread>

using namespace ortavina;
using namespace ortavina::test;

namespace ortavina::test {

void BackendContract::SetUp() {
    backend = GetParam().make();
    tone = dir.path() + "/tone.mp3";
    writeFile(tone, readFile(toneMp3()));
    longer = sampleBook() + "/mp3/1 Вступление/a.mp3";
}

void BackendContract::run(int ms) {
    waitUntil([] { return false; }, ms);
}

void BackendContract::expectNoDevice(const std::function<void()>& op) {
    try {
        op();
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), kNoDeviceOpen);
    }
}

} // namespace ortavina::test

TEST_P(BackendContract, WithNothingOpenCommandsRaiseAndQueriesAnswerQuietly) {
    if (backend->External()) {
        // An external program answers like one with nothing to play: stopped, 0, length 1;
        // commands reach nothing and fail silently.
        EXPECT_EQ(backend->State(), PlayerState::Stopped);
        EXPECT_EQ(backend->Position(), 0);
        EXPECT_EQ(backend->Length(), 1);
        backend->Play();
        backend->Pause();
        backend->Stop();
        backend->Seek(100);
        EXPECT_EQ(backend->State(), PlayerState::Stopped);
        EXPECT_EQ(backend->Position(), 0);
        EXPECT_EQ(backend->Length(), 1);
        return;
    }
    EXPECT_EQ(backend->State(), PlayerState::NotReady);
    EXPECT_EQ(backend->Position(), 0);
    expectNoDevice([&] { backend->Play(); });
    expectNoDevice([&] { backend->Pause(); });
    expectNoDevice([&] { backend->Stop(); });
    expectNoDevice([&] { backend->Seek(100); });
    expectNoDevice([&] { backend->Length(); });
}

TEST_P(BackendContract, LoadWaitsAndLeavesTheFragmentStoppedAtItsStart) {
    backend->Load(tone);
    EXPECT_EQ(backend->State(), PlayerState::Stopped);
    EXPECT_EQ(backend->Position(), 0);
    EXPECT_NEAR(backend->Length(), 1000, 120);
    run(300);
    EXPECT_EQ(backend->Position(), 0); // not playing until asked
}

TEST_P(BackendContract, PlayPauseToggleStopAndSeek) {
    backend->Load(longer);
    backend->Play();
    EXPECT_EQ(backend->State(), PlayerState::Playing);
    // The test sound server buffers two seconds, so sound starts with some delay.
    EXPECT_TRUE(waitUntil([&] { return backend->Position() > 200; }, 4000));

    backend->Pause();
    EXPECT_EQ(backend->State(), PlayerState::Paused);
    const int paused = backend->Position();
    run(300);
    EXPECT_NEAR(backend->Position(), paused, 30);
    backend->Pause(); // toggles back
    EXPECT_EQ(backend->State(), PlayerState::Playing);

    EXPECT_TRUE(waitUntil([&] { return backend->Position() > paused + 100; }, 4000));
    backend->Stop();
    EXPECT_EQ(backend->State(), PlayerState::Stopped);
    const int stopped = backend->Position();
    EXPECT_GT(stopped, paused); // stop keeps the position
    run(200);
    EXPECT_EQ(backend->Position(), stopped);

    backend->Seek(1500);
    EXPECT_EQ(backend->State(), PlayerState::Stopped); // seeking does not start playback
    EXPECT_NEAR(backend->Position(), 1500, 40);
    backend->Play();
    EXPECT_EQ(backend->State(), PlayerState::Playing);
    EXPECT_TRUE(waitUntil([&] { return backend->Position() > 1600; }, 4000));
}

TEST_P(BackendContract, APauseJustAfterASeekAndPlayStaysWhereItWasSent) {
    const QString sixteen = dir.path() + "/sixteen.mp3";
    writeFile(sixteen, readFile(toneMp3()).repeated(16));
    backend->Load(sixteen);
    backend->SetSpeed(1.5); // with the time stretching in the chain, where the engine takes it
    backend->Play();
    ASSERT_TRUE(waitUntil([&] { return backend->Position() > 500; }, 8000));
    // The way back to where a fade began, while the sound server still holds what played.
    for (const int target : {6000, 3000, 9000}) {
        backend->Pause();
        backend->Seek(target);
        backend->Play();
        backend->Pause();
        EXPECT_EQ(backend->State(), PlayerState::Paused);
        EXPECT_NEAR(backend->Position(), target, 300);
    }
}

TEST_P(BackendContract, PauseDoesNothingWhenStopped) {
    backend->Load(tone);
    backend->Pause();
    EXPECT_EQ(backend->State(), PlayerState::Stopped);
}

TEST_P(BackendContract, AtTheEndItStopsAndPlayStartsAgain) {
    backend->Load(tone);
    const int length = backend->Length();
    backend->Play();
    ASSERT_TRUE(waitUntil([&] { return backend->State() == PlayerState::Stopped; }, 6000));
    EXPECT_EQ(backend->Position(), length);
    backend->Play();
    EXPECT_EQ(backend->State(), PlayerState::Playing);
    EXPECT_LT(backend->Position(), 300);
    ASSERT_TRUE(waitUntil([&] { return backend->State() == PlayerState::Stopped; }, 6000));
}

TEST_P(BackendContract, SeekBeyondTheEndIsTakenAsTheEnd) {
    backend->Load(tone);
    backend->Seek(backend->Length() + 5000);
    EXPECT_EQ(backend->State(), PlayerState::Stopped);
    EXPECT_EQ(backend->Position(), backend->Length());
    backend->Play();
    EXPECT_EQ(backend->State(), PlayerState::Playing);
    EXPECT_LT(backend->Position(), 300);
}

TEST_P(BackendContract, ASpeedItTakesRunsTheFragmentsOwnTimeFaster) {
    const QString thirty = dir.path() + "/thirty.mp3";
    writeFile(thirty, readFile(toneMp3()).repeated(30));
    backend->Load(thirty);
    const int length = backend->Length();
    // A back-end may refuse a speed; then it plays at the fragment's own pace.
    const bool taken = backend->SetSpeed(2.0);
    EXPECT_EQ(backend->Length(), length); // lengths stay in the fragment's own time
    backend->Play();
    // The test sound server holds back its first two seconds.
    ASSERT_TRUE(waitUntil([&] { return backend->Position() > 1500; }, 8000));
    // mpv now and then counts what the sound server holds as played as soon as it starts, and
    // then stands while that is heard: the pace is measured once that is behind.
    run(2000);
    auto pace = [&](int ms) {
        const int from = backend->Position();
        QElapsedTimer clock;
        clock.start();
        run(ms);
        return double(backend->Position() - from) / double(clock.elapsed());
    };
    // Measured over seconds and judged by which pace it is nearer: a busy machine makes the
    // positions a peer reports jitter by a fraction of a second.
    EXPECT_NEAR(pace(3000), taken ? 2.0 : 1.0, 0.45) << (taken ? "taken" : "refused");
    EXPECT_TRUE(backend->SetSpeed(1.0));
    run(2500); // what the sound server still holds was played at the old pace
    EXPECT_NEAR(pace(3000), 1.0, 0.45);
}

TEST_P(BackendContract, LoadingAnotherFileClosesThePreviousOne) {
    backend->Load(longer);
    backend->Play();
    run(300);
    backend->Load(tone);
    EXPECT_EQ(backend->State(), PlayerState::Stopped);
    EXPECT_NEAR(backend->Length(), 1000, 120);
    EXPECT_EQ(backend->Position(), 0);
}

TEST_P(BackendContract, AFailedOpenRaisesTheEngineMessageAndLeavesNothingOpen) {
    const QString notAudio = dir.path() + "/text.mp3";
    writeFile(notAudio, QByteArray(4000, 'x'));
    const QString empty = dir.path() + "/empty.mp3";
    writeFile(empty, QByteArray());
    for (const QString& bad : {notAudio, empty, dir.path() + "/missing.mp3"}) {
        SCOPED_TRACE(bad.toStdString());
        backend->Load(tone);
        backend->Play();
        if (backend->External()) {
            // An external program reports no failure: the fragment is not there, so nothing
            // plays, not even the previous one, and Play leaves it stopped.
            backend->Load(bad);
            EXPECT_EQ(backend->State(), PlayerState::Stopped);
            EXPECT_EQ(backend->Position(), 0);
            backend->Play();
            run(300);
            EXPECT_EQ(backend->State(), PlayerState::Stopped);
            EXPECT_EQ(backend->Position(), 0);
            continue;
        }
        try {
            backend->Load(bad);
            ADD_FAILURE() << "opened";
        } catch (const AppError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_NE(e.message(), kNoDeviceOpen);
        }
        EXPECT_EQ(backend->State(), PlayerState::NotReady);
        EXPECT_EQ(backend->Position(), 0);
        expectNoDevice([&] { backend->Play(); });
    }
    backend->Load(tone); // and the device is usable again
    EXPECT_EQ(backend->State(), PlayerState::Stopped);
    EXPECT_NEAR(backend->Length(), 1000, 120);
    backend->Play();
    EXPECT_EQ(backend->State(), PlayerState::Playing);
}
