/*
 * Checks the docking arithmetic on plain rectangles, without opening a window.
 * SatellitePositionChanging takes the place proposed for a satellite and gives back the bounds to
 * use with updated DockFields; CarriedSatellite takes the main window's new place and gives a
 * docked satellite its matching one, or nothing. Neither call is handed anything but its
 * arguments, so the caller stores the returned fields and passes them to the next call. The tables
 * try each rule by itself, one test chains both calls through twenty moves, and the last goes to
 * the ends of int.
 */
#include "windows/dockingrules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>

using namespace ortavina::docking;

namespace ortavina::docking {
// GoogleTest finds PrintTo by argument-dependent lookup, so this has to stand in the namespace of
// DockFields; elsewhere a failed comparison would not print the fields by name.
void PrintTo(const DockFields& f, std::ostream* os) {
    *os << "{Docked " << f.Docked << ", DockOffset " << f.DockOffset << "}";
}
} // namespace ortavina::docking

// QRect belongs to the global namespace, so its printer stands there for the same lookup.
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

// The main window of the examples: right edge 477, bottom edge 411.
const QRect kMain(100, 300, 377, 111);

// Serves as a starting state and as an expected result. As a result it also says that the offset
// was not touched, since a proposal that does not dock leaves DockOffset as it was.
constexpr DockFields kUndocked{0, 0};

struct SatelliteCase {
    const char* name;
    DockEdge edge;
    QRect proposed;
    // True for a change that keeps the position, such as a resize: no snapping or undocking is
    // tried, and a window already docked may still be aligned.
    bool noMove;
    // True while the main window is carrying its satellites: bounds and fields must then come back
    // exactly as they went in.
    bool mainMoving;
    DockFields before;
    QRect expected;
    // Undocking clears Docked but keeps the old offset, so {1, 25} becomes {0, 25}.
    DockFields after;
};

} // namespace

// Both the snap to the edge and the alignment along it need a distance below 20. For Bottom, a top
// of 430 is 19 from 411 and snaps, while 431 does not; a left of 81 is 19 from 100 and aligns,
// while 80 keeps offset -20. For Top the satellite's bottom edge is measured: top 95 with height
// 200 ends at 295, 5 from 300, but with height 150 it ends at 245, 55 away. Distance along the
// edge never prevents docking.
TEST(DockingRules, SatelliteSnapsToItsEdgeAndLinesUp) {
    const SatelliteCase cases[] = {
        // Bookmarks window, below.
        {"Zakl 9 below the bottom edge docks on it",
         DockEdge::Bottom,
         {300, 420, 377, 200},
         false,
         false,
         kUndocked,
         {300, 411, 377, 200},
         {1, 200}},
        {"Zakl 9 above the bottom edge docks on it",
         DockEdge::Bottom,
         {300, 402, 377, 200},
         false,
         false,
         kUndocked,
         {300, 411, 377, 200},
         {1, 200}},
        {"Zakl left 110 also lines up with the main window's left",
         DockEdge::Bottom,
         {110, 420, 377, 200},
         false,
         false,
         kUndocked,
         {100, 411, 377, 200},
         {1, 0}},
        {"Zakl left 125 keeps its place and offset 25",
         DockEdge::Bottom,
         {125, 420, 377, 200},
         false,
         false,
         kUndocked,
         {125, 411, 377, 200},
         {1, 25}},
        {"Zakl left 81 lines up from the other side",
         DockEdge::Bottom,
         {81, 415, 377, 200},
         false,
         false,
         kUndocked,
         {100, 411, 377, 200},
         {1, 0}},
        {"Zakl left 80 is 20 away and keeps offset -20",
         DockEdge::Bottom,
         {80, 415, 377, 200},
         false,
         false,
         kUndocked,
         {80, 411, 377, 200},
         {1, -20}},
        {"Zakl exactly 20 below neither snaps nor stays docked",
         DockEdge::Bottom,
         {125, 431, 377, 200},
         false,
         false,
         {1, 25},
         {125, 431, 377, 200},
         {0, 25}},
        {"Zakl exactly 20 above neither snaps nor stays docked",
         DockEdge::Bottom,
         {125, 391, 377, 200},
         false,
         false,
         {1, 25},
         {125, 391, 377, 200},
         {0, 25}},
        {"Zakl 19 below still snaps",
         DockEdge::Bottom,
         {125, 430, 377, 200},
         false,
         false,
         kUndocked,
         {125, 411, 377, 200},
         {1, 25}},
        {"Zakl far to the side with its top on the edge's line docks",
         DockEdge::Bottom,
         {900, 415, 300, 200},
         false,
         false,
         kUndocked,
         {900, 411, 300, 200},
         {1, 800}},
        {"docked Zakl moved within reach gets a new offset",
         DockEdge::Bottom,
         {160, 405, 377, 200},
         false,
         false,
         {1, 25},
         {160, 411, 377, 200},
         {1, 60}},
        // Information window, above: its own height counts.
        {"Html height 200 at top 95 sits on the top edge",
         DockEdge::Top,
         {300, 95, 377, 200},
         false,
         false,
         kUndocked,
         {300, 100, 377, 200},
         {1, 200}},
        {"Html height 150 at top 95 is 55 away and undocks",
         DockEdge::Top,
         {300, 95, 377, 150},
         false,
         false,
         {1, 200},
         {300, 95, 377, 150},
         {0, 200}},
        {"Html bottom exactly 20 above the top edge stays",
         DockEdge::Top,
         {300, 80, 377, 200},
         false,
         false,
         kUndocked,
         {300, 80, 377, 200},
         kUndocked},
        {"Html left 85 lines up too",
         DockEdge::Top,
         {85, 110, 377, 200},
         false,
         false,
         kUndocked,
         {100, 100, 377, 200},
         {1, 0}},
        // Illustrations window, to the right: the offset runs down the edge.
        {"Info left 490 is 13 away and sits on the right edge",
         DockEdge::Right,
         {490, 400, 250, 400},
         false,
         false,
         kUndocked,
         {477, 400, 250, 400},
         {1, 100}},
        {"Info top 310 lines up with the main window's top",
         DockEdge::Right,
         {490, 310, 250, 400},
         false,
         false,
         kUndocked,
         {477, 300, 250, 400},
         {1, 0}},
        {"Info top 320 is 20 away and keeps offset 20",
         DockEdge::Right,
         {490, 320, 250, 400},
         false,
         false,
         kUndocked,
         {477, 320, 250, 400},
         {1, 20}},
        {"Info exactly 20 right of the edge stays undocked",
         DockEdge::Right,
         {497, 310, 250, 400},
         false,
         false,
         {1, 0},
         {497, 310, 250, 400},
         {0, 0}},
        {"Info far below with its left on the edge's line docks",
         DockEdge::Right,
         {470, 1200, 250, 400},
         false,
         false,
         kUndocked,
         {477, 1200, 250, 400},
         {1, 900}},
        // Changes that keep the position: only the alignment step.
        {"a resize of a far-away window leaves it alone",
         DockEdge::Bottom,
         {700, 900, 300, 250},
         true,
         false,
         kUndocked,
         {700, 900, 300, 250},
         kUndocked},
        {"a resize of a docked window with an offset near 0 aligns it",
         DockEdge::Bottom,
         {110, 411, 300, 250},
         true,
         false,
         {1, 10},
         {100, 411, 300, 250},
         {1, 0}},
        {"a resize keeps Docked even far from the edge",
         DockEdge::Bottom,
         {600, 900, 300, 250},
         true,
         false,
         {1, 500},
         {600, 900, 300, 250},
         {1, 500}},
        {"a resize of an undocked window does not align it",
         DockEdge::Bottom,
         {110, 900, 300, 250},
         true,
         false,
         {0, 10},
         {110, 900, 300, 250},
         {0, 10}},
        {"a resize of a docked Info aligns its top",
         DockEdge::Right,
         {477, 305, 250, 300},
         true,
         false,
         {1, 5},
         {477, 300, 250, 300},
         {1, 0}},
        // While the main window carries its satellites, their changes pass unchanged.
        {"Zakl within reach passes while the main window moves",
         DockEdge::Bottom,
         {110, 420, 377, 200},
         false,
         true,
         kUndocked,
         {110, 420, 377, 200},
         kUndocked},
        {"a docked Info far away stays docked while the main window moves",
         DockEdge::Right,
         {900, 900, 250, 400},
         false,
         true,
         {1, 5},
         {900, 900, 250, 400},
         {1, 5}},
    };
    for (const SatelliteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is measured against the same unmoved main window, so a row depends on nothing
        // left by the one before.
        const SatellitePlacement p =
            SatellitePositionChanging(c.edge, kMain, c.proposed, c.noMove, c.mainMoving, c.before);
        EXPECT_EQ(p.bounds, c.expected);
        EXPECT_EQ(p.fields, c.after);
    }
}

namespace {

struct CarryCase {
    const char* name;
    DockEdge edge;
    QRect satellite;
    DockFields fields;
    // Empty when the satellite is to be left where it is, which differs from a rectangle equal to
    // its present one.
    std::optional<QRect> expected;
};

} // namespace

// A carried place is rebuilt from the main window's new edges, the stored offset and the
// satellite's size, not by adding the move to the old place. The main window comes to 150, 270
// with its bottom at 381, so offset 25 gives 175, 381. The row whose height grew to 260 shows the
// difference: its top becomes 270 - 260 = 10, where adding -30 to 100 would give 70.
TEST(DockingRules, MainMoveCarriesDockedSatellites) {
    // The main window moves by (+50, -30).
    const QRect moved = kMain.translated(50, -30);
    const CarryCase cases[] = {
        {"docked Zakl with offset 25",
         DockEdge::Bottom,
         {125, 411, 377, 200},
         {1, 25},
         QRect(175, 381, 377, 200)},
        {"docked Html", DockEdge::Top, {100, 100, 377, 200}, {1, 0}, QRect(150, 70, 377, 200)},
        {"docked Info with offset 40",
         DockEdge::Right,
         {477, 340, 250, 400},
         {1, 40},
         QRect(527, 310, 250, 400)},
        {"Html that grew since it docked keeps its bottom on the top edge",
         DockEdge::Top,
         {100, 100, 377, 260},
         {1, 0},
         QRect(150, 10, 377, 260)},
        {"Zakl docked far to the side",
         DockEdge::Bottom,
         {900, 411, 300, 200},
         {1, 800},
         QRect(950, 381, 300, 200)},
        {"undocked Zakl stays", DockEdge::Bottom, {125, 451, 377, 200}, {0, 25}, std::nullopt},
        {"undocked Info stays", DockEdge::Right, {517, 300, 250, 400}, {0, 0}, std::nullopt},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CarriedSatellite(c.edge, moved, false, c.satellite, c.fields), c.expected);
        // A change of the main window that keeps its position carries nothing.
        EXPECT_EQ(CarriedSatellite(c.edge, moved, true, c.satellite, c.fields), std::nullopt);
    }
}

// Plays the part of the caller over many moves, feeding each result into the next call, so that an
// error of one pixel per move would add up to 20 at the end.
TEST(DockingRules, TwentyMainMovesLeaveNoDrift) {
    struct Satellite {
        DockEdge edge;
        QRect bounds;
        DockFields fields;
    };
    // Dropped near their edges: each snaps and docks.
    Satellite sats[] = {
        {DockEdge::Bottom, {125, 418, 377, 200}, kUndocked},
        {DockEdge::Top, {93, 104, 377, 200}, kUndocked},
        {DockEdge::Right, {470, 310, 250, 400}, kUndocked},
        {DockEdge::Bottom, {140, 451, 377, 200}, kUndocked}, // 40 below: stays undocked
    };
    // The returned fields must be stored along with the bounds, because CarriedSatellite decides
    // by them whether a satellite follows.
    for (Satellite& s : sats) {
        const SatellitePlacement p =
            SatellitePositionChanging(s.edge, kMain, s.bounds, false, false, s.fields);
        s.bounds = p.bounds;
        s.fields = p.fields;
    }
    EXPECT_EQ(sats[0].bounds.topLeft(), QPoint(125, 411));
    // Both directions are corrected here: left 93 is 7 from 100, and the bottom edge at 304 is 4
    // from 300.
    EXPECT_EQ(sats[1].bounds.topLeft(), QPoint(100, 100));
    EXPECT_EQ(sats[2].bounds.topLeft(), QPoint(477, 300));
    EXPECT_EQ(sats[3].fields.Docked, 0);

    QRect main = kMain;
    for (int move = 1; move <= 20; ++move) {
        const QRect proposed = main.translated(50, -30);
        for (Satellite& s : sats) {
            // The new place is worked out from where the main window is going, but the satellite's
            // own change is then checked against where it still stands. After the first move the
            // Bottom satellite is at 381, 30 from the old edge at 411, so without the mainMoving
            // flag it would undock.
            if (const std::optional<QRect> to =
                    CarriedSatellite(s.edge, proposed, false, s.bounds, s.fields)) {
                // The carried satellite's own notification, raised while the main one runs.
                const SatellitePlacement p =
                    SatellitePositionChanging(s.edge, main, *to, false, true, s.fields);
                s.bounds = p.bounds;
                s.fields = p.fields;
            }
        }
        // Taken over after the satellites have been handled, so that their notifications still see
        // the old place, as they do while a move is in progress.
        main = proposed;
    }
    // Twenty moves add (1000, -600) to 100, 300. The bottom edge is then at -300 + 111 = -189 and
    // the right edge at 1100 + 377 = 1477, from which the places below follow.
    EXPECT_EQ(main.topLeft(), QPoint(1100, -300));
    EXPECT_EQ(sats[0].bounds, QRect(1125, -189, 377, 200));
    EXPECT_EQ(sats[1].bounds, QRect(1100, -500, 377, 200));
    EXPECT_EQ(sats[2].bounds, QRect(1477, -300, 250, 400));
    // Never docked, so it stays where it was dropped.
    EXPECT_EQ(sats[3].bounds, QRect(140, 451, 377, 200));
    EXPECT_EQ(sats[0].fields, (DockFields{1, 25}));
    EXPECT_EQ(sats[1].fields, (DockFields{1, 0}));
    EXPECT_EQ(sats[2].fields, (DockFields{1, 0}));

    // Dragged 40 away, the bookmarks window undocks and no longer follows.
    const SatellitePlacement away = SatellitePositionChanging(
        DockEdge::Bottom, main, sats[0].bounds.translated(0, 40), false, false, sats[0].fields);
    EXPECT_EQ(away.fields.Docked, 0);
    // The fields from the drag are passed on, not those in sats[0], which still say docked.
    EXPECT_EQ(CarriedSatellite(DockEdge::Bottom, main.translated(50, -30), false, away.bounds,
                               away.fields),
              std::nullopt);
}

namespace {

// A rectangle by its corner and size, its far edges worked out without passing the ends of int
// (QRect's own constructor adds the size first).
QRect box(int x, int y, int width, int height) {
    // This constructor takes the last pixel inside the rectangle, hence the minus one, applied to
    // the size before adding. For x = kMax - 99 and width 100 the sum is kMax - 99 + 99 = kMax,
    // where adding 100 first would overflow.
    return QRect(QPoint(x, y), QPoint(x + (width - 1), y + (height - 1)));
}

} // namespace

// Edges and offsets can lie outside int although the rectangles themselves fit. Results must be
// held at the nearest end with the size kept, and must not wrap round to the other end.
TEST(DockingRules, WindowsAtTheEndsOfTheNumbersStayInThem) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        DockEdge edge;
        QRect main;
        QRect proposed;
        QRect expected;
        DockFields after;
    };
    // In the first row the bottom edge is kMax + 1, which would wrap to kMin, exactly the
    // satellite's top, and dock it falsely. In the second the right edge is also kMax + 1, so a
    // width of 5 moves the left back to kMax - 4. In the last the top should be kMin + 10 - 15,
    // which is below kMin and stops there.
    const Case cases[] = {
        {"a main window whose bottom edge is past the last number does not reach the first",
         DockEdge::Bottom, box(0, kMax - 99, 100, 100), box(0, kMin, 100, 80),
         box(0, kMin, 100, 80), kUndocked},
        {"a satellite snapped past the last number stops at it, its size kept",
         DockEdge::Right,
         box(kMax - 99, 0, 100, 100),
         box(kMax - 10, 50, 5, 80),
         box(kMax - 4, 50, 5, 80),
         {1, 50}},
        {"an offset wider than the numbers is the widest one",
         DockEdge::Bottom,
         box(kMin, 0, 100, 100),
         box(kMax - 99, 105, 100, 80),
         box(kMax - 99, 100, 100, 80),
         {1, kMax}},
        {"a satellite above a main window at the first number stops at it",
         DockEdge::Top,
         box(0, kMin + 10, 100, 100),
         box(50, kMin, 100, 15),
         box(50, kMin, 100, 15),
         {1, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SatellitePlacement p =
            SatellitePositionChanging(c.edge, c.main, c.proposed, false, false, kUndocked);
        EXPECT_EQ(p.bounds, c.expected);
        EXPECT_EQ(p.fields, c.after);
    }
    struct Carry {
        const char* name;
        DockEdge edge;
        QRect main;
        DockFields fields;
        // A plain rectangle, since each row is docked and therefore must be given a place.
        QRect expected;
    };
    // One satellite serves all the rows: its size enters the expected places, its old position
    // does not.
    const QRect satellite(0, 0, 300, 80);
    // A width of 300 ending on kMax starts at kMax - 299, which is the answer both for an edge at
    // kMax + 1 and for a left of 100 + kMax. In the last row both coordinates fall below kMin and
    // stop at it.
    const Carry carries[] = {
        {"to the right of a main window at the last number",
         DockEdge::Right,
         box(kMax - 99, 0, 100, 100),
         {1, 0},
         box(kMax - 299, 0, 300, 80)},
        {"an offset past the last number",
         DockEdge::Bottom,
         box(100, 0, 100, 100),
         {1, kMax},
         box(kMax - 299, 100, 300, 80)},
        {"an offset before the first number",
         DockEdge::Top,
         box(-100, kMin + 10, 100, 100),
         {1, kMin},
         box(kMin, kMin, 300, 80)},
    };
    for (const Carry& c : carries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CarriedSatellite(c.edge, c.main, false, satellite, c.fields), c.expected);
    }
}
