#!/usr/bin/env bash
# Starting the player on a book it already has open, under a real X server and window manager
# (Xvfb + openbox), the copies on one session bus as on a desktop:
#   - the second start raises the first copy's window and ends, with no sound of its own and
#     nothing written; the first keeps playing and keeps its bookmarks;
#   - a copy on another book plays beside it;
#   - a killed copy's lock, and a lock that cannot be made, stop no start.
# usage: second_copy.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session second_copy xdotool dbus-daemon
player_session "$2"

# One bus for every copy, as a desktop session has.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  { read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; BUS_PID=$pid"; })"
COPIES=()
stop_copies() {
  local pid
  for pid in "${COPIES[@]}"; do kill "$pid" 2>/dev/null || true; done
  kill "$BUS_PID" 2>/dev/null || true
}
trap 'stop_copies; stop_session' EXIT

# Starts a copy on a book ($1) in the background: its pid in COPY.
start_copy() {
  "$PROGRAM" "$1" >>"$WORK/program.log" 2>&1 &
  COPY=$!
  COPIES+=("$COPY")
}

streams() { pactl list sink-inputs 2>/dev/null | grep -c "application.process.id = \"$1\"" || true; }
ended_copy() { ! kill -0 "$1" 2>/dev/null; }
# Waits up to $2 seconds for a copy to end: END is its exit status, else "running".
END=""
end_of() {
  END=running
  wait_for "$2" ended_copy "$1" || return 0
  END=0
  wait "$1" || END=$?
}
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
bookmarks() { echo $((($(wc -l <"$1") - 5) / 2)); }

# Another book beside the sample, with an identifier of its own.
OTHER="$WORK/other-book"
cp -r "$BOOK" "$OTHER"
sed -i '1s/.*/ortavina-other\r/' "$OTHER/start.ini"
OTHER_SETTINGS="$WORK/murkel/ortavina-other.ini"
printf '0,\n' >"$SETTINGS"
printf '0,\n' >"$OTHER_SETTINGS"

start_copy "$BOOK"
FIRST=$COPY
PLAYER=$FIRST
wait_for 30 playing "$FIRST" || { echo "FAIL: the first copy does not play"; cat "$WORK/program.log"; exit 1; }
wait_for 30 main_window >/dev/null || { echo "FAIL: no main window"; exit 1; }
MAIN="$(main_window)"
xdotool windowminimize "$MAIN"
wait_for 10 hidden "$MAIN" || echo "note: the window manager did not minimise the window"
before="$(cat "$SETTINGS")"

# The second start on the same book.
start_copy "$BOOK"
SECOND=$COPY
end_of "$SECOND" 20
expect "a second copy on the same book ends with status 0" 0 "$END"
expect "it made no stream on the sound server" 0 "$(streams "$SECOND")"
expect "it wrote nothing" "$before" "$(cat "$SETTINGS")"
if wait_for 10 eval '! hidden "$MAIN"'; then echo "ok: the first copy's window is raised"; else
  echo "FAIL: the first copy's window is not raised"
  FAILED=1
fi
wait_for 5 playing "$FIRST" && echo "ok: the first copy plays on" ||
  { echo "FAIL: the first copy stopped"; FAILED=1; }

# A copy on another book plays beside the first.
start_copy "$OTHER"
THIRD=$COPY
if wait_for 30 playing "$THIRD"; then echo "ok: a copy on another book plays"; else
  echo "FAIL: a copy on another book does not play"
  FAILED=1
fi
kill -TERM "$FIRST" "$THIRD"
end_of "$FIRST" 20
expect "the first copy ends" 0 "$END"
end_of "$THIRD" 20
expect "the other book's copy ends" 0 "$END"
expect "the first copy kept its closing bookmark" 1 "$(bookmarks "$SETTINGS")"
expect "the other book's copy kept its own" 1 "$(bookmarks "$OTHER_SETTINGS")"

# A killed copy's lock stops no start.
start_copy "$BOOK"
KILLED=$COPY
wait_for 30 playing "$KILLED" || { echo "FAIL: the copy to kill does not play"; exit 1; }
kill -KILL "$KILLED"
end_of "$KILLED" 10
start_copy "$BOOK"
if wait_for 30 playing "$COPY"; then echo "ok: a killed copy's lock stops no start"; else
  echo "FAIL: a killed copy's lock stops the start"
  FAILED=1
fi
kill -TERM "$COPY"
end_of "$COPY" 20

# A lock that cannot be made (something else stands where it would be) stops no start.
lock="$(find "$XDG_RUNTIME_DIR/ortavina" -name 'ortavina-sample.lock')"
[ -n "$lock" ] || { echo "FAIL: no lock file for the book"; exit 1; }
rm -f "$lock"
mkdir "$lock"
start_copy "$BOOK"
if wait_for 30 playing "$COPY"; then echo "ok: a lock that cannot be made stops no start"; else
  echo "FAIL: a lock that cannot be made stops the start"
  FAILED=1
fi
kill -TERM "$COPY"
end_of "$COPY" 20

exit "$FAILED"
