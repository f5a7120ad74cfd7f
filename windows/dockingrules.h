#pragma once

#include <QRect>

#include <optional>

namespace ortavina::docking {

// The edge of the main window that a satellite snaps to: the bookmarks window (Zakl) below,
// the information window (Html) above, the illustrations window (Info) to the right.
enum class DockEdge { Bottom, Top, Right };

// A satellite's docking fields. DockOffset runs along the shared edge: left minus the main
// window's left for Bottom and Top, top minus the main window's top for Right.
struct DockFields {
    int Docked = 0;
    int DockOffset = 0;
    friend bool operator==(const DockFields&, const DockFields&) = default;
};

// A distance counts as near below this many pixels: 19 snaps, 20 does not.
inline constexpr int SnapDistance = 20;

struct SatellitePlacement {
    QRect bounds; // the proposal with its position adjusted; the size is never changed
    DockFields fields;
};

// A satellite is about to move or resize to `proposed` (outer frame, screen pixels). `main` is
// the main window's current outer bounds. `noMove` marks a change that keeps the position (a
// pure resize, a show or a hide). While `mainMoving` is set the main window is carrying its
// satellites, and every change passes unchanged. For Top, pass the satellite's current height
// in `proposed` when the window system does not say what the new height will be.
SatellitePlacement SatellitePositionChanging(DockEdge edge, const QRect& main,
                                             const QRect& proposed, bool noMove, bool mainMoving,
                                             const DockFields& fields);

// The main window is about to take `proposedMain`. Returns where a docked satellite now at
// `satellite` goes, or nothing when it stays (not docked, or the main window is not moving).
// Apply the result while MainMoving is set, so that the satellite's own rule lets it pass.
std::optional<QRect> CarriedSatellite(DockEdge edge, const QRect& proposedMain, bool noMove,
                                      const QRect& satellite, const DockFields& fields);

} // namespace ortavina::docking
