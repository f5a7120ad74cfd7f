#!/usr/bin/env bash
# The player from the keyboard alone, as a listener who cannot see it drives it: the player
# runs on the sample book under a real X server and window manager with the accessibility bus
# on; keys pressed with xdotool (no mouse) play, pause, stop with a bookmark, move by fragment
# and chapter, step the volume, cycle the windows and open help and the About box, and each
# effect must be heard through AT-SPI.
# usage: keyboard_only.sh ORTAVINA BOOK
set -euo pipefail
PROGRAM="$1"
BOOK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
start_session keyboard xdotool /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit "$SKIP"; }

# Only the player is chosen beforehand (the built-in one), so that no question waits.
printf '0,\n' >"$WORK/murkel/$(head -n1 "$BOOK/start.ini" | tr -d '\r').ini"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PROGRAM BOOK WORK
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  "$PROGRAM" "$BOOK" >"$WORK/program.log" 2>&1 &
  pid=$!
  status=0
  timeout 120 /usr/bin/python3 "'"$HERE"'/keyboard_only.py" || status=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$status" = 0 ] || cat "$WORK/program.log"
  exit "$status"'
