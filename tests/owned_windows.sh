#!/usr/bin/env bash
# The player's windows as the desktop sees them, under a real X server and window manager (Xvfb +
# openbox), with the real pointer:
#   - one taskbar entry for the main window and its satellites: they are transient for the main
#     window and ask for no taskbar entry of their own;
#   - the companion reader is a window of its own, in the window manager's cycle (Alt+Tab) and
#     not kept above the main window; the listener's press of its button gives it the focus, the
#     reader that the player starts by itself for a new fragment leaves the focus where it is;
#     it first opens on the screen beside the player's windows;
#   - the bookmark hint that opens under the pointer takes no input: the pointer is over the
#     list beneath it.
# usage: owned_windows.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session owned xwininfo wmctrl xdotool
# The player replaces the reader only when the test moves it.
long_book "$2" "$WORK/book"
player_session "$WORK/book"
# The built-in player, the first-run layout and two bookmarks on the first fragment.
printf '0,\n0,32,301,377,110\n32,411,359,80,1\n32,85,359,216,1\n391,84,359,327,1\n' >"$SETTINGS"
printf 'Закладка\n0,1000\nДругая закладка\n0,2000\n' >>"$SETTINGS"

states() { xprop -id "$1" _NET_WM_STATE; }
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p'; }
same_window() { [ -n "$1" ] && [ -n "$2" ] && (($1 == $2)); }
# Only the main window is a taskbar entry; every other window belongs to it.
check_owned() {
  local what="$1" id
  shift
  for id in "$@"; do
    if [ "$id" = "$MAIN" ]; then
      if states "$id" | grep -q _NET_WM_STATE_SKIP_TASKBAR || [ -n "$(transient_for "$id")" ]; then
        echo "FAIL: the main window is no taskbar entry of its own"
        FAILED=1
      fi
    elif same_window "$(transient_for "$id")" "$MAIN" &&
      states "$id" | grep -q _NET_WM_STATE_SKIP_TASKBAR; then
      echo "ok: $what $id belongs to the main window"
    else
      echo "FAIL: $what $id is a taskbar entry of its own ($(transient_for "$id"); $(states "$id"))"
      FAILED=1
    fi
  done
}
active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # //p'; }

start_player
MAIN="$(main_window)"
check_owned "satellite" $(viewable_windows)

# A window of its own: transient for none, of the normal kind, a taskbar and cycle entry (the
# window managers' Alt+Tab passes utility and skip-taskbar windows by).
check_own() {
  local what="$1" id="$2"
  if [ -z "$(transient_for "$id")" ] && ! states "$id" | grep -q _NET_WM_STATE_SKIP &&
    xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL$'; then
    echo "ok: $what $id is a window of its own"
  else
    echo "FAIL: $what $id is kept with the main window ($(transient_for "$id"); $(states "$id");" \
      "$(xprop -id "$id" _NET_WM_WINDOW_TYPE))"
    FAILED=1
  fi
}
# usage: expect_active WHAT ID
expect_active() {
  local want="$2"
  if wait_for 10 eval 'same_window "$(active)" "$want"'; then
    echo "ok: $1"
  else
    echo "FAIL: $1 (the active window is $(active), not $2)"
    FAILED=1
  fi
}
# The window manager's stacking, bottom first: $1 is above $2.
above() {
  local order
  order="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
  local a="" b="" i=0 id
  for id in $order; do
    i=$((i + 1))
    same_window "$id" "$1" && a=$i
    same_window "$id" "$2" && b=$i
  done
  [ -n "$a" ] && [ -n "$b" ] && ((a > b))
}

# The reader, started by the listener's press of its button, takes the focus.
xdotool windowactivate --sync "$MAIN"
wait_for 10 eval 'same_window "$(active)" "$MAIN"' || { echo "FAIL: the main window takes no focus"; exit 1; }
open_reader "$MAIN" || { echo "FAIL: no reader came"; exit 1; }
FIRST="$(reader_windows)"
FIRST_PID="$(xdotool getwindowpid "$FIRST")"
wait_for 10 eval 'xprop -id "$FIRST" _NET_FRAME_EXTENTS | grep -q =' || true
check_own "the reader" "$FIRST"
expect_active "the reader the listener opens takes the focus" "$FIRST"
# Its first place is on the screen, beside the player's windows, covering none of them.
read -r SW SH < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
wait_for 10 outer "$FIRST" >/dev/null || true
placed="$(outer "$FIRST")"
IFS=, read -r rx ry rw rh <<<"$placed"
beside=1
((rx >= 0 && ry >= 0 && rx + rw <= SW && ry + rh <= SH)) || beside=0
for id in $(viewable_windows); do
  IFS=, read -r x y w h <<<"$(outer "$id")"
  ((rx >= x + w || x >= rx + rw || ry >= y + h || y >= ry + rh)) || beside=0
done
if ((beside)); then
  echo "ok: the reader opens at $placed, on the ${SW}x${SH} screen beside the player"
else
  echo "FAIL: the reader opens at $placed, over the player or past the ${SW}x${SH} screen: $(layout)"
  FAILED=1
fi
# The main window, activated, comes above the reader.
xdotool windowactivate --sync "$MAIN"
wait_for 10 eval 'same_window "$(active)" "$MAIN"' || { echo "FAIL: the main window takes no focus"; exit 1; }
if wait_for 10 above "$MAIN" "$FIRST"; then
  echo "ok: the active main window is above the reader"
else
  echo "FAIL: the reader stays above the main window"
  FAILED=1
fi

# The next chapter's first fragment has a page of its own: the player replaces the reader by
# itself, and the main window keeps the focus.
xdotool windowactivate --sync "$MAIN"
wait_for 10 eval 'same_window "$(active)" "$MAIN"' || { echo "FAIL: the main window takes no focus"; exit 1; }
xdotool key --clearmodifiers ctrl+Next
# By its process: the server may give the new reader's window the old one's id.
new_reader() {
  local r p
  r="$(reader_windows)"
  [ -n "$r" ] && p="$(xdotool getwindowpid "$r" 2>/dev/null)" && [ -n "$p" ] &&
    [ "$p" != "$FIRST_PID" ]
}
wait_for 30 new_reader || { echo "FAIL: the reader was not replaced"; exit 1; }
SECOND="$(reader_windows)"
wait_for 10 eval 'xprop -id "$SECOND" _NET_FRAME_EXTENTS | grep -q ='
check_own "the replaced reader" "$SECOND"
if same_window "$(active)" "$MAIN"; then
  echo "ok: the replaced reader leaves the focus in the main window"
else
  echo "FAIL: the replaced reader took the focus ($(active), the main window is $MAIN)"
  FAILED=1
fi

# The bookmark hint opens under the pointer resting on the bookmark; the pointer stays over the
# list beneath it.
for id in $(viewable_windows); do
  [ "$(outer "$id" | cut -d, -f4)" = 80 ] && ZAKL="$id"
done
hint() {
  local id
  # Only the player's own windows: the scan must be quick beside the hint's short life.
  for id in $(xdotool search --pid "$PLAYER" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
  return 0
}
HINT=""
shown_hint() { HINT="$(hint)"; [ -n "$HINT" ]; }
# Resting on a bookmark selects it (and the window under the mouse takes the focus); each
# selection shows its hint anew. A hint that ended before the pointer was looked at (a slow
# machine) proves nothing either way: the other bookmark is rested on and the look taken again.
verdict=""
no_hint() { [ -z "$(hint)" ]; }
for row in 24 6 24 6 24; do
  wait_for 10 no_hint || true # an earlier hint, found again, would be a look at the wrong place
  xdotool mousemove --window "$ZAKL" 40 100 mousemove --window "$ZAKL" 40 "$row"
  if ! wait_for 10 shown_hint; then
    verdict="FAIL: no bookmark hint showed"
    break
  fi
  # The server finds the window under the pointer anew when it moves (still within the hint).
  xdotool mousemove_relative -- 1 1
  under="$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')"
  if ! xwininfo -id "$HINT" 2>/dev/null | grep -q 'Map State: IsViewable'; then
    verdict="FAIL: the hint was gone before the pointer was looked at, every time"
    continue
  fi
  if same_window "$under" "$HINT"; then
    verdict="FAIL: the hint takes the pointer"
  else
    verdict="ok: the pointer is over the list beneath the hint"
  fi
  break
done
echo "$verdict"
[ "${verdict#ok:}" != "$verdict" ] || FAILED=1
close_player

exit "$FAILED"
