#include "app/mediacontrols.h"

#include "ui_mainwindow.h"

#include "app/application.h"
#include "player/listeningcontrol.h"
#include "player/mainwindow.h"
#include "player/playback.h"
#include "player/volume.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ortavina {
namespace {

// A reading for the bus must not throw: an error of the device reads as nothing there.
template <typename F, typename T> T orElse(F f, T fallback) {
    try {
        return f();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

PlayerMediaControls::PlayerMediaControls(Playback& playback, TForm1& form, Volume& volume,
                                         Listening& listening, QObject* parent)
    : MediaControls(parent), playback_(playback), form_(form), listening_(listening),
      slider_(volume.Slider()) {
    connect(&playback_, &Playback::speedChanged, this, &MediaControls::changed);
    connect(&playback_, &Playback::fragmentOpened, this, &MediaControls::changed);
    connect(&playback_, &Playback::stateChanged, this, &MediaControls::changed);
    connect(&playback_, &Playback::seeked, this,
            [this](int position) { emit seeked(qint64(std::max(position, 0)) * 1000); });
    // The slider shows what the sound server says, or the user moves it.
    auto volumeMoved = [this](int value) {
        slider_ = value;
        emit changed();
    };
    connect(&volume, &Volume::showSlider, this, volumeMoved);
    connect(form_.form().Vol, &QSlider::valueChanged, this, volumeMoved);
    // What the desktop may ask follows the enabled states of the buttons that would do it.
    const Ui::TForm1& ui = form_.form();
    for (QWidget* w : {static_cast<QWidget*>(ui.ToolButton1), static_cast<QWidget*>(ui.ToolButton2),
                       static_cast<QWidget*>(ui.ToolButton5), static_cast<QWidget*>(ui.ToolButton8),
                       static_cast<QWidget*>(ui.Track)})
        w->installEventFilter(this);
}

bool PlayerMediaControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        emit changed();
    return MediaControls::eventFilter(watched, event);
}

QString PlayerMediaControls::playbackStatus() {
    switch (orElse([this] { return playback_.Backend().State(); }, PlayerState::NotReady)) {
    case PlayerState::Playing:
        return QStringLiteral("Playing");
    case PlayerState::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

bool PlayerMediaControls::loaded() {
    // Nothing open yet, or the last open failed: the device is not ready.
    return orElse([this] { return playback_.Backend().State(); }, PlayerState::NotReady) !=
           PlayerState::NotReady;
}

MediaTrack PlayerMediaControls::track() {
    const int index = playback_.CurrentFragment();
    if (!loaded() || index < 0 || index >= playback_.FragmentCount())
        return {};
    MediaTrack track;
    track.index = index;
    track.title = form_.form().Glav->text();
    track.album = form_.windowTitle();
    track.file = playback_.FragmentFiles().at(index);
    const int length = orElse([this] { return playback_.Backend().Length(); }, 0);
    track.lengthUs = qint64(std::max(length, 0)) * 1000;
    return track;
}

qint64 PlayerMediaControls::positionUs() {
    return qint64(std::max(orElse([this] { return playback_.Backend().Position(); }, 0), 0)) * 1000;
}

MediaAbilities PlayerMediaControls::abilities() {
    const Ui::TForm1& ui = form_.form();
    const int index = playback_.CurrentFragment();
    MediaAbilities can;
    // Next and Previous also need somewhere to go: the media controls grey them out at the ends.
    can.next = ui.ToolButton8->isEnabled() && index + 1 < playback_.FragmentCount();
    can.previous = ui.ToolButton5->isEnabled() && index > 0;
    can.play = ui.ToolButton1->isEnabled();
    can.pause = ui.ToolButton2->isEnabled();
    can.seek = ui.Track->isEnabled();
    return can;
}

double PlayerMediaControls::volume() {
    return slider_ / 100.0;
}

void PlayerMediaControls::later(std::function<void()> command) {
    QMetaObject::invokeMethod(
        this,
        [command = std::move(command)] {
            if (QApplication::activeModalWidget())
                return; // a prompt is open: the toolbar could not be pressed either
            guarded(command)();
        },
        Qt::QueuedConnection);
}

void PlayerMediaControls::play() {
    later([this] { form_.form().ToolButton1->click(); });
}

void PlayerMediaControls::pause() {
    later([this] { form_.form().ToolButton2->click(); });
}

void PlayerMediaControls::playPause() {
    // The Pause button while playing, otherwise the Play button, which also lets the book go on
    // past this fragment.
    later([this] {
        if (playback_.Backend().State() == PlayerState::Playing)
            form_.form().ToolButton2->click();
        else
            form_.form().ToolButton1->click();
    });
}

void PlayerMediaControls::stop() {
    later([this] { form_.form().ToolButton3->click(); }); // with a bookmark, as the button does
}

void PlayerMediaControls::next() {
    later([this] { form_.form().ToolButton8->click(); });
}

void PlayerMediaControls::previous() {
    later([this] { form_.form().ToolButton5->click(); });
}

void PlayerMediaControls::seekTo(qint64 us) {
    const int ms = int(std::clamp<qint64>(us / 1000, 0, std::numeric_limits<int>::max()));
    later([this, ms] {
        if (form_.form().Track->isEnabled())
            playback_.SeekTo(ms);
    });
}

void PlayerMediaControls::setVolume(double volume) {
    if (!std::isfinite(volume))
        return;
    // As if the user had moved the slider there.
    form_.form().Vol->setValue(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

double PlayerMediaControls::rate() {
    return playback_.Speed() / 10.0;
}

double PlayerMediaControls::minimumRate() {
    return kMinSpeed / 10.0;
}

double PlayerMediaControls::maximumRate() {
    return kMaxSpeed / 10.0;
}

void PlayerMediaControls::setRate(double rate) {
    if (rate == 0) {
        pause();
        return;
    }
    if (!std::isfinite(rate) || rate < minimumRate() || rate > maximumRate())
        return;
    // As the speed keys would: kept for the book, and spoken when speaking is on.
    const int tenths = int(std::lround(rate * 10));
    later([this, tenths] { listening_.SetSpeed(tenths); });
}

void PlayerMediaControls::raise() {
    later([this] {
        form_.TrayDblClick(); // back from the tray, when it is there
        if (form_.isMinimized())
            form_.showNormal();
        form_.show();
        form_.raise();
        form_.activateWindow();
    });
}

void PlayerMediaControls::quit() {
    later([this] { form_.close(); }); // the close box's way: halt, bookmark, settings written
}

} // namespace ortavina
