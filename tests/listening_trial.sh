#!/usr/bin/env bash
# A listener's trial under a real X server, on the sound server and the session bus: the keys of
# the main window change the speed with the pitch kept, speak the titles through speech-dispatcher
# and put the player to sleep with a fade of its own sound and a bookmark.
# The book is the sample with its first fragment a 440 Hz tone of half a minute; its other
# fragments are their own sound six times over, so that none ends while a step waits on it.
# usage: listening_trial.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
SAMPLE="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session listening xwininfo xdotool gdbus parec sox playerctl speech-dispatcher \
  /usr/bin/python3
/usr/bin/python3 -c 'import numpy' 2>/dev/null || {
  echo "SKIP: no numpy (scripts/dev.sh test installs python3-numpy)"
  exit "$SKIP"
}

TONE_HZ=440 # tests/data/tone1s.mp3: one second of a 440 Hz sine
MPRIS=org.mpris.MediaPlayer2.ortavina

fail() {
  echo "FAIL: $*"
  echo "--- the player's output:"
  cat "$WORK/program.log" 2>/dev/null || true
  exit 1
}
ok() { echo "ok: $*"; }

# The speech service the player starts for itself; it outlives the player unless ended.
stop_speech() {
  local pid
  pid="$(cat "$XDG_RUNTIME_DIR"/speech-dispatcher/pid/*.pid 2>/dev/null || true)"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}

# The book: fragments sort by folder, then by name as it reads in capitals, so the first of
# start.ini's folder (line 4) is "1 Вступление/a.mp3". The ID3v1 tags stay: the titles do not change.
BOOK="$WORK/book"
cp -r "$SAMPLE" "$BOOK"
player_session "$BOOK"
trap 'stop_speech; stop_player; stop_session' EXIT
folder="$BOOK/$(sed -n 4p "$BOOK/start.ini" | tr -d '\r')"
TONE_FILE="$folder/1 Вступление/a.mp3"
[ -f "$TONE_FILE" ] || fail "the sample book has no $TONE_FILE"
# A fragment's sound and its ID3v1 tag (the last 128 bytes, when they begin with "TAG").
split_tag() {
  local size
  size="$(stat -c %s "$1")"
  tail -c 128 "$1" >"$WORK/tag"
  if [ "$(head -c 3 "$WORK/tag")" = TAG ]; then size=$((size - 128)); else : >"$WORK/tag"; fi
  head -c "$size" "$1" >"$WORK/sound.mp3"
}
while IFS= read -r -d '' mp3; do
  [ "$mp3" = "$TONE_FILE" ] && continue
  split_tag "$mp3"
  for ((i = 0; i < 6; i++)); do cat "$WORK/sound.mp3"; done >"$mp3"
  cat "$WORK/tag" >>"$mp3"
done < <(find "$folder" -name '*.mp3' -print0)
# Whole MPEG frames: copies of them one after another play as one longer sound.
split_tag "$TONE_FILE"
for ((i = 0; i < 30; i++)); do cat "$HERE/data/tone1s.mp3"; done >"$TONE_FILE"
cat "$WORK/tag" >>"$TONE_FILE"

# The built-in player is chosen beforehand, so that no question waits for an answer.
printf '0,\n' >"$SETTINGS"
# The test speech service writes what it is given to this file instead of speaking it.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cp -r "$HERE/speechd/." "$XDG_CONFIG_HOME/speech-dispatcher/"
export ORTAVINA_SPEECH_LOG="$WORK/said.log"
# A "minute" of 300 ms: the sleep timer's 15 minutes are 4.5 s, less than its 10-s fade.
export ORTAVINA_SLEEP_MINUTE_MS=300

# --- MPRIS, on the player's own bus
property() {
  timeout 10 gdbus call --session --dest "$MPRIS" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1" 2>/dev/null
}
position_us() { property Position | sed -n 's/^(<int64 \(-\{0,1\}[0-9]*\)>,)$/\1/p'; }
rate() { property Rate | sed -n 's/^(<\(.*\)>,)$/\1/p'; }
status() { property PlaybackStatus | sed -n "s/^(<'\(.*\)'>,)\$/\1/p"; }
metadata() { timeout 10 playerctl -p ortavina metadata "$1" 2>/dev/null || true; }
# playerctl shows an object path in quotes.
fragment() { metadata mpris:trackid | tr -d "'" | sed -n 's|^/org/ortavina/fragment/\([0-9]*\)$|\1|p'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The level of the player's stream on the sound server in percent; empty while it has none.
stream_level() {
  pactl list sink-inputs | awk -v pid="$PLAYER" '
    function done() { if (level != "") { n++; any = level; if (mine) found = level } }
    /^Sink Input #/ { done(); level = ""; mine = 0 }
    /^[ \t]*Volume:/ && level == "" && match($0, /[0-9]+%/) { level = substr($0, RSTART, RLENGTH - 1) }
    index($0, "application.process.id = \"" pid "\"") { mine = 1 }
    END { done(); print (found != "" ? found : n == 1 ? any : "") }'
}

# Keys go to the main window, made active first: a page window opening may have taken the focus.
key() {
  timeout 10 xdotool windowactivate --sync "$MAIN" >/dev/null 2>&1 || true
  xdotool key --delay 150 "$@"
}

# The sound flows: a stream on the server, and the position moving by a quarter second.
FROM=""
moving() {
  local p
  p="$(position_us)"
  [ -n "$p" ] || return 1
  [ -n "$FROM" ] || FROM="$p"
  [ "$p" -ge $((FROM + 250000)) ] && [ -n "$(stream_level)" ]
}
wait_moving() {
  FROM=""
  wait_for 30 moving || fail "$1: the position does not move (status $(status), position $(position_us))"
}

# Opens another fragment by a key and waits until the bus tells of it; AT is then its index.
AT=0
go() {
  local was="$AT"
  key "$1"
  wait_for 15 eval '[ -n "$(fragment)" ] && [ "$(fragment)" != "$was" ]' ||
    fail "$1 did not open another fragment than $was"
  AT="$(fragment)"
}

# --- the player
dbus-run-session -- bash -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1"; exec "$2" "$3"' _ \
  "$WORK/bus" "$PROGRAM" "$BOOK" >>"$WORK/program.log" 2>&1 &
PLAYER_PID=$!
wait_for 10 eval 'PLAYER="$(pgrep -P "$PLAYER_PID" -x ortavina)"' || fail "the player did not start"
DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/bus")"
export DBUS_SESSION_BUS_ADDRESS
settle
MAIN="$(main_window)"
wait_for 15 eval '[ "$(fragment)" = 0 ]' || fail "the player is not on the first fragment on the bus"
[ "$(metadata xesam:url)" = "file://$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$TONE_FILE")" ] ||
  fail "the first fragment is $(metadata xesam:url), not the tone"
TONE_TITLE="$(metadata title)"
wait_moving "the tone"
ok "the tone plays: \"$TONE_TITLE\", $(status)"

# --- 1. Faster with the pitch kept
key F7 F7 F7 F7 F7
wait_for 10 eval '[ "$(rate)" = 1.5 ]' || fail "after F7 five times the bus's Rate is $(rate), not 1.5"
ok "F7 five times: Rate $(rate)"
sleep 1 # the server's buffer holds a moment of the old pace
t0="$(now_ms)"
p0="$(position_us)"
t0=$(((t0 + $(now_ms)) / 2))
sleep 4
t1="$(now_ms)"
p1="$(position_us)"
t1=$(((t1 + $(now_ms)) / 2))
pace="$(awk -v p="$((p1 - p0))" -v t="$((t1 - t0))" 'BEGIN { printf "%.3f", p / 1000 / t }')"
echo "measured: the position went $(((p1 - p0) / 1000)) ms in $((t1 - t0)) ms of clock: ${pace}x"
awk -v r="$pace" 'BEGIN { exit !(r >= 1.5 * 0.85 && r <= 1.5 * 1.15) }' ||
  fail "the position moves ${pace} times as fast as the clock, not 1.5 (within 15 %)"
ok "the book's time goes 1.5 times the clock's: ${pace}"

sink="$(pactl info | sed -n 's/^Default Sink: //p')"
timeout 20 parec -d "$sink.monitor" --raw --format=s16le --rate=48000 --channels=1 2>/dev/null |
  head -c $((48000 * 2 * 3)) >"$WORK/heard.raw" || true
[ "$(stat -c %s "$WORK/heard.raw")" -eq $((48000 * 2 * 3)) ] || fail "3 s could not be recorded from $sink.monitor"
sox -t raw -r 48000 -e signed -b 16 -c 1 "$WORK/heard.raw" "$WORK/heard.wav"
found="$(/usr/bin/python3 "$HERE/dominant_frequency.py" "$WORK/heard.wav")" ||
  fail "the recording could not be read"
read -r heard level <<<"$found"
echo "measured: ${heard} Hz at level ${level} heard at 1.5x; the tone is ${TONE_HZ} Hz"
awk -v l="$level" 'BEGIN { exit !(l >= 0.01) }' || fail "the sink's monitor is silent (level $level)"
awk -v f="$heard" -v t="$TONE_HZ" 'BEGIN { d = f - t; if (d < 0) d = -d; exit !(d <= t * 0.02) }' ||
  fail "the pitch is ${heard} Hz at 1.5x, not the tone's ${TONE_HZ} Hz (within 2 %)"
ok "the pitch is kept: ${heard} Hz"

# --- 2. Spoken titles
said() { cat "$ORTAVINA_SPEECH_LOG" 2>/dev/null || true; }
go Next
sleep 2
[ -z "$(said)" ] || fail "with speech off, PgDn spoke: $(said)"
ok "speech off: PgDn to fragment $AT, nothing spoken in 2 s"

key ctrl+F2
go Next
title="$(metadata title)"
# What was said since speech went on, announcement aside; the test service writes each sentence
# on a line of its own.
spoken() { said | grep -vx 'Озвучивание включено' | tr '\n' ' ' | sed 's/  */ /g; s/^ //; s/ $//'; }
wait_for 30 eval '[ "$(spoken)" = "$title" ]' ||
  fail "speech on: after PgDn to fragment $AT the service was told \"$(spoken)\", not its title \"$title\""
sleep 2
[ "$(spoken)" = "$title" ] || fail "speech on: the title was not said once only: \"$(spoken)\""
ok "speech on: PgDn to fragment $AT said its title once: \"$title\""
before="$(said)"

key ctrl+F2
go Next
sleep 2
[ "$(said)" = "$before" ] || fail "speech off again: PgDn to fragment $AT spoke: $(said | tail -n +$(($(wc -l <<<"$before") + 1)))"
ok "speech off again: PgDn to fragment $AT, nothing more spoken in 2 s"
echo "the speech service was told:"
said | sed 's/^/    /'

# --- 3. To sleep
for ((i = 0; i < 10 && AT != 0; i++)); do go Prior; done
[ "$AT" = 0 ] || fail "PgUp did not lead back to the tone"
wait_moving "the tone again"
# Well into the fragment, so that a bookmark at its start could not pass for the right one.
wait_for 30 eval '[ "$(position_us)" -ge 4000000 ] 2>/dev/null' || fail "the tone does not reach 4 s"
level="$(stream_level)"
[ "$level" = 100 ] || fail "the stream plays at $level %, not 100 %, before the sleep timer"
marks() {
  local lines
  lines="$(wc -l <"$SETTINGS")"
  echo $((lines > 5 ? (lines - 5) / 2 : 0))
}
marks_before="$(marks)"
p_before="$(position_us)"
key F9
pressed="$(now_ms)"
p_after="$(position_us)"
fade_from=$(((p_before + p_after) / 2000))
echo "measured: F9 pressed at ${p_before} to ${p_after} us (taken as ${fade_from} ms) of fragment $AT"

# What is heard during the fade, from the sink's monitor: the player fades its own sound, while
# its stream's level on the sound server stays where it was.
timeout 20 parec -d "$sink.monitor" --raw --format=s16le --rate=8000 --channels=1 \
  --latency-msec=50 2>/dev/null >"$WORK/fade.raw" &
recorder=$!
recorded_from="$(now_ms)"
levels=()
lowest=100
asleep=""
while [ $(($(now_ms) - pressed)) -lt 13000 ]; do
  level="$(stream_level)"
  state="$(status)"
  levels+=("${level:-none}")
  [ -n "$level" ] && [ "$level" -lt "$lowest" ] && lowest="$level"
  if [ "$state" = Paused ] && [ "$(marks)" -gt "$marks_before" ]; then
    asleep="$(($(now_ms) - pressed))"
    break
  fi
  sleep 0.5
done
paused_heard_at=$(($(now_ms) - recorded_from))
kill "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
echo "measured: the stream's level every 0.5 s: ${levels[*]}"
[ "$lowest" = 100 ] || fail "the stream's level on the sound server fell to $lowest %"
[ -n "$asleep" ] ||
  fail "13 s after F9: status $(status), level $(stream_level) %, $(marks) bookmarks (before: $marks_before)"
echo "measured: paused at full level with a new bookmark $asleep ms after F9"
# Loudness every quarter of a second up to the pause, as a share of the first quarter's.
heard="$(/usr/bin/python3 -c '
import sys, numpy
s = numpy.fromfile(sys.argv[1], dtype="<i2").astype(numpy.float64) / 32768.0
end = min(len(s), int(sys.argv[2]) * 8)
q = [float(numpy.sqrt(numpy.mean(s[i:i + 2000] ** 2))) for i in range(0, end - 2000 + 1, 2000)]
print(" ".join("%.3f" % (v / q[0]) for v in q) if q and q[0] > 0.005 else "silent")
' "$WORK/fade.raw" "$paused_heard_at")"
echo "measured: the sound heard every 0.25 s before the pause, as a share of the first: $heard"
[ "$heard" != silent ] || fail "nothing was heard on $sink.monitor when the fade began"
awk -v h="$heard" 'BEGIN { n = split(h, q, " "); m = 1; for (i = 1; i <= n; i++) if (q[i] < m) m = q[i]; exit !(m < 0.5) }' ||
  fail "the sound heard never fell below half before the pause"
[ "$(marks)" = $((marks_before + 1)) ] || fail "$(marks) bookmarks after the sleep, not $((marks_before + 1))"
caption="$(sed -n 6p "$SETTINGS")"
place="$(sed -n 7p "$SETTINGS")"
marked_fragment="${place%%,*}"
marked_ms="${place#*,}"
echo "measured: the bookmark \"$caption\" at \"$place\"; the fade began at ${fade_from} ms"
[ "$marked_fragment" = 0 ] && [ "$(fragment)" = 0 ] ||
  fail "the bookmark is in fragment $marked_fragment, the player in $(fragment); the tone is 0"
[[ "$marked_ms" =~ ^[0-9]+$ ]] || fail "the bookmark's place \"$place\" is not fragment,ms"
off=$((marked_ms - fade_from))
[ "${off#-}" -le 1500 ] || fail "the bookmark is ${off} ms from where the fade began"
ok "asleep: paused at 100 %, the bookmark ${off} ms from where the fade began"
# Paused where the fade began, so that Play goes on from there.
paused_at=$(($(position_us) / 1000))
off=$((paused_at - fade_from))
[ "${off#-}" -le 1500 ] || {
  sleep 1
  fail "paused at ${paused_at} ms, ${off} ms from where the fade began (a second later: $(status)" \
    "at $(position_us) us of fragment $(fragment))"
}
ok "paused ${off} ms from where the fade began"
exit 0
