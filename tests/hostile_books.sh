#!/usr/bin/env bash
# Books from strangers under a real X server: a book whose information page shows /dev/zero as a
# picture, one whose page nests 40 tables, and one whose start.ini is a FIFO each show the main
# window and play within 3 s, with the player's peak memory under 300 MB. On a machine so busy
# that the sample book itself takes longer than 2 s, each may take 1 s more than it did; a book
# that misses its time is tried once more, as a busy machine may stall any one start.
# usage: hostile_books.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
SAMPLE="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session hostile xwininfo

tables() {
  local i
  for ((i = 0; i < 40; i++)); do printf '<table border=1><tr><td>%d' "$i"; done
  printf 'deep'
  for ((i = 0; i < 40; i++)); do printf '</td></tr></table>'; done
}

# A copy of the sample book, changed by the function named.
make_book() {
  local book="$WORK/$1"
  cp -r "$SAMPLE" "$book"
  "$2" "$book"
  echo "$book"
}
zero_picture() { printf '<html><body><p>Книга</p><img src="/dev/zero"></body></html>' >"$1/start.htm"; }
nested_tables() { tables >"$1/start.htm"; }
fifo_start_ini() { rm "$1/start.ini" && mkfifo "$1/start.ini"; }

playing() { [ -n "$(pactl list short sink-inputs)" ]; }
shown() { main_window >/dev/null; }

LIMIT=3000
try_book() {
  local what="$1" book="$2" start took peak
  BOOK="$book"
  CAPTION="$3"
  # The built-in player is chosen beforehand, so that no question waits for an answer.
  printf '0,\n' >"$WORK/murkel/$4.ini"
  start="$(date +%s%N)"
  dbus-run-session -- "$PROGRAM" "$book" >>"$WORK/program.log" 2>&1 &
  PLAYER_PID=$!
  PLAYER=""
  wait_for 3 eval 'PLAYER="$(pgrep -P "$PLAYER_PID" -x ortavina)"' || true
  if wait_for 3 shown && wait_for 3 playing; then
    took=$((($(date +%s%N) - start) / 1000000))
    # Let it live a moment longer, then read its peak.
    sleep 1
    peak="$(awk '/VmHWM/{print $2}' "/proc/$PLAYER/status")"
    if [ "$what" = baseline ]; then
      echo "the sample book: shown and playing in ${took} ms"
      [ "$took" -le 2000 ] || LIMIT=$((took + 1000))
    elif [ "$took" -gt "$LIMIT" ] && [ -z "${RETRIED:-}" ]; then
      echo "$what: ${took} ms, once more"
      stop_player
      PLAYER_PID=""
      wait_for 5 eval '! playing' || true
      RETRIED=1 try_book "$@"
      return
    else
      expect "$what: shown and playing within ${LIMIT} ms (${took} ms)" yes \
        "$([ "$took" -le "$LIMIT" ] && echo yes || echo no)"
    fi
    [ "$what" = baseline ] || expect "$what: peak memory under 300 MB (${peak} kB)" yes "$([ "$peak" -lt 307200 ] && echo yes || echo no)"
  else
    expect "$what: shown and playing" yes no
    cat "$WORK/program.log"
  fi
  stop_player
  PLAYER_PID=""
  wait_for 5 eval '! playing' || true
}

sample_id="$(head -n1 "$SAMPLE/start.ini" | tr -d '\r')"
sample_caption="$(sed -n 2p "$SAMPLE/start.ini" | tr -d '\r' | iconv -f WINDOWS-1251 -t UTF-8)"
try_book baseline "$(make_book plain true)" "$sample_caption" "$sample_id"
try_book "a picture of /dev/zero" "$(make_book zero zero_picture)" "$sample_caption" "$sample_id"
try_book "40 nested tables" "$(make_book tables nested_tables)" "$sample_caption" "$sample_id"
# Without start.ini the book has the design's caption and an empty identifier.
try_book "start.ini a FIFO" "$(make_book fifo fifo_start_ini)" "Form1" ""
exit "$FAILED"
