#!/usr/bin/env bash
# The player's and the reader's command lines as typed in a terminal, with no desktop: help and
# version, and a clear word with exit code 2 for what they do not take.
# usage: command_line.sh BUILD_DIR
set -uo pipefail
BUILD="$(cd "$1" && pwd)"
status=0
work="$(mktemp -d /tmp/ortavina-cmdline.XXXXXX)"
trap 'rm -rf "$work"' EXIT
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"

# program, arguments, exit code, what its output (standard output and error) starts with
check() {
  local program="$1" args="$2" code="$3" start="$4"
  # shellcheck disable=SC2086 # the arguments are words
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$BUILD/$program" $args) >"$work/out" 2>&1
  local got=$?
  local out
  out="$(grep -v '^QStandardPaths:' "$work/out")"
  if [ "$got" = "$code" ] && [ "${out#"$start"}" != "$out" ]; then
    echo "ok: $program $args"
  else
    echo "FAIL: $program $args: exit $got (not $code), said: $out"
    status=1
  fi
}
for program in ortavina ortavina-reader; do
  check "$program" --help 0 "Usage: $program [options]"
  check "$program" -h 0 "Usage: $program [options]"
  check "$program" --version 0 "$program $version"
  check "$program" -v 0 "$program $version"
  check "$program" --bogus 2 "$program: Unknown option 'bogus'."
  check "$program" "-x file" 2 "$program: Unknown option 'x'."
done
check ortavina "one two" 2 "ortavina: unexpected argument: two"
check ortavina-reader "" 2 "ortavina-reader: missing TEXT_FILE"
check ortavina-reader "a 0%1 /h more" 2 "ortavina-reader: unexpected argument: more"
# After "--" a folder may be named like an option (and Qt's own options still reach Qt).
QT_QPA_PLATFORM=offscreen check ortavina "-- --help" 2 "ortavina: no such book folder: --help"
check ortavina "-platform offscreen -- -v" 2 "ortavina: no such book folder: -v"
check ortavina "-platform offscreen --version" 0 "ortavina $version"
# Options come first: what follows the first positional argument is positional too.
check ortavina-reader "a -7%60000 /h --help" 2 "ortavina-reader: unexpected argument: --help"
[ -n "$version" ] || { echo "FAIL: no project version in the build"; status=1; }
exit "$status"
