#!/usr/bin/env bash
# Runs one of the accessibility-bus tests: the player on a book under a real X server and window
# manager, with the accessibility bus on, while a Python script (pyatspi and xdotool) plays the
# listener who cannot see the screen.
# usage: atspi_run.sh SCRIPT.py ORTAVINA BOOK
set -euo pipefail
SCRIPT="$1"
PROGRAM="$2"
BOOK="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
start_session "$(basename "$SCRIPT" .py)" xdotool /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit "$SKIP"; }

# Only the player is chosen beforehand (the built-in one), so that no question waits.
printf '0,\n' >"$WORK/murkel/$(head -n1 "$BOOK/start.ini" | tr -d '\r').ini"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PROGRAM BOOK WORK SCRIPT
export PYTHONPATH="$HERE${PYTHONPATH:+:$PYTHONPATH}"
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  "$PROGRAM" "$BOOK" >"$WORK/program.log" 2>&1 &
  pid=$!
  status=0
  timeout 120 /usr/bin/python3 "$SCRIPT" || status=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$status" = 0 ] || cat "$WORK/program.log"
  exit "$status"'
