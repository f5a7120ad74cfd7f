#!/usr/bin/env bash
# The player's own cost during steady playback: CPU seconds and peak memory of the player process
# while it plays a generated book of one-minute fragments, beside `mpv --no-video` playing the same
# files to the same sound server in the same run. Run through `scripts/dev.sh bench`, which
# provides a display and a silent PulseAudio sink.
#   playback-cpu.sh PLAYER [SECONDS]
set -euo pipefail
player="$1"
seconds="${2:-60}"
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

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# Both play at once, so that whatever else the machine does weighs on both alike.
( cd "$work/book" && XDG_CONFIG_HOME="$work/config" exec "$player" ) >/dev/null 2>&1 &
player_pid=$!
mpv --no-config --no-video --really-quiet "$work"/book/mp3/01/*.mp3 >/dev/null 2>&1 &
mpv_pid=$!
sleep "$warmup"
p0=$(cpu_ticks "$player_pid"); m0=$(cpu_ticks "$mpv_pid")
sleep "$seconds"
p1=$(cpu_ticks "$player_pid"); m1=$(cpu_ticks "$mpv_pid")
pk=$(peak_kib "$player_pid"); mk=$(peak_kib "$mpv_pid")
kill "$player_pid" "$mpv_pid"
wait "$player_pid" "$mpv_pid" 2>/dev/null || true

awk -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v pk="$pk" -v mk="$mk" -v t="$ticks_per_second" \
    -v s="$seconds" 'BEGIN {
  printf "ortavina   cpu %6.2f s   peak memory %7d KiB\n", p / t, pk
  printf "mpv        cpu %6.2f s   peak memory %7d KiB\n", m / t, mk
  printf "over %d s of playback: cpu ratio (ortavina / mpv) %.2f, peak memory ratio %.2f\n",
         s, (m > 0 ? p / m : 0), (mk > 0 ? pk / mk : 0) }'
