#!/usr/bin/env bash
# Docking under a real X server and window manager (Xvfb + openbox): the satellites are moved by
# the window manager (wmctrl, and a mouse drag through xdotool), and their outer bounds, frames
# included, are read back from the server:
#   - the first-run layout comes up docked;
#   - a move of the main window carries the docked satellites by the same amount, also after
#     twenty quick moves (no drift), and leaves an undocked one where it is;
#   - a satellite moved near its edge snaps onto it, and lines up when close;
#   - while the mouse button is held the window manager keeps the dragged window (no fight);
#     when it is let go the window snaps;
#   - the next start restores the layout docked.
# usage: docking.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
# Room for twenty moves of (+50, -30) without the window manager keeping anything on the screen.
XSESSION_SCREEN=2560x1600x24 start_session docking xwininfo wmctrl xdotool
player_session "$2"

# The satellites by their heights in the first-run layout.
window_of_height() {
  local id
  for id in $(viewable_windows); do
    [ "$(outer "$id" | cut -d, -f4)" = "$1" ] && echo "$id"
  done
  return 0
}
find_windows() {
  MAIN="$(main_window)"
  ZAKL="$(window_of_height 80)"
  HTML="$(window_of_height 216)"
  INFO="$(window_of_height 327)"
  if [ -z "$ZAKL" ] || [ -z "$HTML" ] || [ -z "$INFO" ]; then
    echo "FAIL: the three satellites are not all shown"
    layout
    exit 1
  fi
  IFS=, read -r _ _ MW MH <<<"$(outer "$MAIN")"
}

pos() { outer "$1" | cut -d, -f1,2; }
# A satellite's place relative to the main window's top-left corner.
rel() {
  local mx my x y
  IFS=, read -r mx my <<<"$(pos "$MAIN")"
  IFS=, read -r x y <<<"$(pos "$1")"
  echo "$((x - mx)),$((y - my))"
}
rels() { echo "$(rel "$ZAKL") $(rel "$HTML") $(rel "$INFO")"; }
# Move a window's frame to the left and top given (north-west gravity: the outer corner).
move_to() { wmctrl -i -r "$1" -e "1,$2,$3,-1,-1"; }
move_main_by() {
  local mx my
  IFS=, read -r mx my <<<"$(pos "$MAIN")"
  move_to "$MAIN" $((mx + $1)) $((my + $2))
}
shifted() { # "x,y ..." each moved by $2,$3
  local p out=() x y
  for p in $1; do
    IFS=, read -r x y <<<"$p"
    out+=("$((x + $2)),$((y + $3))")
  done
  echo "${out[*]}"
}
abs_positions() { echo "$(pos "$ZAKL") $(pos "$HTML") $(pos "$INFO")"; }

# What the player asked of the window manager and was told, shown when a check fails.
export QT_LOGGING_RULES="ortavina.docking.debug=true"
printf '0,\n' >"$SETTINGS" # the built-in player is chosen: no question waits for an answer
start_player
find_windows
# Bookmarks below, information above, both lined up with the left edge; illustrations on the
# right edge at their own top (84, that is 217 above the main window's top).
DOCKED="0,$MH 0,-216 $MW,-217"
expect "the first-run layout comes up docked" "$DOCKED" "$(rels)"

move_to "$MAIN" 200 1000
settle
expect "moving the main window carries the satellites" "$DOCKED" "$(rels)"

before="$(abs_positions)"
move_main_by 50 -30
settle
expect "a main move by (+50, -30) moves all three by (+50, -30)" \
  "$(shifted "$before" 50 -30)" "$(abs_positions)"
# Nineteen more, one right after the other: the satellites' answers to one carry arrive while
# the next is asked for.
for i in $(seq 2 20); do
  move_to "$MAIN" $((200 + 50 * i)) $((1000 - 30 * i))
done
settle
expect "the main window went 20 times (+50, -30)" "1200,400" "$(pos "$MAIN")"
expect "after 20 moves each satellite is exactly where the rule puts it" "$DOCKED" "$(rels)"

# Satellites moved by the window manager near their edges (name | window | to | expected, all
# relative to the main window's top-left corner).
while IFS='|' read -r name window to expected; do
  IFS=, read -r mx my <<<"$(pos "$MAIN")"
  IFS=, read -r dx dy <<<"$to"
  move_to "${!window}" $((mx + dx)) $((my + dy))
  settle
  expect "$name" "$expected" "$(rel "${!window}")"
done <<EOF
bookmarks 9 below the bottom edge sit on it|ZAKL|60,$((MH + 9))|60,$MH
bookmarks 9 above the bottom edge and 10 to the right sit on it, lined up|ZAKL|10,$((MH - 9))|0,$MH
information 5 above the top edge and 15 to the left sits on it, lined up|HTML|-15,-221|0,-216
illustrations 13 right of the right edge and 10 down sit on it, lined up|INFO|$((MW + 13)),10|$MW,0
illustrations far below with the left edge on the line dock there|INFO|$((MW - 7)),400|$MW,400
bookmarks 20 below the bottom edge stay where put|ZAKL|0,$((MH + 20))|0,$((MH + 20))
bookmarks 40 below the bottom edge stay where put|ZAKL|0,$((MH + 40))|0,$((MH + 40))
EOF

zakl_before="$(pos "$ZAKL")"
move_main_by 50 -30
settle
expect "a satellite moved 40 away stays put when the main window moves" \
  "$zakl_before" "$(pos "$ZAKL")"
expect "the docked ones follow" "0,-216 $MW,400" "$(rel "$HTML") $(rel "$INFO")"

# A drag with the mouse: the illustrations window, taken far from the main window by its title
# bar, is brought within reach of the right edge and held there.
IFS=, read -r mx my <<<"$(pos "$MAIN")"
move_to "$INFO" $((mx + MW + 300)) $((my + 100))
settle
IFS=, read -r x y <<<"$(pos "$INFO")"
grab_x=$((x + 150))
grab_y=$((y + 8))
xdotool mousemove "$grab_x" "$grab_y" mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((grab_x - 49 * step)) $((grab_y - 15 * step))
  sleep 0.05
done
sleep 0.3
held="$(pos "$INFO")"
samples=""
for sample in 1 2 3 4 5; do
  sleep 0.1
  samples="$samples $(pos "$INFO")"
done
IFS=, read -r hx hy <<<"$held"
gap=$((hx - mx - MW))
if ((gap > 0 && gap < 20)); then
  echo "ok: the drag holds the window $gap from the right edge"
else
  echo "FAIL: the drag did not bring the window within reach (${gap} from the edge)"
  FAILED=1
fi
expect "while the button is held the window stays where the window manager has it" \
  " $held $held $held $held $held" "$samples"
xdotool mouseup 1
settle
if ((hy - my < 20 && my - hy < 20)); then expected_top=0; else expected_top=$((hy - my)); fi
expect "let go, it snaps to the right edge" "$MW,$expected_top" "$(rel "$INFO")"

# The next start: the layout comes back, and the satellites on their edges are docked again.
final="$(rels)"
close_player
start_player
find_windows
expect "the next start restores the layout" "$final" "$(rels)"
zakl_before="$(pos "$ZAKL")"
move_main_by 50 -30
settle
expect "restored, the docked satellites follow the main window" \
  "0,-216 $MW,$expected_top" "$(rel "$HTML") $(rel "$INFO")"
expect "restored, the undocked one stays" "$zakl_before" "$(pos "$ZAKL")"
close_player

if [ "$FAILED" != 0 ]; then
  echo "== the player's log"
  cat "$WORK/program.log"
fi
exit "$FAILED"
