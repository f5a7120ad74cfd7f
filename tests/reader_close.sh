#!/usr/bin/env bash
# The companion reader the player starts ends when its window is closed, however it is closed,
# under a real X server and window manager (Xvfb + openbox): there it is a window that belongs to
# the player's main window. Each way of closing it (the window manager's close, Alt+F4, the close
# box, the close message, the toolbar button, the player replacing it for the next chapter) ends
# its process and gives up its bus name, and the button is released: its next press opens a new
# reader.
# usage: reader_close.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session readerclose xwininfo wmctrl xdotool gdbus
# The player replaces the reader only when the test moves it.
long_book "$2" "$WORK/book"
player_session "$WORK/book"
printf '0,\n' >"$SETTINGS" # the built-in player: no question waits

fail() {
  echo "FAIL: $*"
  echo "--- the player's output:"
  cat "$WORK/program.log" 2>/dev/null || true
  exit 1
}

dbus-run-session -- bash -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1"; exec "$2" "$3"' _ \
  "$WORK/bus" "$PROGRAM" "$BOOK" >>"$WORK/program.log" 2>&1 &
PLAYER_PID=$!
find_player
settle
MAIN="$(main_window)"

bus() { timeout 10 gdbus call --address "$(cat "$WORK/bus")" "$@"; }
name_owned() {
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.ortavina.TVelmaDoc | grep -q true
}
running() { kill -0 "$1" 2>/dev/null; }
# Every reader process the player started, not only those with a window.
reader_processes() { pgrep -P "$PLAYER" -x ortavina-reader || true; }
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q =; }

# The listener's press of the button opens a reader; READER and READER_PID name it.
READER=""
READER_PID=""
open() {
  open_reader "$MAIN" || fail "the button's press opened no reader ($1)"
  READER="$(reader_windows)"
  READER_PID="$(xdotool getwindowpid "$READER")"
  wait_for 10 name_owned || fail "the reader owns no bus name"
  wait_for 10 framed "$READER" || fail "the window manager does not frame the reader"
}
# The reader READER_PID is gone with its window and its bus name.
expect_gone() {
  local what="$1"
  if wait_for 10 eval '! running "$READER_PID"' && wait_for 10 eval '! name_owned'; then
    echo "ok: $what ends the reader and frees its name"
  else
    echo "FAIL: $what leaves the reader (process $READER_PID: $(running "$READER_PID" &&
      echo running || echo ended); name $(name_owned && echo owned || echo free);" \
      "windows: $(reader_windows | wc -l))"
    FAILED=1
    # What is left would be taken for the next reader.
    for pid in $(reader_processes); do kill -KILL "$pid" 2>/dev/null || true; done
    wait_for 10 eval '! name_owned' || true
  fi
}

# The close box on the right of openbox's title bar.
close_box() {
  local left top width
  IFS=, read -r left top width _ <<<"$(outer "$1")"
  local frame_top
  frame_top="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')"
  xdotool mousemove $((left + width - 12)) $((top + frame_top / 2)) click 1
}
activate_and() {
  local id="$1"
  shift
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  wait_for 10 eval '(($(xdotool getactivewindow 2>/dev/null || echo 0) == id))' ||
    fail "window $id could not be activated"
  xdotool key --clearmodifiers "$@"
}

open "the first"
wmctrl -i -c "$READER"
expect_gone "the window manager's close"

open "after the window manager's close"
activate_and "$READER" alt+F4
expect_gone "Alt+F4"

open "after Alt+F4"
close_box "$READER"
expect_gone "the close box"

open "after the close box"
bus --dest org.ortavina.TVelmaDoc --object-path /org/ortavina/TVelmaDoc \
  --method org.ortavina.TVelmaDoc.SendMessage 33168 100 100 >/dev/null
expect_gone "the close message"

open "after the close message"
# The button is pressed where it can be seen: the reader is moved off it first.
xdotool windowsize "$READER" 400 300 windowmove "$READER" 800 400
wait_for 10 eval '[ "$(outer "$READER" | cut -d, -f1)" -ge 700 ]' || fail "the reader did not move"
xdotool mousemove --window "$MAIN" 209 67 click 1
expect_gone "the button's second press"

# Two chapter moves with reading on, to the next chapter's first fragment and back to the first
# one's (both have pages of their own): each replaced reader goes, one reader is left.
open "after the button's second press"
for move in ctrl+Next ctrl+Prior; do
  previous="$READER_PID"
  activate_and "$MAIN" "$move"
  replaced() {
    local r
    r="$(reader_windows)"
    [ -n "$r" ] && [ "$(xdotool getwindowpid "$r" 2>/dev/null)" != "$previous" ]
  }
  wait_for 30 replaced || fail "$move did not replace the reader"
  READER="$(reader_windows)"
  READER_PID="$(xdotool getwindowpid "$READER")"
  if wait_for 10 eval '! running "$previous"'; then
    echo "ok: $move ends the replaced reader"
  else
    echo "FAIL: $move leaves the replaced reader $previous running"
    FAILED=1
  fi
done
left="$(reader_processes | wc -l)"
expect "one reader process after two chapter moves" 1 "$left"
wmctrl -i -c "$READER"
expect_gone "the window manager's close of the replaced reader"
open "after the replaced reader's close"
wmctrl -i -c "$READER"
expect_gone "the last close"

close_player
exit "$FAILED"
