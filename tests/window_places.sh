#!/usr/bin/env bash
# Windows keep their place from run to run. The player runs under a real X server and window
# manager (Xvfb + openbox), is closed through the window manager as by its close box, and lines
# 2-5 of the book's settings file (the windows' places) must come back byte for byte:
#   - the first run writes the first-run layout, its satellites docked to the main window;
#   - a stored layout (odd sizes, a hidden window) survives five start/close cycles unchanged.
# usage: window_places.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session places xwininfo wmctrl
player_session "$2"

run_once() {
  start_player
  close_player
}
places() { sed -n '2,5p' "$SETTINGS"; }

# First run: the first-run layout, each satellite passed through docking against the main window
# at 32,301, which keeps its own size. Only the player is chosen beforehand (the built-in one),
# so that no question waits for an answer.
printf '0,\n' >"$SETTINGS"
run_once
line2="$(places | sed -n 1p)"
main_size="$(echo "$line2" | cut -d, -f4,5)"
main_width="${main_size%,*}"
main_height="${main_size#*,}"
# The bookmarks window (top 401) and the information window (bottom 301) lie within reach of the
# main window's bottom and top edges, and line up with its left edge (30 is 2 from 32); the
# illustrations window (left 391) docks on the right edge when that is within reach.
illustrations_left=391
if ((32 + main_width - 391 < 20 && 391 - 32 - main_width < 20)); then
  illustrations_left=$((32 + main_width))
fi
# The book shows both windows at first (start.ini lines 5 and 6).
first_run="0,32,301,$main_size
32,$((301 + main_height)),359,80,1
32,85,359,216,1
$illustrations_left,84,359,327,1"
expect "first run writes the first-run layout, docked" "$first_run" "$(places)"
run_once
expect "second run writes the first-run layout back" "$first_run" "$(places)"

# A layout of the user's own, with a hidden window, through five start/close cycles.
stored="0,140,420,$main_size
150,600,411,97,1
612,37,333,251,0
700,222,377,310,1"
{
  sed -n 1p "$SETTINGS"
  echo "$stored"
  sed -n '6,$p' "$SETTINGS"
} >"$WORK/stored.ini"
cp "$WORK/stored.ini" "$SETTINGS"
for cycle in 1 2 3 4 5; do
  run_once
  expect "stored layout unchanged after cycle $cycle" "$stored" "$(places)"
done

exit "$FAILED"
