#include "windows/dockingrules.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ortavina::docking {

namespace {

// Edges and distances in 64 bits: a window placed near the ends of int has edges past them.
constexpr qint64 kFirst = std::numeric_limits<int>::min();
constexpr qint64 kLast = std::numeric_limits<int>::max();

bool near(qint64 a, qint64 b) {
    return std::abs(a - b) < SnapDistance;
}

// QRect::right() and bottom() are one pixel short of the edges meant here.
qint64 rightEdge(const QRect& r) {
    return qint64(r.right()) + 1;
}
qint64 bottomEdge(const QRect& r) {
    return qint64(r.bottom()) + 1;
}

int saturated(qint64 value) {
    return int(std::clamp(value, kFirst, kLast));
}

// A position whose window, `extent` long, stays within int: as near to `at` as that allows.
qint64 within(qint64 at, qint64 extent) {
    const qint64 last = std::max<qint64>(extent - 1, 0);
    const qint64 first = std::min<qint64>(extent - 1, 0);
    return std::clamp(at, kFirst - first, kLast - last);
}

// r with its top left corner at (x, y), its size kept.
QRect movedTo(const QRect& r, qint64 x, qint64 y) {
    const qint64 width = qint64(r.right()) - r.left() + 1;
    const qint64 height = qint64(r.bottom()) - r.top() + 1;
    x = within(x, width);
    y = within(y, height);
    return QRect(QPoint(int(x), int(y)), QPoint(int(x + width - 1), int(y + height - 1)));
}

qint64 heightOf(const QRect& r) {
    return qint64(r.bottom()) - r.top() + 1;
}

} // namespace

SatellitePlacement SatellitePositionChanging(DockEdge edge, const QRect& main,
                                             const QRect& proposed, bool noMove, bool mainMoving,
                                             const DockFields& fields) {
    SatellitePlacement out{proposed, fields};
    if (mainMoving)
        return out;
    QRect& r = out.bounds;
    DockFields& f = out.fields;

    // Edge snap. Only the line of the edge counts, not whether the windows overlap along it,
    // and the offset is taken before the alignment below.
    if (!noMove) {
        switch (edge) {
        case DockEdge::Bottom:
            if (near(bottomEdge(main), r.y())) {
                r = movedTo(r, r.x(), bottomEdge(main));
                f = {1, saturated(qint64(r.x()) - main.x())};
            } else {
                f.Docked = 0;
            }
            break;
        case DockEdge::Top:
            if (near(main.y(), bottomEdge(r))) {
                r = movedTo(r, r.x(), main.y() - heightOf(r));
                f = {1, saturated(qint64(r.x()) - main.x())};
            } else {
                f.Docked = 0;
            }
            break;
        case DockEdge::Right:
            if (near(rightEdge(main), r.x())) {
                r = movedTo(r, rightEdge(main), r.y());
                f = {1, saturated(qint64(r.y()) - main.y())};
            } else {
                f.Docked = 0;
            }
            break;
        }
    }

    // Alignment snap, also for changes that keep the position.
    if (f.Docked != 0 && f.DockOffset != 0) {
        if (edge == DockEdge::Right) {
            if (near(main.y(), r.y())) {
                r = movedTo(r, r.x(), main.y());
                f.DockOffset = 0;
            }
        } else if (near(main.x(), r.x())) {
            r = movedTo(r, main.x(), r.y());
            f.DockOffset = 0;
        }
    }
    return out;
}

std::optional<QRect> CarriedSatellite(DockEdge edge, const QRect& proposedMain, bool noMove,
                                      const QRect& satellite, const DockFields& fields) {
    if (noMove || fields.Docked != 1)
        return std::nullopt;
    const QRect& r = satellite;
    const qint64 along =
        qint64(edge == DockEdge::Right ? proposedMain.y() : proposedMain.x()) + fields.DockOffset;
    switch (edge) {
    case DockEdge::Bottom:
        return movedTo(r, along, bottomEdge(proposedMain));
    case DockEdge::Top:
        // The satellite's current height, which may have changed since it docked.
        return movedTo(r, along, proposedMain.y() - heightOf(r));
    case DockEdge::Right:
        return movedTo(r, rightEdge(proposedMain), along);
    }
    return r;
}

} // namespace ortavina::docking
