#!/usr/bin/env bash
# Minimised windows under a real X server and window manager (Xvfb + openbox), from the keyboard:
#   - F4 brings a minimised bookmarks window back and activates it;
#   - Tab's cycle brings a minimised window back when it reaches it, the main window too (no
#     tray: minimised, it stays on the taskbar).
# usage: minimised_windows.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session minimised xdotool
player_session "$2"
# The built-in player and the first-run layout, every window shown.
printf '0,\n0,32,301,377,110\n32,411,359,80,1\n32,85,359,216,1\n391,84,359,327,1\n' >"$SETTINGS"

active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # //p'; }
same_window() { [ -n "$1" ] && [ -n "$2" ] && (($1 == $2)); }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
shown_active() { ! iconic "$1" && same_window "$(active)" "$1"; }
activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_for 10 shown_active "$1" || { echo "FAIL: window $1 takes no focus"; exit 1; }
}
minimise() {
  xdotool windowminimize --sync "$1"
  wait_for 10 iconic "$1" || { echo "FAIL: window $1 was not minimised"; exit 1; }
}
# usage: check WHAT WINDOW: WINDOW is shown and active again
check() {
  if wait_for 10 shown_active "$2"; then
    echo "ok: $1"
  else
    echo "FAIL: $1 (window $2 $(iconic "$2" && echo minimised || echo shown), active $(active))"
    FAILED=1
  fi
}

start_player
MAIN="$(main_window)"
ZAKL="$(window_titled "Закладки")"
INFO="$(window_titled "Иллюстрации")"

activate "$MAIN"
minimise "$ZAKL"
activate "$MAIN"
xdotool key --clearmodifiers F4
check "F4 brings the minimised bookmarks window back and activates it" "$ZAKL"

# From the main window the cycle's next window is the bookmarks window.
minimise "$ZAKL"
activate "$MAIN"
xdotool key --clearmodifiers Tab
check "Tab brings the minimised bookmarks window back and activates it" "$ZAKL"

# From the illustrations window the cycle goes round to the main window.
minimise "$MAIN"
activate "$INFO"
if iconic "$MAIN"; then
  xdotool key --clearmodifiers Tab
  check "Tab in the illustrations window brings the minimised main window back" "$MAIN"
else
  echo "FAIL: the window manager brought the main window back with the illustrations window"
  FAILED=1
fi

close_player
exit "$FAILED"
