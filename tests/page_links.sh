#!/usr/bin/env bash
# The page windows as a listener who cannot see them meets them: the player runs on the sample
# book under a real X server and window manager with the accessibility bus on; a screen reader's
# view (AT-SPI) must read the information page's frames, and a link chosen through it and
# followed with Enter must play its fragment, in the information window and in the illustrations
# window alike.
# usage: page_links.sh ORTAVINA BOOK
set -euo pipefail
PROGRAM="$1"
BOOK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
start_session pagelinks xdotool /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit "$SKIP"; }

# Only the player is chosen beforehand (the built-in one), so that no question waits.
printf '0,\n' >"$WORK/murkel/$(head -n1 "$BOOK/start.ini" | tr -d '\r').ini"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PROGRAM BOOK WORK
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  "$PROGRAM" "$BOOK" >"$WORK/program.log" 2>&1 &
  pid=$!
  status=0
  timeout 120 /usr/bin/python3 "'"$HERE"'/page_links.py" || status=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$status" = 0 ] || cat "$WORK/program.log"
  exit "$status"'
