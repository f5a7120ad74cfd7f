#!/usr/bin/env bash
# Windows keep their place from run to run. The player runs under a real X server and window
# manager (Xvfb + openbox), is closed through the window manager as by its close box, and lines
# 2-5 of the book's settings file (the windows' places) must come back byte for byte:
#   - the first run writes the first-run layout, its satellites docked to the main window;
#   - a stored layout (odd sizes, a hidden window) survives five start/close cycles unchanged, in
#     each of which every satellite is hidden and shown again with its toolbar button, the
#     bookmarks window is hidden while a bookmark is set, the main window moves with its docked
#     satellites and back, and the player goes to the tray (an XEmbed tray, trayer) and back;
#   - a satellite hidden by its close box keeps its outer bounds in the file.
# usage: window_places.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session places xwininfo wmctrl xdotool trayer
player_session "$2"
# A tray to minimise into, at the screen's top edge.
trayer --edge top --align right --widthtype request --height 24 >"$WORK/trayer.log" 2>&1 &
TRAYER_PID=$!
trap 'stop_player; kill "$TRAYER_PID" 2>/dev/null || true; stop_session' EXIT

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

fail() {
  echo "FAIL: $*"
  FAILED=1
}
count() { viewable_windows | wc -l; }
shown_count() { [ "$(count)" -eq "$1" ]; }
# The toolbar buttons that show and hide the satellites, by their places in the main window.
BOOKMARKS_BUTTON="235 67"
INFORMATION_BUTTON="255 67"
ILLUSTRATIONS_BUTTON="275 67"
click_button() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$(main_window)" $1 click 1
}
# Every window but the main one: where it is, and where relative to the main window's corner.
satellite_places() {
  local main id
  main="$(main_window)"
  for id in $(viewable_windows); do
    [ "$id" = "$main" ] || outer "$id" | cut -d, -f1,2
  done | sort
}
relative_layout() {
  local mx my x y
  IFS=, read -r mx my _ <<<"$(outer "$(main_window)")"
  satellite_places | while IFS=, read -r x y; do echo "$((x - mx)),$((y - my))"; done | sort
}
move_main_by() {
  local main mx my
  main="$(main_window)"
  IFS=, read -r mx my _ <<<"$(outer "$main")"
  wmctrl -i -r "$main" -e "1,$((mx + $1)),$((my + $2)),-1,-1"
  settle
}
tray_icon() { xdotool search --onlyvisible --class trayer | head -n1; }
clicked_back() {
  xdotool mousemove --window "$(tray_icon)" 12 12 click 1
  wait_for 1 shown_count "$1"
}

for cycle in 1 2 3 4 5; do
  start_player
  windows="$(count)"
  # Each satellite hidden and shown again with its toolbar button.
  for button in "$BOOKMARKS_BUTTON" "$INFORMATION_BUTTON" "$ILLUSTRATIONS_BUTTON"; do
    before="$(count)"
    click_button "$button"
    wait_for 10 eval '[ "$(count)" -ne "$before" ]' || fail "button $button did nothing"
    click_button "$button"
    wait_for 10 shown_count "$before" || fail "button $button did not bring it back"
    settle
  done
  # A bookmark set while the bookmarks window is hidden: its bounds are stored as they are.
  click_button "$BOOKMARKS_BUTTON"
  wait_for 10 shown_count $((windows - 1)) || fail "cycle $cycle: the bookmarks window stays"
  xdotool windowactivate --sync "$(main_window)" key --clearmodifiers ctrl+m
  wait_for 10 eval '[ "$(sed -n 3p "$SETTINGS")" = "150,600,411,97,0" ]' ||
    expect "cycle $cycle: a bookmark with the bookmarks window hidden stores its bounds" \
      "150,600,411,97,0" "$(sed -n 3p "$SETTINGS")"
  click_button "$BOOKMARKS_BUTTON"
  wait_for 10 shown_count "$windows" || fail "cycle $cycle: the bookmarks window stays hidden"
  settle
  # None of them lies on an edge of the main window: they stay where they are when it moves.
  satellites="$(satellite_places)"
  move_main_by 40 30
  expect "cycle $cycle: the satellites stayed" "$satellites" "$(satellite_places)"
  move_main_by -40 -30
  # Through the tray and back.
  xdotool windowminimize "$(main_window)"
  wait_for 10 shown_count 0 || fail "cycle $cycle: the windows did not go to the tray"
  wait_for 10 eval '[ -n "$(tray_icon)" ]' || fail "no tray"
  # A click on the icon, once it is in the tray.
  wait_for 15 clicked_back "$windows" || fail "cycle $cycle: the windows did not come back"
  settle
  close_player
  expect "stored layout unchanged after cycle $cycle" "$stored" "$(places)"
done

# A satellite hidden by its close box is stored with its outer bounds.
start_player
for id in $(viewable_windows); do
  [ "$(outer "$id" | cut -d, -f3,4)" = "411,97" ] && wmctrl -i -c "$id"
done
wait_for 10 shown_count 2 || fail "the bookmarks window did not close"
settle
close_player
expect "the bookmarks window closed by its close box keeps its bounds" "150,600,411,97,0" \
  "$(sed -n 3p "$SETTINGS")"

# The first-run layout, docked: hidden and shown with their toolbar buttons, the satellites stay
# docked and go with the main window.
{
  echo "0,"
  echo "$first_run"
} >"$SETTINGS"
start_player
windows="$(count)"
docked="$(relative_layout)"
for button in "$BOOKMARKS_BUTTON" "$INFORMATION_BUTTON" "$ILLUSTRATIONS_BUTTON"; do
  click_button "$button"
  wait_for 10 shown_count $((windows - 1)) || fail "button $button did not hide its window"
  click_button "$button"
  wait_for 10 shown_count "$windows" || fail "button $button did not show its window"
  settle
done
move_main_by 40 30
expect "hidden and shown with their buttons, the docked satellites go with the main window" \
  "$docked" "$(relative_layout)"
close_player

exit "$FAILED"
