#!/usr/bin/env bash
# Starting the player as a listener does, under a real X server and window manager (Xvfb +
# openbox):
#   - a signal while a start-up prompt waits for an answer (the home-folder question, the player
#     settings, the insert-disc prompt, a start-up error) ends the program at once;
#   - after the home-folder question the main window stands where it is kept, and stays there;
#   - its windows carry the window class that the menu entry names (StartupWMClass);
#   - on a folder that is no book the folder dialog asks for the book, and its Cancel ends the
#     program quietly.
# usage: startup.sh ORTAVINA BOOK DESKTOP_ENTRY
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ENTRY="$3"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session startup xwininfo wmctrl xdotool
player_session "$2"

MURKEL_INI="$XDG_CONFIG_HOME/murkel.ini"
KEPT_INI="$(cat "$MURKEL_INI")"
BOOK_ID="$(basename "$SETTINGS" .ini)"

# Books that start with a prompt: one without fragments, one whose information page is missing.
mkdir -p "$WORK/no-fragments" "$WORK/no-page/mp3" "$WORK/not-a-book"
printf 'no-fragments\r\nNo fragments\r\nstart.htm\r\nmp3\r\n' >"$WORK/no-fragments/start.ini"
printf 'no-page\r\nNo page\r\nabsent.htm\r\nmp3\r\n' >"$WORK/no-page/start.ini"
cp "$(find "$BOOK/mp3" -name '*.mp3' | head -n1)" "$WORK/no-page/mp3/01.mp3"
printf '0,\n' >"$WORK/murkel/no-page.ini"
echo "not a book" >"$WORK/not-a-book/notes.txt"

prepare() { # how the start is set up: the stored home folder and the book's settings file
  case "$1" in
    no-home) rm -f "$MURKEL_INI" "$WORK/home/murkel/$BOOK_ID.ini" ;;
    no-settings) echo "$KEPT_INI" >"$MURKEL_INI"; rm -f "$SETTINGS" ;;
    *) echo "$KEPT_INI" >"$MURKEL_INI"; printf '0,\n' >"$SETTINGS" ;;
  esac
}

# A signal while a prompt waits: name | set-up | book | the prompt's title | signal.
while IFS='|' read -r name setup book title signal; do
  prepare "$setup"
  launch_player "$book"
  if ! wait_for 30 window_titled "$title" >/dev/null; then
    echo "FAIL: $name: the prompt \"$title\" did not show"
    FAILED=1
    stop_player
    continue
  fi
  kill -s "$signal" "$PLAYER"
  wait_end 10
  expect "$name: the program ends with status 0" 0 "$END_STATUS"
  [ "$END_STATUS" = running ] && stop_player
done <<EOF
SIGTERM at the home-folder question|no-home|$BOOK|$CAPTION|TERM
SIGINT at the player settings|no-settings|$BOOK|Настройка|INT
SIGTERM at the insert-disc prompt|kept|$WORK/no-fragments|Ортавина|TERM
SIGTERM at a start-up error|kept|$WORK/no-page|Ортавина|TERM
EOF

# The home-folder question answered with its default: the main window comes up where the first
# run puts it, and the next start keeps it there.
prepare no-home
mkdir -p "$WORK/home/murkel"
printf '0,\n' >"$WORK/home/murkel/$BOOK_ID.ini" # the built-in player: no second question
launch_player
wait_for 30 window_titled "$CAPTION" >/dev/null || { echo "FAIL: no home-folder question"; exit 1; }
xdotool windowactivate --sync "$(window_titled "$CAPTION")" key --clearmodifiers Return
settle
MAIN="$(main_window)"
expect "after the question the main window stands at 32,301" "32,301" \
  "$(outer "$MAIN" | cut -d, -f1,2)"

# Every window of the player carries the class that the menu entry names.
class="$(sed -n 's/^StartupWMClass=//p' "$ENTRY")"
for id in $(viewable_windows); do
  expect "window $id has the menu entry's class" "WM_CLASS(STRING) = \"ortavina\", \"$class\"" \
    "$(xprop -id "$id" WM_CLASS)"
done
close_player
expect "the stored main window is where it stood" "0,32,301" \
  "$(sed -n 2p "$WORK/home/murkel/$BOOK_ID.ini" | cut -d, -f1-3)"

# A folder that is no book: the folder dialog, and its Cancel (Escape) ends the program.
prepare kept
launch_player "$WORK/not-a-book"
if wait_for 30 window_titled "Выберите папку книги" >/dev/null; then
  echo "ok: the folder dialog asks for the book"
  xdotool windowactivate --sync "$(window_titled "Выберите папку книги")" key --clearmodifiers Escape
  wait_end 10
  expect "its Cancel ends the program quietly" 0 "$END_STATUS"
else
  echo "FAIL: no folder dialog on a folder that is no book"
  FAILED=1
fi
stop_player

exit "$FAILED"
