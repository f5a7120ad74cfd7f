// Transport: play, pause, stop, 5-second jumps, the position bar and the 10 ms position timer.
#include "player/main.h"

#include "ui_main.h"

#include "bookmarks/srcbook.h"
#include "player/fragmentpaths.h"
#include "player/timerpause.h"
#include "windows/htm.h"
#include "windows/srcinfo.h"

#include <QTimer>

#include <limits>

namespace ortavina {
namespace {

constexpr int kJumpMs = 5000;

// The display is a function of whole seconds: format and repaint only when they change.
void showTime(QLineEdit* edit, int ms, int& shownSeconds) {
    if (ms / 1000 == shownSeconds && !edit->text().isEmpty())
        return;
    shownSeconds = ms / 1000;
    edit->setText(formatTime(ms));
}

} // namespace

void TForm1::ToolButton1Click() {
    if (Backend().State() != PlayerState::Playing) {
        PlayRequested = 1;
        Backend().Play();
    }
}

void TForm1::ToolButton2Click() {
    if (Backend().State() == PlayerState::Playing)
        Backend().Pause();
}

void TForm1::HaltWithBookmark() {
    // The bookmark is taken where playback halted: paused on the external player, stopped on
    // the built-in one, before any rewind.
    if (PlayerMode == 1) {
        if (Backend().State() == PlayerState::Playing)
            Backend().Pause();
        SetBookmark();
        Backend().Stop();
    } else {
        Backend().Stop();
        SetBookmark();
    }
}

void TForm1::ToolButton3Click() {
    if (!isActive(Backend().State())) {
        ui->ToolButton3->setChecked(false);
        return;
    }
    PlayRequested = 0;
    setTransportButtons(ui->ToolButton3);
    HaltWithBookmark();
    Backend().Seek(0);
}

void TForm1::N3Click() {
    if (!isActive(Backend().State())) {
        ui->ToolButton3->setChecked(false);
        return;
    }
    PlayRequested = 0;
    setTransportButtons(ui->ToolButton3);
    Backend().Stop();
    Backend().Seek(0);
}

void TForm1::N2Click() {
    // Leaves PlayRequested alone: after a stop, a fragment started here is not followed.
    if (Backend().State() == PlayerState::Playing) {
        Backend().Pause();
        setTransportButtons(ui->ToolButton2);
    } else {
        Backend().Play();
        setTransportButtons(ui->ToolButton1);
    }
}

void TForm1::ToolButton6Click() {
    if (PlayerMode == 1)
        Backend().Pause();
    const int position = Backend().Position();
    Backend().Seek(position >= kJumpMs ? position - kJumpMs : 0);
    Backend().Play();
}

void TForm1::ToolButton7Click() {
    if (PlayerMode == 1)
        Backend().Pause();
    const int position = Backend().Position();
    Backend().Seek(position > std::numeric_limits<int>::max() - kJumpMs
                       ? std::numeric_limits<int>::max()
                       : position + kJumpMs);
    Backend().Play();
}

void TForm1::TrackChange(int value) {
    TimerPause pause(Timer1);
    Backend().Pause();
    Backend().Seek(scaled(Backend().Length(), value, 1000));
    Backend().Play();
    PlayRequested = 1;
}

void TForm1::FormClose() {
    PlayRequested = 0;
    if (isActive(Backend().State()))
        HaltWithBookmark();
    WriteBookSettings();
}

void TForm1::Timer1Timer() {
    // A tick may sit in a modal prompt (auto-advance); ticks meanwhile are dropped.
    if (inTick_)
        return;
    inTick_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inTick_};

    PlaybackBackend& backend = Backend();
    FollowMixer = 1;
    ui->ToolButton2->setEnabled(isActive(backend.State()));
    if (PlayerMode == 0 && backend.State() == PlayerState::NotReady) {
        ui->Track->setEnabled(false);
        ui->ToolBar1->setEnabled(false);
        return;
    }
    ui->ToolButton10->setChecked(Zakl->isVisible());
    ui->ToolButton11->setChecked(Html->isVisible());
    ui->ToolButton12->setChecked(Info->isVisible());
    ui->ToolBar1->setEnabled(true);
    ui->Track->setEnabled(true);
    {
        const QSignalBlocker detached(ui->Track); // a programmatic move seeks nothing
        ui->Track->setValue(scaled(backend.Position(), 1000, backend.Length()));
    }
    showTime(ui->Time, backend.Position(), shownTimeSeconds_);
    showTime(ui->Len, backend.Length(), shownLenSeconds_);
    if (backend.State() == PlayerState::Stopped && PlayRequested == 1)
        OpenFragment(CurrentFragment + 1);
}

} // namespace ortavina
