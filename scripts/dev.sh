#!/usr/bin/env bash
# One entry point for setting up, building, running and testing Ортавина on Debian 12.
#   scripts/dev.sh run [BOOK]   install what is missing, build, start the player on a book
#                               (without a display: under Xvfb with a silent sound server, for a
#                               few seconds, and save a screenshot)
#   scripts/dev.sh test [LABEL] install what is missing, build, run every test (or only those
#                               labelled unit, window, peer or slow, on the release build)
#   scripts/dev.sh bench        install what is missing, build, run the benchmarks
#   scripts/dev.sh fuzz [SECS]  install what is missing, build the fuzz targets with Clang, run
#                               each for SECS seconds (default 60) on its corpus, and print how
#                               many inputs each ran
#   scripts/dev.sh package      install the packaging tools and the build dependencies, build the
#                               Debian package from a copy of the tree into out/, check it with
#                               lintian
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORTAVINA_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential clang libclang-rt-dev lld cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  libmpv-dev libpulse-dev libcanberra-dev libxcb1-dev libxcb-shape0-dev libsm-dev sound-theme-freedesktop libgtest-dev
  dbus dbus-x11 pulseaudio pulseaudio-utils mpv mpv-mpris audacious xvfb xauth x11-utils
  openbox wmctrl xdotool at-spi2-core python3-pyatspi python3-gi libglib2.0-bin trayer
  imagemagick fonts-dejavu-core
  qt6-translations-l10n desktop-file-utils appstream playerctl librsvg2-bin
  libspeechd-dev speech-dispatcher sox lame python3-numpy orca
  libespeak-ng-dev espeak-ng libavformat-dev libavcodec-dev libswresample-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  fi
}

# Compiled objects are kept in ccache's store (~/.cache/ccache), shared by every clone: paths
# are taken relative to the clone, and the clone's folder is left out of the key. Qt's test
# library puts the build and source folders in every test source's flags, for its data lookups
# that our tests do not use (they find the tree at run time): left out of the key as well.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
export CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"

build() {
  local launcher=()
  command -v ccache >/dev/null &&
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # lld links the large test programs in a fraction of ld.bfd's time.
  local linker=()
  command -v ld.lld >/dev/null &&
    linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${ORTAVINA_BUILD_TYPE:-RelWithDebInfo}" \
    "${launcher[@]}" "${linker[@]}" ${ORTAVINA_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

# A private display (when there is none), a silent sound server and a private runtime folder.
SESSION_DIR=""
XVFB_PID=""
start_headless() {
  SESSION_DIR="$(mktemp -d /tmp/ortavina-session.XXXXXX)"
  chmod 700 "$SESSION_DIR"
  export XDG_RUNTIME_DIR="$SESSION_DIR"
  export HOME="${ORTAVINA_HOME:-$HOME}"
  if [ -z "${DISPLAY:-}" ] || [ "${ORTAVINA_FORCE_XVFB:-0}" = 1 ]; then
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$SESSION_DIR/display" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$SESSION_DIR/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$SESSION_DIR/display")"
  fi
  # An idle sink is suspended after 5 s, as desktop sound servers do.
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
    --load=module-null-sink --load=module-native-protocol-unix --load=module-suspend-on-idle \
    2>/dev/null
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  trap stop_headless EXIT
}

stop_headless() {
  pulseaudio --kill 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$SESSION_DIR" ] && rm -rf "$SESSION_DIR"
}

cmd_run() {
  local book="${1:-$ROOT/book}"
  install_missing
  build
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$BUILD/ortavina" "$book"
  fi
  start_headless
  local shot="$ROOT/out/ortavina-screenshot.png"
  mkdir -p "$ROOT/out/config"
  # Nobody is there to answer the first-run question for the bookmarks folder: answer it here.
  export XDG_CONFIG_HOME="$ROOT/out/config"
  [ -f "$XDG_CONFIG_HOME/murkel.ini" ] ||
    printf '[Murkel]\nHomePath=%s\n' "$ROOT/out/murkel" >"$XDG_CONFIG_HOME/murkel.ini"
  # ...and the question which program plays the book: the built-in player.
  local id; id="$(head -n1 "$book/start.ini" 2>/dev/null | tr -d '\r' | tr '/\\' '__')"
  mkdir -p "$ROOT/out/murkel"
  [ -z "$id" ] || [ -f "$ROOT/out/murkel/$id.ini" ] || printf '0,\n' >"$ROOT/out/murkel/$id.ini"
  dbus-run-session -- bash -c '
    "$1" "$2" & pid=$!
    sleep 6
    echo "Streams on the sound server:"; pactl list short sink-inputs
    import -window root "$3"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  ' _ "$BUILD/ortavina" "$book" "$shot"
  echo "Screenshot: $shot"
}

# The Clang build: warnings are errors, and it carries the fuzz targets (so it is instrumented).
build_clang() {
  CC=clang CXX=clang++ BUILD="$BUILD-clang" ORTAVINA_BUILD_TYPE=Debug \
    ORTAVINA_CMAKE_ARGS="-DORTAVINA_WERROR=ON -DORTAVINA_FUZZ=ON" build
}

# Runs one fuzz target ($1) for $2 seconds on a copy of its corpus; its log and exit status go
# to the target's work folder. Fails on a finding.
fuzz_one() {
  local target="$1" seconds="$2" work dict=() rc=0
  work="$BUILD-clang/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  [ -f "$ROOT/fuzz/$target.dict" ] && dict=(-dict="$ROOT/fuzz/$target.dict")
  # No allocation stacks in the sanitizer's bookkeeping: a finding is replayed from its artifact.
  # New blocks are not filled (the sanitizer checks no uninitialised reads anyway), and freed
  # ones wait in a 16 MB quarantine, several runs' worth: a use after free within a run is still
  # caught, at half the allocator's cost.
  QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0:malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16 \
    "$BUILD-clang/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$ROOT/fuzz/corpus/$target" >"$work/log" 2>&1 || rc=$?
  echo "$rc" >"$work/status"
}

# Runs every fuzz target for $1 seconds, as many at once as there are processors (each fuzzes on
# one); a finding fails.
run_fuzzers() {
  local seconds="$1" status=0 target dir work
  # A finding must stop a target, never only be printed: the build itself is checked first.
  ctest --test-dir "$BUILD-clang" -R '^UndefinedBehaviourIsFatal$' --output-on-failure || status=1
  local targets=()
  for dir in "$ROOT"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
  local i
  for ((i = 0; i < ${#targets[@]}; i++)); do
    rm -f "$BUILD-clang/fuzz-work/${targets[i]}/status"
    fuzz_one "${targets[i]}" "$seconds" &
    # A batch as large as the processors, then the next.
    if (((i + 1) % $(nproc) == 0)) || ((i + 1 == ${#targets[@]})); then wait; fi
  done
  for target in "${targets[@]}"; do
    work="$BUILD-clang/fuzz-work/$target"
    echo "== fuzz $target (${seconds}s)"
    if [ "$(cat "$work/status" 2>/dev/null)" != 0 ]; then
      echo "fuzz_$target found a fault:"; tail -n 40 "$work/log"; status=1
    fi
    echo "   runs: $(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")"
  done
  return "$status"
}

cmd_fuzz() {
  install_missing
  build_clang
  run_fuzzers "${1:-60}"
}

# Each test has a session of its own (tests/isolated.sh, the trials' xsession.sh), so they run
# side by side: most of their time is spent waiting for sound, a bus or a window manager. The
# sanitized build costs several times the processor: fewer of its tests at once.
TEST_JOBS="${ORTAVINA_TEST_JOBS:-$(($(nproc) * 2))}"
run_tests() {
  local dir="$1" jobs="$2"
  shift 2
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

# Every test of a build: those that time the sound against the clock (`alone`) after the others,
# all at once (they wait for sound, not for the processor).
run_all_tests() {
  local dir="$1" jobs="$2"
  run_tests "$dir" "$jobs" -LE '^alone$'
  run_tests "$dir" 16 -L '^alone$'
}

cmd_test() {
  install_missing
  build
  export QT_QPA_PLATFORM=offscreen ORTAVINA_SOURCE_DIR="$ROOT"
  if [ -n "${1:-}" ]; then
    run_tests "$BUILD" "$TEST_JOBS" -L "^$1\$"
    return
  fi
  # Everything compiles without a warning under Clang as well; the fuzz targets stay alive.
  build_clang
  local fuzz_failed=0
  run_fuzzers 5 || fuzz_failed=1
  # The same tests once more under the address and undefined-behaviour sanitizers.
  BUILD="$BUILD-sanitize" ORTAVINA_BUILD_TYPE=Debug ORTAVINA_CMAKE_ARGS=-DORTAVINA_SANITIZE=ON build
  echo "== sanitizer build"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_all_tests "$BUILD-sanitize" "${ORTAVINA_TEST_JOBS:-$(($(nproc) * 3 / 2))}"
  echo "== release build"
  run_all_tests "$BUILD" "$TEST_JOBS"
  [ "$fuzz_failed" = 0 ] || { echo "a fuzz target found a fault (above)"; return 1; }
}

cmd_bench() {
  PACKAGES+=(sox lame python3 espeak-ng pulseaudio-utils playerctl)
  install_missing
  build
  start_headless
  # Each measurement adds its `bench: NAME VALUE` lines here; they close the output.
  export ORTAVINA_BENCH_SUMMARY="$SESSION_DIR/summary"
  : >"$ORTAVINA_BENCH_SUMMARY"
  # ORTAVINA_BENCH_ONLY (e.g. "playback startup") runs some of the measurements alone.
  part() {
    local name="$1" title="$2"
    shift 2
    [ -z "${ORTAVINA_BENCH_ONLY:-}" ] || [[ " $ORTAVINA_BENCH_ONLY " == *" $name "* ]] || return 0
    echo "== $title"
    "$@"
  }
  part playback "steady playback" \
    dbus-run-session -- "$ROOT/bench/playback-cpu.sh" "$BUILD/ortavina" "${@}"
  part idle "an idle player" \
    dbus-run-session -- python3 "$ROOT/bench/idle-wakeups.py" "$BUILD/ortavina"
  part gap "from one fragment to the next" \
    dbus-run-session -- python3 "$ROOT/bench/fragment-gap.py" "$BUILD/ortavina"
  part startup "start-up" dbus-run-session -- python3 "$ROOT/bench/first-sound.py" "$BUILD/ortavina"
  part reader "the reader on hostile texts" \
    dbus-run-session -- "$ROOT/bench/reader-texts.sh" "$BUILD/ortavina-reader"
  part readalong "read-along by the voice on a 10-minute fragment" \
    "$ROOT/bench/readalong-cpu.sh" "$BUILD/readalong-bench"
  echo "== summary"
  cat "$ORTAVINA_BENCH_SUMMARY"
}

# The Debian package, built from a copy of the tree (what git knows of it, as it stands) so that
# the tree itself stays clean; the package, its debug symbols, .buildinfo and .changes go to out/.
cmd_package() {
  PACKAGES=(dpkg-dev debhelper fakeroot lintian ccache git)
  install_missing
  if ! (cd "$ROOT" && dpkg-checkbuilddeps 2>/dev/null); then
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
      "$ROOT"
  fi
  local work="$BUILD-deb" src
  src="$work/ortavina"
  rm -rf "$work"
  mkdir -p "$src" "$ROOT/out"
  if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$ROOT" ls-files -z --cached --others --exclude-standard |
      tar -C "$ROOT" --null --ignore-failed-read -T - -cf - | tar -C "$src" -xf -
  else
    tar -C "$ROOT" --exclude=./out --exclude='./build*' -cf - . | tar -C "$src" -xf -
  fi
  # The copy's objects are kept by ccache as the tree's are.
  (cd "$src" && CCACHE_BASEDIR="$src" CMAKE_CXX_COMPILER_LAUNCHER=ccache \
    dpkg-buildpackage -b -us -uc -J"$(nproc)")
  rm -f "$ROOT"/out/ortavina_*.deb "$ROOT"/out/ortavina-dbgsym_*.deb "$ROOT"/out/ortavina_*.buildinfo \
    "$ROOT"/out/ortavina_*.changes
  mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$ROOT/out/"
  rm -rf "$work"
  local changes
  changes="$(ls "$ROOT"/out/ortavina_*.changes)"
  echo "== lintian"
  # Errors and warnings both fail; a warning that does not apply is overridden with its reason.
  lintian --fail-on error,warning --info "$changes"
  ls "$ROOT"/out/ortavina*.deb
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  package) shift; cmd_package "$@" ;;
  *) echo "usage: $0 run [BOOK] | test | bench | fuzz [SECONDS] | package" >&2; exit 2 ;;
esac
