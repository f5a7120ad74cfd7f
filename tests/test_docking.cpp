// Docking applied to real windows on the offscreen platform. A move "from outside" is made on the
// native window, as a window manager makes it: the widget learns of it only from the window
// system's report, after the fact. The program's own placements go through the widget.
#include "platform/windowbounds.h"
#include "support.h"
#include "windows/docking.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;
using docking::DockEdge;

namespace {

struct SatelliteWindow : QWidget {
    SatelliteWindow() : QWidget(nullptr, Qt::Window) {}
    int Docked = 0;
    int DockOffset = 0;
};

struct MoveCounter : QObject {
    explicit MoveCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Move ? 1 : 0;
        return false;
    }
    int count = 0;
};

// Holds back the window system's reports on a native window, as a busy window manager answers
// late; then they arrive one by one, in order, slower than the docking waits for quiet, and
// answers to any later requests queue up behind them.
class LateAnswers : public QObject {
public:
    explicit LateAnswers(QWindow* window) : window_(window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Move)
            return false;
        const QPoint pos = static_cast<QMoveEvent*>(event)->pos();
        if (releasing_ == pos) {
            releasing_.reset();
            return false;
        }
        if (!holding_)
            return false;
        held_.emplace_back(pos, window_->geometry().size());
        return true;
    }
    int held() const { return static_cast<int>(held_.size()); }
    void answerSlowly() {
        while (!held_.empty()) {
            const QRect answer = held_.front();
            held_.pop_front();
            releasing_ = answer.topLeft();
            window_->setGeometry(answer); // the window system reports it now
            QTest::qWait(150);            // the window manager's pace, slower than quiet
        }
        holding_ = false;
    }

private:
    QWindow* window_;
    bool holding_ = true;
    std::deque<QRect> held_;
    std::optional<QPoint> releasing_;
};

// A window manager with a panel along the screen's top: a window asked to go higher is put just
// below the panel.
class TopPanel : public QObject {
public:
    TopPanel(QWindow* window, int bottom) : window_(window), bottom_(bottom) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const int frameTop = window_->frameMargins().top();
        if (event->type() != QEvent::Move ||
            static_cast<QMoveEvent*>(event)->pos().y() - frameTop >= bottom_)
            return false;
        QRect kept = window_->geometry();
        kept.moveTop(bottom_ + frameTop);
        window_->setGeometry(kept);
        return true;
    }

private:
    QWindow* window_;
    int bottom_;
};

// The main window of the examples: right edge 477, bottom edge 411.
const QRect kMain(100, 300, 377, 111);

class DockingTest : public ::testing::Test {
protected:
    QWidget main{nullptr, Qt::Window};
    SatelliteWindow zakl, html, info;
    bool held = false;
    int heldAsked = 0;
    Docking* docking = nullptr;

    void SetUp() override {
        setOuterBounds(&zakl, QRect(700, 900, 300, 80));
        setOuterBounds(&html, QRect(700, 50, 300, 200));
        // 13 right of the main window's right edge: it docks once the main window is placed.
        setOuterBounds(&info, QRect(490, 600, 250, 400));
        for (QWidget* w : {&zakl, &html, &info})
            w->show();
        docking = new Docking(&main,
                              {Docking::satellite(&zakl, DockEdge::Bottom),
                               Docking::satellite(&html, DockEdge::Top),
                               Docking::satellite(&info, DockEdge::Right)},
                              [this] {
                                  ++heldAsked;
                                  return held;
                              });
        setOuterBounds(&main, kMain);
        main.show();
        ASSERT_TRUE(waitSettled(&info, {477, 600, 250, 400}));
        ASSERT_EQ(outerBounds(&main), kMain);
    }

    // Where the window system has the window, frame included.
    static QRect reported(QWidget* w) {
        return w->windowHandle()->geometry().marginsAdded(w->windowHandle()->frameMargins());
    }
    // A move by the window manager: the native window goes, the widget hears of it afterwards.
    static void moveFromOutside(QWidget* w, QPoint outerTopLeft) {
        const QMargins frame = w->windowHandle()->frameMargins();
        QRect client = w->windowHandle()->geometry();
        client.moveTopLeft(outerTopLeft + QPoint(frame.left(), frame.top()));
        w->windowHandle()->setGeometry(client);
    }
    static bool settledAt(QWidget* w, const QRect& bounds) {
        return outerBounds(w) == bounds && reported(w) == bounds;
    }
    bool waitSettled(QWidget* w, const QRect& bounds) {
        return waitUntil([&] { return settledAt(w, bounds); }, 5000);
    }
};

} // namespace

TEST_F(DockingTest, MovedNearItsEdgeASatelliteSnapsOntoIt) {
    const struct {
        const char* name;
        SatelliteWindow* window;
        QPoint to;
        QRect expected;
        int docked;
        int offset;
    } cases[] = {
        {"bookmarks 9 below the bottom edge", &zakl, {300, 420}, {300, 411, 300, 80}, 1, 200},
        {"bookmarks at left 110 line up", &zakl, {110, 420}, {100, 411, 300, 80}, 1, 0},
        {"bookmarks at left 125 keep their offset", &zakl, {125, 420}, {125, 411, 300, 80}, 1, 25},
        {"information window bottom 5 above the top edge",
         &html,
         {300, 95},
         {300, 100, 300, 200},
         1,
         200},
        {"illustrations 13 right of the right edge, top 310",
         &info,
         {490, 310},
         {477, 300, 250, 400},
         1,
         0},
        {"illustrations far below, left on the edge's line",
         &info,
         {470, 1200},
         {477, 1200, 250, 400},
         1,
         900},
        {"bookmarks exactly 20 below stay and undock",
         &zakl,
         {125, 431},
         {125, 431, 300, 80},
         0,
         25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moveFromOutside(c.window, c.to);
        EXPECT_TRUE(waitUntil(
            [&] {
                return settledAt(c.window, c.expected) && c.window->Docked == c.docked &&
                       c.window->DockOffset == c.offset;
            },
            5000));
        EXPECT_EQ(outerBounds(c.window), c.expected);
        EXPECT_EQ(c.window->Docked, c.docked);
        EXPECT_EQ(c.window->DockOffset, c.offset);
    }
}

TEST_F(DockingTest, TheMainWindowCarriesTheDockedSatellitesWithoutDrift) {
    moveFromOutside(&zakl, {125, 418});
    moveFromOutside(&html, {93, 104});
    moveFromOutside(&info, {470, 310});
    ASSERT_TRUE(waitSettled(&zakl, {125, 411, 300, 80}));
    ASSERT_TRUE(waitSettled(&html, {100, 100, 300, 200}));
    ASSERT_TRUE(waitSettled(&info, {477, 300, 250, 400}));

    // Down where twenty moves up stay on the screen.
    QPoint by(0, 700);
    moveFromOutside(&main, kMain.topLeft() + by);
    ASSERT_TRUE(waitSettled(&info, QRect(477, 300, 250, 400).translated(by)));
    // One move by (+50, -30), then nineteen more before the window system has answered any.
    moveFromOutside(&main, kMain.topLeft() + by + QPoint(50, -30));
    EXPECT_TRUE(waitSettled(&zakl, QRect(175, 381, 300, 80).translated(by)));
    EXPECT_TRUE(waitSettled(&html, QRect(150, 70, 300, 200).translated(by)));
    EXPECT_TRUE(waitSettled(&info, QRect(527, 270, 250, 400).translated(by)));
    for (int move = 2; move <= 20; ++move) {
        moveFromOutside(&main, kMain.topLeft() + by + QPoint(50, -30) * move);
        QCoreApplication::processEvents();
    }
    by += QPoint(50, -30) * 20;
    EXPECT_TRUE(waitSettled(&zakl, QRect(125, 411, 300, 80).translated(by)));
    EXPECT_TRUE(waitSettled(&html, QRect(100, 100, 300, 200).translated(by)));
    EXPECT_TRUE(waitSettled(&info, QRect(477, 300, 250, 400).translated(by)));
    EXPECT_EQ((std::pair{zakl.Docked, zakl.DockOffset}), (std::pair{1, 25}));
    EXPECT_EQ((std::pair{html.Docked, html.DockOffset}), (std::pair{1, 0}));
    EXPECT_EQ((std::pair{info.Docked, info.DockOffset}), (std::pair{1, 0}));

    // Forty below the bottom edge the bookmarks window undocks and stays when the main one moves.
    const QRect away = outerBounds(&zakl).translated(0, 40);
    moveFromOutside(&zakl, away.topLeft());
    ASSERT_TRUE(waitUntil([&] { return zakl.Docked == 0; }, 5000));
    moveFromOutside(&main, outerBounds(&main).topLeft() + QPoint(50, -30));
    EXPECT_TRUE(waitSettled(&info, QRect(477, 300, 250, 400).translated(by + QPoint(50, -30))));
    EXPECT_TRUE(settledAt(&zakl, away));
}

TEST_F(DockingTest, AHeldDragIsLeftToTheWindowManagerUntilLetGo) {
    held = true;
    moveFromOutside(&zakl, {300, 420});
    // The docking has looked twice and found the button still held.
    ASSERT_TRUE(waitUntil([this] { return heldAsked >= 2; }, 5000));
    EXPECT_TRUE(settledAt(&zakl, {300, 420, 300, 80}));
    EXPECT_EQ(zakl.Docked, 0);
    held = false;
    EXPECT_TRUE(waitSettled(&zakl, {300, 411, 300, 80}));
    EXPECT_EQ(zakl.Docked, 1);
}

TEST_F(DockingTest, TheProgramsOwnPlacementsPassTheRules) {
    // As the layout restore places a window.
    setOuterBounds(&html, QRect(85, 95, 300, 200));
    EXPECT_TRUE(waitSettled(&html, {100, 100, 300, 200}));
    EXPECT_EQ((std::pair{html.Docked, html.DockOffset}), (std::pair{1, 0}));
    // A resize keeps the place: the docked window stays docked wherever its edge now is.
    html.resize(html.width(), html.height() + 60);
    EXPECT_TRUE(waitSettled(&html, {100, 100, 300, 260}));
    EXPECT_EQ(html.Docked, 1);
    // Its next carry puts its bottom edge back on the main window's top edge.
    moveFromOutside(&main, kMain.topLeft() + QPoint(50, -30));
    EXPECT_TRUE(waitSettled(&html, {150, 10, 300, 260}));
}

TEST_F(DockingTest, AWindowTheWindowManagerPutsElsewhereStaysDockedAndIsNotFought) {
    moveFromOutside(&html, {100, 95});
    ASSERT_TRUE(waitSettled(&html, {100, 100, 300, 200}));
    const struct {
        const char* name;
        int panel; // a panel along the screen's top keeps windows below it; 0: none
    } cases[] = {
        // Partly off the screen, this platform puts the window a little lower: near enough for
        // the rules to ask for the same place again.
        {"put a little lower", 0},
        // Far enough for the rules to undock it, had the user moved it there.
        {"kept below a panel", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TopPanel> panel;
        if (c.panel > 0)
            panel.emplace(html.windowHandle(), c.panel);
        // Every move, asked for by the program or reported by the window system.
        MoveCounter moves(&html);
        // Carried to top -50.
        moveFromOutside(&main, {100, 150});
        ASSERT_TRUE(
            waitUntil([&] { return moves.count > 0 && reported(&html).top() > -50; }, 5000));
        const int answered = moves.count;
        // Once the docking has stopped waiting for an answer, nothing has asked again.
        ASSERT_TRUE(waitUntil([&] { return docking->Idle(); }, 5000));
        EXPECT_EQ(moves.count, answered);
        EXPECT_EQ((std::pair{html.Docked, html.DockOffset}), (std::pair{1, 0}));
        // Once there is room again, it is carried back onto the top edge.
        moveFromOutside(&main, {100, 400});
        EXPECT_TRUE(waitSettled(&html, {100, 200, 300, 200}));
    }
}

TEST_F(DockingTest, LateAnswersOfABusyWindowManagerMoveNothing) {
    moveFromOutside(&zakl, {125, 418});
    moveFromOutside(&info, {470, 310});
    ASSERT_TRUE(waitSettled(&zakl, {125, 411, 300, 80}));
    ASSERT_TRUE(waitSettled(&info, {477, 300, 250, 400}));
    std::vector<std::unique_ptr<LateAnswers>> late;
    for (QWidget* w : {&zakl, &info})
        late.push_back(std::make_unique<LateAnswers>(w->windowHandle()));
    // Ten small steps of the main window, as in a drag: every carry's answer comes late, and
    // each earlier one is within reach of the main window's new edges.
    for (int step = 1; step <= 10; ++step) {
        moveFromOutside(&main, kMain.topLeft() + QPoint(5, -3) * step);
        ASSERT_TRUE(waitUntil([&] { return late[0]->held() == step; }, 5000));
    }
    for (const auto& answers : late)
        answers->answerSlowly();
    EXPECT_TRUE(waitSettled(&zakl, {175, 381, 300, 80}));
    EXPECT_TRUE(waitSettled(&info, {527, 270, 250, 400}));
    EXPECT_EQ((std::pair{zakl.Docked, zakl.DockOffset}), (std::pair{1, 25}));
    EXPECT_EQ((std::pair{info.Docked, info.DockOffset}), (std::pair{1, 0}));
}

TEST(Docking, TheLayoutPlacedBeforeTheMainWindowIsShownComesUpDocked) {
    QWidget main(nullptr, Qt::Window);
    SatelliteWindow zakl, html, info;
    new Docking(&main, {Docking::satellite(&zakl, DockEdge::Bottom),
                        Docking::satellite(&html, DockEdge::Top),
                        Docking::satellite(&info, DockEdge::Right)});
    // The first-run layout, with the main window at 32,301; the information window stays hidden.
    main.move(32, 301);
    main.resize(371, 100);
    zakl.show();
    setOuterBounds(&zakl, QRect(30, 401, 359, 80));
    setOuterBounds(&html, QRect(30, 85, 359, 216));
    info.show();
    setOuterBounds(&info, QRect(391, 84, 359, 327));
    main.show();
    ASSERT_TRUE(waitUntil(
        [&] { return main.isVisible() && outerBounds(&main).topLeft() == QPoint(32, 301); }, 5000));
    const QRect m = outerBounds(&main);
    const int bottom = m.y() + m.height();
    const int right = m.x() + m.width();
    EXPECT_TRUE(waitUntil([&] { return outerBounds(&zakl) == QRect(32, bottom, 359, 80); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return outerBounds(&html) == QRect(32, 85, 359, 216); }, 5000));
    const QRect infoDocked =
        std::abs(right - 391) < 20 ? QRect(right, 84, 359, 327) : QRect(391, 84, 359, 327);
    EXPECT_TRUE(waitUntil([&] { return outerBounds(&info) == infoDocked; }, 5000));
    EXPECT_EQ(zakl.Docked, 1);
    EXPECT_EQ(html.Docked, 1);
    EXPECT_FALSE(html.isVisible());
}
