#include "windows/dockingrules.h"

#include <cstdlib>

namespace ortavina::docking {

namespace {

bool near(int a, int b) {
    return std::abs(a - b) < SnapDistance;
}

// QRect::right() and bottom() are one pixel short of the edges meant here.
int rightEdge(const QRect& r) {
    return r.x() + r.width();
}
int bottomEdge(const QRect& r) {
    return r.y() + r.height();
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
                r.moveTop(bottomEdge(main));
                f = {1, r.x() - main.x()};
            } else {
                f.Docked = 0;
            }
            break;
        case DockEdge::Top:
            if (near(main.y(), bottomEdge(r))) {
                r.moveTop(main.y() - r.height());
                f = {1, r.x() - main.x()};
            } else {
                f.Docked = 0;
            }
            break;
        case DockEdge::Right:
            if (near(rightEdge(main), r.x())) {
                r.moveLeft(rightEdge(main));
                f = {1, r.y() - main.y()};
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
                r.moveTop(main.y());
                f.DockOffset = 0;
            }
        } else if (near(main.x(), r.x())) {
            r.moveLeft(main.x());
            f.DockOffset = 0;
        }
    }
    return out;
}

std::optional<QRect> CarriedSatellite(DockEdge edge, const QRect& proposedMain, bool noMove,
                                      const QRect& satellite, const DockFields& fields) {
    if (noMove || fields.Docked != 1)
        return std::nullopt;
    QRect r = satellite;
    switch (edge) {
    case DockEdge::Bottom:
        r.moveTopLeft({proposedMain.x() + fields.DockOffset, bottomEdge(proposedMain)});
        break;
    case DockEdge::Top:
        // The satellite's current height, which may have changed since it docked.
        r.moveTopLeft({proposedMain.x() + fields.DockOffset, proposedMain.y() - r.height()});
        break;
    case DockEdge::Right:
        r.moveTopLeft({rightEdge(proposedMain), proposedMain.y() + fields.DockOffset});
        break;
    }
    return r;
}

} // namespace ortavina::docking
