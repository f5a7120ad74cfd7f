#!/usr/bin/env bash
# Books from strangers under a real X server: a book whose information page shows /dev/zero as a
# picture, one whose page nests 40 tables, one whose page has 20,000 pictures, one whose page
# names one large picture 60 ways, one whose start.ini is a FIFO, and a book whose settings file
# is 60 MB or has window places at the ends of int: each shows the main window, plays and answers
# a key, with the player's peak memory under 300 MB. How long each took is printed: a measurement,
# not a bound, as the machine may be busy. A settings file read in part is said so once, and is
# not written over.
# usage: hostile_books.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
SAMPLE="$2"
# 300 MB; a sanitized build is given room for the sanitizers' own bookkeeping.
BOUND_MB="${ORTAVINA_MEMORY_BOUND_MB:-300}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session hostile xwininfo xdotool convert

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
many_pictures() {
  convert -size 50x50 xc:red "$1/s.png"
  { printf '<html><body><p>Книга</p>'; for ((i = 0; i < 20000; i++)); do printf "<img src='s.png'>"; done
    printf '</body></html>'; } >"$1/start.htm"
}
# Just under the largest picture shown, named 60 ways.
one_picture_many_names() {
  mkdir -p "$1/a"
  convert -size 4896x4880 xc:white "$1/p.png"
  local ways=(p.png ./p.png a/../p.png ./a/../p.png .//p.png a/./../p.png) i
  { printf '<html><body><p>Книга</p>'
    for ((i = 0; i < 60; i++)); do
      printf "<img width=20 height=20 src='%s%s'>" "$(printf './%.0s' $(seq $((i / 6))))" "${ways[i % 6]}"
    done
    printf '</body></html>'; } >"$1/start.htm"
}

# Settings files the program never writes, beside the header it writes.
SETTINGS_HEADER='0,\n0,32,301,300,100\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n'
plain_settings() { printf '0,\n' >"$1"; }
huge_numbers() {
  printf '0,\n0,2147483647,2147483647,2147483647,2147483647\n2147483647,-2147483648,2147483647,80,1\n'
  printf '%s\n' 2147483647,85,2147483647,2147483647,1 -2147483648,84,359,-2147483648,1
}
huge_numbers_settings() { huge_numbers >"$1"; }
# Ten million bookmark lines.
huge_settings() {
  printf "$SETTINGS_HEADER" >"$1"
  yes $'xx\n0,100000' | head -n 10000000 >>"$1" || true # yes ends on a closed pipe
}

playing() { [ -n "$(pactl list short sink-inputs)" ]; }
shown() { main_window >/dev/null; }

# The main window answers a key: F4 takes the focus to the bookmarks window.
answers() {
  local main
  main="$(main_window)" || return 1
  timeout 10 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool key F4
  wait_for 20 eval '[ "$(printf "0x%x" "$(xdotool getactivewindow 2>/dev/null || echo 0)")" != "$(printf "0x%x" "$main")" ]'
}

# The message box that says the settings file was read in part.
told() { xdotool search --name '^Сохранение закладок$' >/dev/null 2>&1; }

try_book() {
  local what="$1" book="$2" settings="${5:-plain_settings}" start took answered peak file sum
  BOOK="$book"
  CAPTION="$3"
  file="$WORK/murkel/$4.ini"
  # The built-in player is chosen beforehand, so that no question waits for an answer.
  "$settings" "$file"
  sum="$(md5sum <"$file")"
  start="$(date +%s%N)"
  dbus-run-session -- "$PROGRAM" "$book" >>"$WORK/program.log" 2>&1 &
  PLAYER_PID=$!
  PLAYER=""
  wait_for 20 eval 'PLAYER="$(pgrep -P "$PLAYER_PID" -x ortavina)"' || true
  if [ "$settings" = huge_settings ]; then
    if wait_for 30 told; then
      expect "$what: said once that the rest was left out" yes yes
      xdotool search --name '^Сохранение закладок$' windowactivate --sync key Return >/dev/null 2>&1 || true
    else
      expect "$what: said that the rest was left out" yes no
    fi
  fi
  if wait_for 30 shown && wait_for 30 playing; then
    took=$((($(date +%s%N) - start) / 1000000))
    if answers; then
      answered=$((($(date +%s%N) - start) / 1000000))
      echo "$what: shown and playing after ${took} ms, answered a key after ${answered} ms"
      [ "$settings" != huge_settings ] ||
        expect "$what: said only once" no "$(told && echo yes || echo no)"
    else
      expect "$what: the main window answers a key" yes no
    fi
    # Let it live a moment longer, then read its peak.
    sleep 1
    peak="$(awk '/VmHWM/{print $2}' "/proc/$PLAYER/status")"
    if [ "$what" = baseline ]; then
      echo "$what: peak memory ${peak} kB"
    else
      expect "$what: peak memory under $BOUND_MB MB (${peak} kB)" yes \
        "$([ "$peak" -lt $((BOUND_MB * 1024)) ] && echo yes || echo no)"
    fi
  else
    expect "$what: shown and playing" yes no
    cat "$WORK/program.log"
  fi
  stop_player
  PLAYER_PID=""
  wait_for 5 eval '! playing' || true
  [ "$settings" != huge_settings ] ||
    expect "$what: the settings file is not written over" "$sum" "$(md5sum <"$file")"
}

sample_id="$(head -n1 "$SAMPLE/start.ini" | tr -d '\r')"
sample_caption="$(sed -n 2p "$SAMPLE/start.ini" | tr -d '\r' | iconv -f WINDOWS-1251 -t UTF-8)"
try_book baseline "$(make_book plain true)" "$sample_caption" "$sample_id"
try_book "a picture of /dev/zero" "$(make_book zero zero_picture)" "$sample_caption" "$sample_id"
try_book "40 nested tables" "$(make_book tables nested_tables)" "$sample_caption" "$sample_id"
# Without start.ini the book has the design's caption and an empty identifier.
try_book "20,000 pictures" "$(make_book pictures many_pictures)" "$sample_caption" "$sample_id"
try_book "one picture named 60 ways" "$(make_book names one_picture_many_names)" "$sample_caption" \
  "$sample_id"
try_book "window places at the ends of int" "$(make_book numbers true)" "$sample_caption" \
  "$sample_id" huge_numbers_settings
try_book "a 60 MB settings file" "$(make_book settings true)" "$sample_caption" "$sample_id" \
  huge_settings
try_book "start.ini a FIFO" "$(make_book fifo fifo_start_ini)" "Form1" ""
exit "$FAILED"
