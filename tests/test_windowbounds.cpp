// A window's outer bounds read back as they were set, whether it is shown before, after or
// never; and a change made after it is placed is what is read.
#include "platform/windowbounds.h"
#include "support.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

TEST(WindowBounds, ReadBackAsSetWhetherShownBeforeAfterOrNever) {
    enum class Shown { Before, After, Never };
    const struct {
        const char* name;
        Shown shown;
        QRect bounds;
    } cases[] = {
        {"shown before", Shown::Before, QRect(30, 401, 359, 80)},
        {"shown after", Shown::After, QRect(612, 37, 333, 251)},
        {"never shown", Shown::Never, QRect(-300, -200, 250, 120)},
    };
    for (const auto& c : cases) {
        QWidget window(nullptr, Qt::Window);
        window.resize(365, 342);
        if (c.shown == Shown::Before)
            window.show();
        setOuterBounds(&window, c.bounds);
        if (c.shown == Shown::After)
            window.show();
        EXPECT_EQ(outerBounds(&window), c.bounds) << c.name;
        if (c.shown != Shown::Never) {
            // The frame is added around the client area, never on top of the bounds.
            EXPECT_TRUE(c.bounds.contains(window.geometry())) << c.name;
            EXPECT_EQ(window.frameGeometry(), c.bounds) << c.name;
        }
    }
}

TEST(WindowBounds, LaterChangesAreRead) {
    QWidget window(nullptr, Qt::Window);
    window.show();
    setOuterBounds(&window, QRect(100, 100, 300, 200));
    window.resize(window.width() + 40, window.height() + 10);
    EXPECT_EQ(outerBounds(&window).size(), QSize(340, 210));
    setOuterBounds(&window, QRect(50, 60, 200, 150));
    EXPECT_EQ(outerBounds(&window), QRect(50, 60, 200, 150));
}
