// The least a Qt window can cost while it shows a playing fragment: the main window's position
// bar (which repaints only the strip its thumb crossed) and a time field, of its sizes, changed
// only when what they show changes (the thumb moves a pixel, the time a second), as for a
// fragment of SECONDS. Nothing else runs: no player, no bus.
// bench/playback-cpu.sh measures it beside the player that drives an external player.
//   display-floor-bench [SECONDS]
#include "windows/trackbar.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <QElapsedTimer>

#include <cstdlib>

namespace {

class FragmentDisplay : public QWidget {
public:
    explicit FragmentDisplay(qint64 lengthMs) : lengthMs_(lengthMs) {
        resize(371, 85);
        bar_.setOrientation(Qt::Horizontal);
        bar_.setGeometry(8, 40, 351, 20);
        bar_.setMaximum(kSteps);
        time_.setGeometry(8, 3, 57, 28);
        time_.setReadOnly(true);
        QFont font = time_.font();
        font.setPointSize(12);
        font.setBold(true);
        time_.setFont(font);
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { showAt(clock_.elapsed()); });
        clock_.start();
        showAt(0);
    }

private:
    static constexpr int kSteps = 1000;

    int pixel(qint64 ms) const {
        QStyleOptionSlider option;
        option.initFrom(&bar_);
        const int span = bar_.width() - bar_.style()->pixelMetric(QStyle::PM_SliderLength, &option);
        return QStyle::sliderPositionFromValue(0, kSteps, value(ms), span);
    }
    int value(qint64 ms) const { return static_cast<int>(ms % lengthMs_ * kSteps / lengthMs_); }

    void showAt(qint64 ms) {
        bar_.setValue(value(ms));
        time_.setText(QTime(0, 0).addMSecs(static_cast<int>(ms % lengthMs_)).toString("mm:ss"));
        // The next change: the next second, or the first step of the bar that moves the thumb.
        qint64 due = (ms / 1000 + 1) * 1000;
        const int now = pixel(ms);
        for (qint64 step = value(ms) + 1; step <= kSteps; ++step) {
            const qint64 at = ms / lengthMs_ * lengthMs_ + (step * lengthMs_ + kSteps - 1) / kSteps;
            if (at >= due)
                break;
            if (pixel(at) != now) {
                due = at;
                break;
            }
        }
        timer_.start(static_cast<int>(due - clock_.elapsed() > 0 ? due - clock_.elapsed() : 0));
    }

    qint64 lengthMs_;
    ortavina::TrackBar bar_{this};
    QLineEdit time_{this};
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace

int main(int argc, char** argv) {
    // Repaints sent as the player sends them (see runApplication).
    qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    FragmentDisplay display(qint64{seconds > 0 ? seconds : 60} * 1000);
    display.show();
    return QApplication::exec();
}
