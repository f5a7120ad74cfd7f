#!/usr/bin/env bash
# Runs one of the accessibility-bus tests: the player on a book under a real X server and window
# manager, with the accessibility bus on, while a Python script (pyatspi and xdotool) plays the
# listener who cannot see the screen. With --orca, the listener hears the player through the
# Orca screen reader, whose speech goes to a test speech service that writes each message to
# $ORTAVINA_SPEECH_LOG instead of speaking it.
# usage: atspi_run.sh [--orca] SCRIPT.py ORTAVINA BOOK
set -euo pipefail
ORCA=""
if [ "$1" = --orca ]; then
  ORCA=orca
  shift
fi
SCRIPT="$1"
PROGRAM="$2"
BOOK="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
start_session "$(basename "$SCRIPT" .py)" xdotool /usr/libexec/at-spi-bus-launcher $ORCA \
  ${ORCA:+speech-dispatcher}
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit "$SKIP"; }

# Only the player is chosen beforehand (the built-in one), so that no question waits.
printf '0,\n' >"$WORK/murkel/$(head -n1 "$BOOK/start.ini" | tr -d '\r').ini"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cp -r "$HERE/speechd/." "$XDG_CONFIG_HOME/speech-dispatcher/"
export ORTAVINA_SPEECH_LOG="$WORK/said.log"
: >"$ORTAVINA_SPEECH_LOG"
LIMIT=120
[ -z "$ORCA" ] || LIMIT=480 # a screen reader on a busy machine may hold a key back for half a minute
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PROGRAM BOOK WORK SCRIPT ORCA LIMIT
export PYTHONPATH="$HERE${PYTHONPATH:+:$PYTHONPATH}"
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  orca=""
  if [ -n "$ORCA" ]; then
    # Its own preferences (none: the defaults), and its debug log beside for a failure.
    orca --replace -u "$WORK/orca-prefs" --debug-file "$WORK/orca.debug" >"$WORK/orca.log" 2>&1 &
    orca=$!
    for ((i = 0; i < 300; i++)); do
      grep -q . "$ORTAVINA_SPEECH_LOG" && break
      sleep 0.1
    done
  fi
  "$PROGRAM" "$BOOK" >"$WORK/program.log" 2>&1 &
  pid=$!
  status=0
  timeout "$LIMIT" /usr/bin/python3 "$SCRIPT" || status=$?
  kill "$pid" $orca 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ "$status" != 0 ]; then
    cat "$WORK/program.log"
    [ -z "$ORCA" ] || { echo "--- Orca said:"; cat "$ORTAVINA_SPEECH_LOG"; tail -n 40 "$WORK/orca.log"; }
  fi
  exit "$status"'
