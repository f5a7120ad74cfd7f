// The least a Qt window can cost while it shows a playing fragment: the main window's position
// bar (which repaints only the strip its thumb crossed) and a time field, of its sizes, changed
// only when what they show changes (the thumb moves a pixel, the time a second), as for a
// fragment of SECONDS. Nothing else runs: no player, no bus.
// bench/playback-cpu.sh measures it beside the player that drives an external player.
//   display-floor-bench [SECONDS]
#include "player/timetext.h"
#include "windows/trackbar.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <QElapsedTimer>

#include <algorithm>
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

    // The same display and the same schedule as the main window's (TForm1::ShowTick and
    // NextVisibleChange).
    void showAt(qint64 elapsed) {
        const int length = static_cast<int>(lengthMs_);
        const int ms = static_cast<int>(elapsed % lengthMs_);
        bar_.setValue(ortavina::scaled(ms, kSteps, length));
        time_.setText(ortavina::formatTime(ms));
        const long long due = std::min<long long>(
            (ms / 1000 + 1) * 1000, ortavina::nextBarPixelAt(ms, length, kSteps, bar_.width()));
        timer_.start(static_cast<int>(std::max<long long>(due - ms, 0)));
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
