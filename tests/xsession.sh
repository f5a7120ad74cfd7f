# A desktop of its own for a test, sourced by the tests that drive the player as a user would:
# Xvfb, openbox, a PulseAudio null sink, and private configuration and runtime folders.
# After `start_session NAME tools...`, $WORK is the test's folder and DISPLAY is set.
# XSESSION_SCREEN sets the screen (Xvfb's -screen, default 1280x800x24). On a shared machine,
# ORTAVINA_TEST_DISPLAYS=FIRST-LAST makes Xvfb take the first free display number in that range.
SKIP=77 # ctest's SKIP_RETURN_CODE

# Poll a condition (a command) every 0.1 s for up to $1 seconds.
wait_for() {
  local seconds="$1" i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

XVFB_PID=""
WM_PID=""
stop_session() {
  XDG_RUNTIME_DIR="$WORK/run" pulseaudio --kill 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${ORTAVINA_KEEP_WORK:-}" ]; then echo "kept: $WORK"; else rm -rf "$WORK"; fi
}

xvfb_up() { [ -s "$WORK/display" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; }

start_xvfb() {
  local screen="$1" range="${ORTAVINA_TEST_DISPLAYS:-0-0}" n
  for ((n = ${range%-*}; n <= ${range#*-}; n++)); do
    : >"$WORK/display"
    if [ -n "${ORTAVINA_TEST_DISPLAYS:-}" ]; then
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$WORK/display" \
        2>"$WORK/xvfb.log" &
    else
      Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    fi
    XVFB_PID=$!
    wait_for 10 xvfb_up
    if [ -s "$WORK/display" ]; then
      export DISPLAY=":$(cat "$WORK/display")"
      return 0
    fi
    XVFB_PID=""
  done
  echo "Xvfb did not start"
  cat "$WORK/xvfb.log"
  exit 1
}

start_session() {
  local name="$1" tool
  shift
  for tool in Xvfb openbox xprop pulseaudio pactl dbus-run-session "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/dev.sh test installs it)"
      exit "$SKIP"
    fi
  done
  WORK="$(mktemp -d "/tmp/ortavina-$name.XXXXXX")"
  chmod 700 "$WORK"
  trap stop_session EXIT
  mkdir -m 700 "$WORK/run" "$WORK/config" "$WORK/home" "$WORK/murkel"
  export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb

  # The desktop is not what any test is about: one that could not be opened (seen once in many
  # runs on a loaded machine: openbox could not open the display just announced) is started anew
  # once, after saying why.
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  local attempt
  for attempt in 1 2; do
    start_xvfb "${XSESSION_SCREEN:-1280x800x24}"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    wait_for 10 wm_ready && break
    echo "openbox did not start on $DISPLAY (Xvfb $(kill -0 "$XVFB_PID" 2>/dev/null && echo alive || echo gone)):"
    cat "$WORK/openbox.log" "$WORK/xvfb.log"
    kill "$WM_PID" "$XVFB_PID" 2>/dev/null || true
    wait "$WM_PID" "$XVFB_PID" 2>/dev/null || true
    WM_PID="" XVFB_PID=""
    [ "$attempt" = 1 ] || exit 1
  done

  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
    --load=module-null-sink --load=module-native-protocol-unix 2>/dev/null
  wait_for 5 pactl info >/dev/null 2>&1 || { echo "pulseaudio did not start"; exit 1; }

  printf '[Murkel]\nHomePath=%s\n' "$WORK/murkel" >"$XDG_CONFIG_HOME/murkel.ini"
}
