#!/usr/bin/env bash
# The player's own cost during steady playback: CPU seconds and peak memory of the player process
# while it plays a generated book of one-minute fragments, beside `mpv --no-video` playing the same
# files to the same sound server in the same run, and beside a second player that plays the same
# book through an external player (mpv with its MPRIS plug-in, EXTERNAL), whose cost is the two
# processes together; and beside a bare window that shows only what the player's window shows of a
# playing fragment (bench/display-floor.cpp), the least any window showing it costs. Run through
# `scripts/dev.sh bench`, which provides a display, a silent PulseAudio sink and a session bus.
#   playback-cpu.sh PLAYER [SECONDS] [EXTERNAL]
set -euo pipefail
player="$1"
seconds="${2:-60}"
external="${3:-$(cd "$(dirname "$0")/.." && pwd)/tests/peers/mpv-idle}"
floor_program="$(dirname "$player")/display-floor-bench"
warmup=3
work="$(mktemp -d /tmp/ortavina-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# A book long enough to play for the whole measurement: 64 kbit/s stereo, like many audio books.
fragments=$(( (seconds + warmup) / 60 + 2 ))
mkdir -p "$work/book/mp3/01"
printf 'bench\r\nBenchmark\r\nstart.htm\r\nmp3\r\n0\r\n0\r\n' >"$work/book/start.ini"
echo '<html><body>bench</body></html>' >"$work/book/start.htm"
cp "$work/book/start.htm" "$work/book/help.htm"
sox -n -r 44100 -c 2 "$work/minute.wav" synth 60 pinknoise vol 0.05
lame --quiet -b 64 "$work/minute.wav" "$work/minute.mp3"
for i in $(seq -w 1 "$fragments"); do cp "$work/minute.mp3" "$work/book/mp3/01/$i.mp3"; done

mkdir -p "$work/config" "$work/home"
printf '[Murkel]\nHomePath=%s\n' "$work/home" >"$work/config/murkel.ini"
# A settings file that makes the built-in player the choice, so nothing is asked at start.
printf '0,\n0,32,301,371,85\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n' \
  >"$work/home/bench.ini"

# The same book for the external back-end, with its own settings file.
cp -r "$work/book" "$work/book-external"
printf 'bench-external\r\nBenchmark\r\nstart.htm\r\nmp3\r\n0\r\n0\r\n' >"$work/book-external/start.ini"
printf '1,%s\n0,32,301,371,85\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n' \
  "$external" >"$work/home/bench-external.ini"

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
# Wake-ups: the context switches of all the process's threads, voluntary or not.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches:/ { n += $2 } END { print n + 0 }'; }

# Both play at once, so that whatever else the machine does weighs on both alike.
( cd "$work/book" && XDG_CONFIG_HOME="$work/config" exec "$player" ) >/dev/null 2>&1 &
player_pid=$!
mpv --no-config --no-video --really-quiet "$work"/book/mp3/01/*.mp3 >/dev/null 2>&1 &
mpv_pid=$!
( cd "$work/book-external" && XDG_CONFIG_HOME="$work/config" exec "$player" ) >/dev/null 2>&1 &
outer_pid=$!
"$floor_program" 60 >/dev/null 2>&1 &
floor_pid=$!
# The external player is started by the player, detached: find it by its command line, among
# those on this run's session bus (others may run the same program on the machine).
peer_pid=""
for _ in $(seq 150); do
  for pid in $(pgrep -f -- "--script=/usr/lib/mpv-mpris/mpris.so" || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null |
      grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
      peer_pid=$pid
    fi
  done
  [ -n "$peer_pid" ] && break
  sleep 0.1
done
sleep "$warmup"
# Wait until the external player has the book (connecting and the first load take a moment).
sleep 2
p0=$(cpu_ticks "$player_pid"); m0=$(cpu_ticks "$mpv_pid")
pw0=$(switches "$player_pid"); mw0=$(switches "$mpv_pid")
o0=$(cpu_ticks "$outer_pid"); e0=$( [ -n "$peer_pid" ] && cpu_ticks "$peer_pid" || echo 0)
f0=$(cpu_ticks "$floor_pid")
sleep "$seconds"
p1=$(cpu_ticks "$player_pid"); m1=$(cpu_ticks "$mpv_pid")
pw1=$(switches "$player_pid"); mw1=$(switches "$mpv_pid")
o1=$(cpu_ticks "$outer_pid"); e1=$( [ -n "$peer_pid" ] && cpu_ticks "$peer_pid" || echo 0)
f1=$(cpu_ticks "$floor_pid")
pk=$(peak_kib "$player_pid"); mk=$(peak_kib "$mpv_pid")
kill "$player_pid" "$mpv_pid" "$outer_pid" "$floor_pid"
wait "$player_pid" "$mpv_pid" "$outer_pid" "$floor_pid" 2>/dev/null || true
[ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null || true

awk -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v pk="$pk" -v mk="$mk" -v t="$ticks_per_second" \
    -v s="$seconds" -v pw=$((pw1 - pw0)) -v mw=$((mw1 - mw0)) 'BEGIN {
  printf "ortavina   cpu %6.2f s   peak memory %7d KiB   wake-ups %6.1f/s\n", p / t, pk, pw / s
  printf "mpv        cpu %6.2f s   peak memory %7d KiB   wake-ups %6.1f/s\n", m / t, mk, mw / s
  printf "over %d s of playback: cpu ratio (ortavina / mpv) %.2f, peak memory ratio %.2f, " \
         "wake-ups %+.1f/s over mpv\n", s, (m > 0 ? p / m : 0), (mk > 0 ? pk / mk : 0), (pw - mw) / s }'
if [ -z "$peer_pid" ]; then
  echo "external back-end: the external player never started" >&2
  exit 1
fi
awk -v p=$((p1 - p0)) -v o=$((o1 - o0)) -v e=$((e1 - e0)) -v f=$((f1 - f0)) -v t="$ticks_per_second" 'BEGIN {
  printf "external back-end: ortavina cpu %.2f s + external player cpu %.2f s = %.2f s\n",
         o / t, e / t, (o + e) / t
  printf "cpu ratio (external back-end / built-in back-end) %.2f\n", (p > 0 ? (o + e) / p : 0)
  printf "own cpu ratio (ortavina / the external player it drives) %.2f\n", (e > 0 ? o / e : 0)
  printf "a bare window showing the same: cpu %.2f s, %.2f of the external player\n",
         f / t, (e > 0 ? f / e : 0) }'
summary() { if [ -n "${ORTAVINA_BENCH_SUMMARY:-}" ]; then cat >>"$ORTAVINA_BENCH_SUMMARY"; else cat; fi; }
awk -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v pk="$pk" -v mk="$mk" -v o=$((o1 - o0)) -v e=$((e1 - e0)) 'BEGIN {
  printf "bench: cpu_ratio %.2f\nbench: memory_ratio %.2f\nbench: external_own_cpu_share %.2f\n",
         (m > 0 ? p / m : 0), (mk > 0 ? pk / mk : 0), (e > 0 ? o / e : 0) }' | summary
awk -v e=$((e1 - e0)) -v f=$((f1 - f0)) 'BEGIN {
  printf "bench: external_display_floor_share %.2f\n", (e > 0 ? f / e : 0) }' | summary
