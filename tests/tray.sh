#!/usr/bin/env bash
# The tray under a real X server and window manager (Xvfb + openbox). Minimised, the player's
# windows leave the screen for the tray's icon; they come back
#   - on a StatusNotifier tray (tests/peers/sni-watcher stands for the panel): by the icon's
#     Activate, by the first item of the icon's menu, and when the tray goes away;
#   - on an XEmbed tray (trayer): by one click on the icon, and when the tray's host ends.
# usage: tray.sh ORTAVINA BOOK
set -euo pipefail

PROGRAM="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
start_session tray xwininfo wmctrl xdotool trayer gdbus
player_session "$2"
printf '0,\n' >"$SETTINGS" # the built-in player: no question waits

count() { viewable_windows | wc -l; }
shown_count() { [ "$(count)" -eq "$1" ]; }
to_tray() {
  xdotool windowminimize "$(main_window)"
  wait_for 10 shown_count 0 || { echo "FAIL: the windows did not go to the tray"; exit 1; }
}
# usage: back_by WHAT COMMAND...: the command brings every window back.
back_by() {
  local what="$1"
  shift
  "$@" >/dev/null
  if wait_for 15 shown_count "$WINDOWS"; then
    echo "ok: $what"
    settle
  else
    echo "FAIL: $what"
    exit 1
  fi
}

# A StatusNotifier tray: the watcher waits on the player's bus before the player starts.
dbus-run-session -- bash -c '
  echo "$DBUS_SESSION_BUS_ADDRESS" >"$1/bus"
  "$2" >"$1/sni.log" 2>&1 &
  echo $! >"$1/sni.pid"
  for _ in $(seq 100); do grep -q ready "$1/sni.log" && break; sleep 0.1; done
  exec "$3" "$4"' _ "$WORK" "$HERE/peers/sni-watcher" "$PROGRAM" "$BOOK" >>"$WORK/program.log" 2>&1 &
PLAYER_PID=$!
find_player
settle
WINDOWS="$(count)"
bus() { gdbus call --address "$(cat "$WORK/bus")" "$@"; }
# To the tray, where the icon registers anew: ITEM and ITEM_PATH name it on the bus.
REGISTERED=1 # the line "ready"
to_sni_tray() {
  to_tray
  REGISTERED=$((REGISTERED + 1))
  wait_for 10 eval '[ "$(wc -l <"$WORK/sni.log")" -ge "$REGISTERED" ]' ||
    { echo "FAIL: no icon registered"; exit 1; }
  read -r ITEM ITEM_PATH < <(sed -n "${REGISTERED}p" "$WORK/sni.log")
}
to_sni_tray
title="$(bus --dest "$ITEM" --object-path "$ITEM_PATH" --method org.freedesktop.DBus.Properties.Get \
  org.kde.StatusNotifierItem Title)"
[ "$title" = "(<'Ортавина'>,)" ] || { echo "FAIL: the icon's title is $title"; exit 1; }
back_by "the icon's Activate brings the windows back" \
  bus --dest "$ITEM" --object-path "$ITEM_PATH" --method org.kde.StatusNotifierItem.Activate 0 0

to_sni_tray
menu="$(bus --dest "$ITEM" --object-path "$ITEM_PATH" --method org.freedesktop.DBus.Properties.Get \
  org.kde.StatusNotifierItem Menu | sed -n "s/.*'\(.*\)'.*/\1/p")"
layout="$(bus --dest "$ITEM" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []')"
first="$(sed -n 's/^[^[]*\[<(\([0-9]*\),.*/\1/p' <<<"$layout")"
# As a panel does: the menu is about to show, then its item is clicked.
bus --dest "$ITEM" --object-path "$menu" --method com.canonical.dbusmenu.AboutToShow 0 >/dev/null
back_by "the first item of the icon's menu brings the windows back" \
  bus --dest "$ITEM" --object-path "$menu" --method com.canonical.dbusmenu.Event "$first" clicked '<0>' 0

to_sni_tray
back_by "the tray going away gives the windows back" kill "$(cat "$WORK/sni.pid")"
close_player

# An XEmbed tray.
start_tray() {
  trayer --edge top --align right --widthtype request --height 24 >"$WORK/trayer.log" 2>&1 &
  TRAYER_PID=$!
}
tray_icon() { xdotool search --onlyvisible --class trayer | head -n1; }
start_tray
trap 'stop_player; kill "$TRAYER_PID" 2>/dev/null || true; stop_session' EXIT
start_player
to_tray
wait_for 10 eval '[ -n "$(tray_icon)" ]' || { echo "FAIL: no tray icon"; exit 1; }
# Clicked once it is in the tray.
clicked_back() {
  xdotool mousemove --window "$(tray_icon)" 12 12 click 1
  wait_for 1 shown_count "$WINDOWS"
}
back_by "one click on the icon brings the windows back" wait_for 15 clicked_back
to_tray
back_by "the tray's host ending gives the windows back" kill "$TRAYER_PID"
close_player

exit "$FAILED"
