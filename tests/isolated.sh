#!/usr/bin/env bash
# Runs one test in a session of its own, so that any number of tests run side by side: a private
# runtime folder, home and configuration, a session bus of its own and, with --sound, a PulseAudio
# null sink of its own. Nothing is shared: no bus name, no sink volume, no stream-restore entry.
# usage: isolated.sh [--sound] PROGRAM [ARGS...]
set -uo pipefail

sound=0
if [ "${1:-}" = --sound ]; then
  sound=1
  shift
fi
# Listing the tests needs no session.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

WORK="$(mktemp -d /tmp/ortavina-test.XXXXXX)"
chmod 700 "$WORK"
PULSE_PID=""
cleanup() {
  if [ -n "$PULSE_PID" ]; then
    kill "$PULSE_PID" 2>/dev/null
    wait "$PULSE_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -m 700 "$WORK/run" "$WORK/home" "$WORK/config" "$WORK/cache"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" \
  XDG_CACHE_HOME="$WORK/cache"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The tests find the book and their data in the tree this script is in.
export ORTAVINA_SOURCE_DIR="${ORTAVINA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS SPEECHD_ADDRESS

if [ "$sound" = 1 ]; then
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-null-sink \
    --load=module-native-protocol-unix >"$WORK/pulse.log" 2>&1 &
  PULSE_PID=$!
  # The socket comes with the last module: by then the sink is there.
  for ((i = 0; i < 200; i++)); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -S "$XDG_RUNTIME_DIR/pulse/native" ]; then
    echo "the test's sound server did not start:"
    cat "$WORK/pulse.log"
    exit 1
  fi
fi

dbus-run-session -- "$@"
