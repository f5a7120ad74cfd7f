// The position bar repaints only the strip its thumb moved over; what the screen shows is still
// the bar as a whole repaint draws it.
#include "support.h"
#include "windows/trackbar.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// The region of each repaint of one widget.
class Repaints : public QObject {
public:
    explicit Repaints(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

QImage comparable(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(TrackBar, AMovedThumbRepaintsItsStripAndTheScreenShowsTheBarAsDrawnWhole) {
    QWidget window;
    window.resize(371, 30);
    auto* bar = new TrackBar(&window);
    bar->setOrientation(Qt::Horizontal);
    bar->setMaximum(1000);
    bar->setAutoFillBackground(true);
    bar->setGeometry(1, 7, 351, 16);
    Repaints repaints(bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)); // activation repaints the whole bar
    ASSERT_TRUE(waitUntil([&] { return !repaints.painted.isEmpty(); }, 5000));
    QCoreApplication::processEvents();

    struct Step {
        const char* name;
        int value;
        bool strip; // a move of a few pixels repaints a strip, not the bar
    };
    const Step steps[] = {
        {"a pixel on", 3, true},         {"a few pixels on", 20, true},
        {"a pixel on again", 23, true},  {"half way", 500, false},
        {"a pixel back", 497, true},     {"to the end", 1000, false},
        {"back to the start", 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        repaints.painted = QRegion();
        bar->setValue(step.value);
        ASSERT_TRUE(waitUntil([&] { return !repaints.painted.isEmpty(); }, 5000));
        QCoreApplication::processEvents(); // the repaint reaches the window's backing store
        if (step.strip) {
            EXPECT_LT(repaints.painted.boundingRect().width(), bar->width() / 4);
        }
        EXPECT_TRUE(repaints.painted.contains(bar->handleRect()));
        const QImage shown =
            comparable(window.screen()->grabWindow(window.winId()).toImage().copy(bar->geometry()));
        const QImage drawn = comparable(bar->grab().toImage());
        ASSERT_EQ(shown.size(), drawn.size());
        EXPECT_TRUE(shown == drawn);
    }
}
