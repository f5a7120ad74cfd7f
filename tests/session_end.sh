#!/usr/bin/env bash
# The desktop going away under a playing book, under a real X server and window manager (Xvfb +
# openbox), each case as the close box would leave it: the closing bookmark, the settings file
# written.
#   - a logout: the session manager (XSMP, tests/sessionmanager.cpp) ends the session;
#   - the X server dies.
# And ended by a signal while the settings file cannot be written: the program ends, the failure
# told once on the terminal, with no prompt left waiting for an answer (one open is closed).
# usage: session_end.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session session_end
player_session "$2"
MANAGER="${ORTAVINA_SESSIONMANAGER:-$(dirname "$PROGRAM")/tests/sessionmanager}"

# Bookmarks in the settings file: the lines after its five of settings, two each.
bookmarks() { echo $((($(wc -l <"$SETTINGS") - 5) / 2)); }

MANAGER_PID=""
stop_manager() { [ -n "$MANAGER_PID" ] && kill "$MANAGER_PID" 2>/dev/null || true; }
trap 'stop_player; stop_manager; stop_session' EXIT

# Starts the player on a fresh settings file (the built-in player, no question), waits until it
# plays.
play_book() {
  printf '0,\n' >"$SETTINGS"
  launch_player
  wait_for 30 playing || { echo "FAIL: $1: the book does not play"; cat "$WORK/program.log"; exit 1; }
}

# A logout: the session manager asks every client to save and then to go.
: >"$WORK/manager.log"
"$MANAGER" ${ORTAVINA_SM_ARGS:-} >"$WORK/manager.log" 2>&1 &
MANAGER_PID=$!
wait_for 10 grep -q '^SESSION_MANAGER=' "$WORK/manager.log" ||
  { echo "the session manager did not start"; cat "$WORK/manager.log"; exit 1; }
export SESSION_MANAGER="$(sed -n 's/^SESSION_MANAGER=//p' "$WORK/manager.log")"
play_book logout
wait_for 20 grep -q '^registered' "$WORK/manager.log" ||
  { echo "FAIL: the player did not join the session"; FAILED=1; }
kill -USR1 "$MANAGER_PID"
wait_end 20
expect "logout: the player ends with status 0" 0 "$END_STATUS"
expect "logout: the player's save is reported done" "saved 1" \
  "$(grep -m1 '^saved' "$WORK/manager.log" || true)"
expect "logout: the closing bookmark is kept" 1 "$(bookmarks)"
[ "$END_STATUS" = running ] && stop_player
stop_manager
unset SESSION_MANAGER

# A signal while the settings file cannot be written (it is a folder): while the book plays, and
# while the close box's "cannot save" prompt waits for an answer.
for when in playing "at the close's prompt"; do
  play_book "unwritable, $when"
  : >"$WORK/program.log"
  rm -f "$SETTINGS"
  mkdir "$SETTINGS"
  if [ "$when" != playing ]; then
    wait_for 30 main_window >/dev/null || { echo "FAIL: no main window"; exit 1; }
    wmctrl -i -c "$(main_window)"
    wait_for 30 window_titled "Сохранение закладок" >/dev/null ||
      { echo "FAIL: unwritable, $when: no prompt"; FAILED=1; }
  fi
  kill -TERM "$PLAYER"
  wait_end 20
  expect "unwritable, $when: SIGTERM ends the program with status 0" 0 "$END_STATUS"
  [ "$END_STATUS" = running ] && stop_player
  told="$(grep -c 'Не могу сохранить закладки' "$WORK/program.log" || true)"
  expect "unwritable, $when: the failure is told once on the terminal" 1 "$told"
  rmdir "$SETTINGS"
done

# The X server dies: Qt ends the program from inside its event processing.
play_book "lost display"
kill -KILL "$XVFB_PID"
wait_end 20
expect "lost display: the player ends" ended "$([ "$END_STATUS" = running ] && echo running || echo ended)"
expect "lost display: the closing bookmark is kept" 1 "$(bookmarks)"
[ "$END_STATUS" = running ] && stop_player
XVFB_PID=""

exit "$FAILED"
