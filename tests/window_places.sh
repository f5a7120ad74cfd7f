#!/usr/bin/env bash
# Windows keep their place from run to run. The player runs under a real X server and window
# manager (Xvfb + openbox), is closed through the window manager as by its close box, and lines
# 2-5 of the book's settings file (the windows' places) must come back byte for byte:
#   - the first run writes the first-run layout exactly;
#   - a stored layout (odd sizes, a hidden window) survives five start/close cycles unchanged.
# usage: window_places.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
BOOK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
start_session places xwininfo wmctrl
SETTINGS="$WORK/murkel/$(head -n1 "$BOOK/start.ini" | tr -d '\r').ini"

# The program's mapped top-level windows, by the process id Qt puts on each of them.
viewable_windows() {
  local pid="$1" id
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$" || continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
  done
}

# The main window is the one titled with the book's caption (start.ini line 2, UTF-8 where
# valid, else Windows-1251).
caption="$(sed -n 2p "$BOOK/start.ini" | tr -d '\r')"
if ! iconv -f UTF-8 -t UTF-8 <<<"$caption" >/dev/null 2>&1; then
  caption="$(iconv -f WINDOWS-1251 -t UTF-8 <<<"$caption")"
fi
main_window() {
  local id
  for id in $(viewable_windows "$1"); do
    if [ "$(xprop -id "$id" _NET_WM_NAME)" = "_NET_WM_NAME(UTF8_STRING) = \"$caption\"" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Where the program's windows are, frame included, as the window manager has them.
layout() {
  local id
  for id in $(viewable_windows "$1"); do
    xwininfo -id "$id" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' '
    xprop -id "$id" _NET_FRAME_EXTENTS
  done
}

# Settled: every mapped window framed, and nothing moved over the last half second.
LAST_LAYOUT=""
STILL=0
settled() {
  local pid="$1" now id
  main_window "$pid" >/dev/null || return 1
  for id in $(viewable_windows "$pid"); do
    xprop -id "$id" _NET_FRAME_EXTENTS | grep -q '=' || return 1
  done
  now="$(layout "$pid")"
  if [ "$now" = "$LAST_LAYOUT" ]; then
    STILL=$((STILL + 1))
  else
    LAST_LAYOUT="$now"
    STILL=0
  fi
  [ "$STILL" -ge 5 ]
}

# One run: start the player on the book, wait until its windows are placed, close the main
# window through the window manager, wait for the program to end.
run_once() {
  local pid main i
  dbus-run-session -- "$PROGRAM" "$BOOK" >>"$WORK/program.log" 2>&1 &
  pid=$!
  # dbus-run-session runs the player as its child.
  for i in $(seq 100); do
    main="$(pgrep -P "$pid" -x ortavina || true)"
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || { echo "the player did not start"; cat "$WORK/program.log"; exit 1; }
  LAST_LAYOUT=""
  STILL=0
  wait_for 30 settled "$main" || {
    echo "the player's windows did not settle"
    cat "$WORK/program.log"
    exit 1
  }
  echo "== closing; layout: $LAST_LAYOUT" >>"$WORK/program.log"
  wmctrl -i -c "$(main_window "$main")"
  for i in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the player did not close"
    kill "$pid"
    exit 1
  fi
  wait "$pid" || { echo "the player failed"; cat "$WORK/program.log"; exit 1; }
}

places() { sed -n '2,5p' "$SETTINGS"; }

FAILED=0
expect_places() {
  local what="$1" expected="$2" got
  got="$(places)"
  if [ "$got" = "$expected" ]; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    diff <(echo "$expected") <(echo "$got") | sed 's/^/    /' || true
    FAILED=1
  fi
}

# First run: the first-run layout, exactly; the main window keeps its own size. Only the
# player is chosen beforehand (the built-in one), so that no question waits for an answer.
printf '0,\n' >"$SETTINGS"
run_once
line2="$(places | sed -n 1p)"
main_size="$(echo "$line2" | cut -d, -f4,5)"
# The book shows both windows at first (start.ini lines 5 and 6).
show_info=1
show_illustrations=1
expect_places "first run writes the first-run layout" "0,32,301,$main_size
30,401,359,80,1
30,85,359,216,$show_info
391,84,359,327,$show_illustrations"
run_once
expect_places "second run writes the first-run layout back" "0,32,301,$main_size
30,401,359,80,1
30,85,359,216,$show_info
391,84,359,327,$show_illustrations"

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
  expect_places "stored layout unchanged after cycle $cycle" "$stored"
done

exit "$FAILED"
