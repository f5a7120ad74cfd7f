# The player's own windows under a test's desktop (tests/xsession.sh): start the player on a book,
# find its windows, read where they are, wait until they keep still, close it through the window
# manager. Sourced after xsession.sh; `player_session BOOK` after start_session.

PLAYER_PID="" # dbus-run-session, whose child is the player
PLAYER=""
# Ends a player still running when the test stops; its bus ends with it.
stop_player() {
  [ -n "$PLAYER_PID" ] || return 0
  [ -n "$PLAYER" ] && kill "$PLAYER" 2>/dev/null
  wait_for 5 eval '! kill -0 "$PLAYER_PID" 2>/dev/null' || kill "$PLAYER_PID" 2>/dev/null || true
  # A player still closing keeps its book open: a start on it now would be a second copy.
  [ -z "$PLAYER" ] || wait_for 20 eval '! kill -0 "$PLAYER" 2>/dev/null' ||
    kill -KILL "$PLAYER" 2>/dev/null || true
}

player_session() {
  BOOK="$1"
  trap 'stop_player; stop_session' EXIT
  SETTINGS="$WORK/murkel/$(head -n1 "$BOOK/start.ini" | tr -d '\r').ini"
  # The main window is the one titled with the book's caption (start.ini line 2, UTF-8 where
  # valid, else Windows-1251).
  CAPTION="$(sed -n 2p "$BOOK/start.ini" | tr -d '\r')"
  if ! iconv -f UTF-8 -t UTF-8 <<<"$CAPTION" >/dev/null 2>&1; then
    CAPTION="$(iconv -f WINDOWS-1251 -t UTF-8 <<<"$CAPTION")"
  fi
}

# What is read of the windows comes from one small program (tests/xwindows.cpp) per look: these
# are polled ten times a second.
XWINDOWS="${ORTAVINA_XWINDOWS:-$(dirname "$PROGRAM")/tests/xwindows}"

# The program's mapped top-level windows, by the process id Qt puts on each of them.
viewable_windows() { "$XWINDOWS" list "$PLAYER"; }

main_window() { window_titled "$CAPTION"; }

# A window's outer bounds, frame included, as the window manager has them: "left,top,width,height".
# Fails while the window manager has not framed the window.
outer() { "$XWINDOWS" outer "$1"; }

# Where the program's windows are (or those given); fails while one of them is not framed.
layout() {
  local id bounds
  for id in ${1:-$(viewable_windows)}; do
    bounds="$(outer "$id")" || return 1
    echo "$id $bounds"
  done
}

# One look at the program's mapped windows: "id left,top,width,height" each (outer bounds), then
# "main ID" for the one titled with the book's caption. Fails while a window is not framed.
snapshot() { "$XWINDOWS" snapshot "$PLAYER" "$CAPTION"; }

# Settled: every mapped window framed, the main one among them, and nothing moved over the last
# half second (by the clock: a snapshot itself takes a while, the more windows the longer).
LAST_LAYOUT=""
SINCE_US=0
still() {
  local now at="${EPOCHREALTIME/./}"
  now="$(snapshot)" || return 1
  [[ "$now" == *"main "* ]] || return 1
  if [ "$now" != "$LAST_LAYOUT" ]; then
    LAST_LAYOUT="$now"
    SINCE_US="$at"
    return 1
  fi
  ((at - SINCE_US >= 500000))
}
settle() {
  LAST_LAYOUT=""
  wait_for 30 still || {
    echo "the player's windows did not settle"
    cat "$WORK/program.log"
    exit 1
  }
}

# A copy of the book $1 in $2 with every fragment its own sound thirty times over (its ID3v1 tag
# kept): none ends while a test waits, so the player moves on only when the test moves it.
long_book() {
  local mp3 size i
  cp -r "$1" "$2"
  while IFS= read -r -d '' mp3; do
    size="$(stat -c %s "$mp3")"
    tail -c 128 "$mp3" >"$WORK/tag"
    if [ "$(head -c 3 "$WORK/tag")" = TAG ]; then size=$((size - 128)); else : >"$WORK/tag"; fi
    head -c "$size" "$mp3" >"$WORK/sound.mp3"
    for ((i = 0; i < 30; i++)); do cat "$WORK/sound.mp3"; done >"$mp3"
    cat "$WORK/tag" >>"$mp3"
  done < <(find "$2" -name '*.mp3' -print0)
}

# Start the player on a book (the test's book unless given); PLAYER is its process id.
launch_player() {
  dbus-run-session -- "$PROGRAM" "${1:-$BOOK}" >>"$WORK/program.log" 2>&1 &
  PLAYER_PID=$!
  find_player
}

# The player started in the background as $PLAYER_PID (dbus-run-session, its parent): PLAYER.
find_player() {
  local i
  PLAYER=""
  for i in $(seq 100); do
    PLAYER="$(pgrep -P "$PLAYER_PID" -x ortavina || true)"
    [ -n "$PLAYER" ] && break
    sleep 0.1
  done
  [ -n "$PLAYER" ] || { echo "the player did not start"; cat "$WORK/program.log"; exit 1; }
}

# Start the player on the book and wait until its windows are placed.
start_player() {
  launch_player
  settle
}

# The first of the program's mapped windows titled $1.
window_titled() { "$XWINDOWS" titled "$PLAYER" "$1"; }

# Wait up to $1 seconds for the player to end by itself; END_STATUS is its exit status, or
# "running".
END_STATUS=""
ended() { ! kill -0 "$PLAYER_PID" 2>/dev/null; }
# The stream of process $1 (the player by default) on the sound server plays; a stream opened
# ahead of playing is held.
playing() {
  pactl list sink-inputs 2>/dev/null | awk -v pid="${1:-$PLAYER}" '
    /^Sink Input #/ { corked = "" }
    /Corked: no/ { corked = "no" }
    $0 ~ "application.process.id = \"" pid "\"" && corked == "no" { found = 1 }
    END { exit !found }'
}
wait_end() {
  END_STATUS=running
  wait_for "$1" ended || return 0
  END_STATUS=0
  wait "$PLAYER_PID" || END_STATUS=$?
  PLAYER_PID=""
}

# Close the main window through the window manager, as by its close box; wait for the end.
close_player() {
  local i
  echo "== closing; layout: $LAST_LAYOUT" >>"$WORK/program.log"
  wmctrl -i -c "$(main_window)"
  for i in $(seq 150); do
    kill -0 "$PLAYER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$PLAYER_PID" 2>/dev/null; then
    echo "the player did not close"
    exit 1
  fi
  wait "$PLAYER_PID" || { echo "the player failed"; cat "$WORK/program.log"; exit 1; }
  PLAYER_PID=""
}

# The companion reader's windows on the screen.
reader_windows() { xdotool search --onlyvisible --classname '^ortavina-reader$' 2>/dev/null || true; }

# The listener's press of "Комфортное чтение" on the main window ($1); waits up to 20 s for the
# reader. Fails when none comes.
open_reader() {
  xdotool mousemove --window "$1" 209 67 click 1
  wait_for 20 eval '[ -n "$(reader_windows)" ]'
}

FAILED=0
# usage: expect WHAT EXPECTED GOT
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    diff <(echo "$2") <(echo "$3") | sed 's/^/    /' || true
    FAILED=1
  fi
}
