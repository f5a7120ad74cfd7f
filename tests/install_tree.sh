#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop will find there: the player
# (and the reader, when it is built), their manual pages, the menu entry, the icon in the hicolor
# theme and the software-centre description, both validated, and that the entry leaves folders
# to the file manager. With --tree, checks a prefix already installed (the Debian package
# unpacked) instead.
# usage: install_tree.sh BUILD_DIR [READER_NAME]
#        install_tree.sh --tree PREFIX [READER_NAME]
set -euo pipefail
if [ "$1" = --tree ]; then
  PREFIX="$2"
  READER="${3:-}"
else
  READER="${2:-}"
  PREFIX="$(mktemp -d /tmp/ortavina-install.XXXXXX)"
  trap 'rm -rf "$PREFIX"' EXIT
  cmake --install "$1" --prefix "$PREFIX" >/dev/null
fi
id=org.ortavina.Ortavina
status=0
expect() {
  if [ -e "$PREFIX/$1" ]; then echo "ok: $1"; else echo "FAIL: $1 not installed"; status=1; fi
}
# A manual page as installed, or as the packaging leaves it, compressed.
expect_manual() {
  if [ -e "$PREFIX/share/man/man1/$1.1.gz" ]; then
    expect "share/man/man1/$1.1.gz"
  else
    expect "share/man/man1/$1.1"
  fi
}
expect bin/ortavina
expect_manual ortavina
if [ -n "$READER" ]; then
  expect "bin/$READER"
  expect_manual "$READER"
fi
expect "share/applications/$id.desktop"
expect "share/metainfo/$id.metainfo.xml"
expect share/icons/hicolor/scalable/apps/ortavina.svg
for size in 16 22 24 32 48 64 128 256; do
  expect "share/icons/hicolor/${size}x${size}/apps/ortavina.png"
done
[ -x "$PREFIX/bin/ortavina" ] || { echo "FAIL: the player is not executable"; status=1; }
desktop-file-validate "$PREFIX/share/applications/$id.desktop" || status=1
appstreamcli validate --no-net "$PREFIX/share/metainfo/$id.metainfo.xml" || status=1
# The entry names the icon and the program that were installed.
grep -qx 'Icon=ortavina' "$PREFIX/share/applications/$id.desktop" || { echo "FAIL: Icon"; status=1; }
grep -qx 'Exec=ortavina %f' "$PREFIX/share/applications/$id.desktop" || { echo "FAIL: Exec"; status=1; }
# The window class the player's windows carry (tests/startup.sh reads it off them).
grep -qx 'StartupWMClass=ortavina' "$PREFIX/share/applications/$id.desktop" ||
  { echo "FAIL: StartupWMClass"; status=1; }
# One version and one date: the program's, the description's newest release, the manual pages' and
# the package's (debian/changelog).
version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$PREFIX/bin/ortavina" --version | sed -n 's/^ortavina //p')"
changelog="$(dirname "${BASH_SOURCE[0]}")/../debian/changelog"
package="$(sed -n '1s/^ortavina (\([^-)]*\).*/\1/p' "$changelog")"
date="$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n1)" +%F)"
release="$(grep -o '<release [^>]*>' "$PREFIX/share/metainfo/$id.metainfo.xml" | head -n1)"
same() {
  if [ "$2" = "$3" ]; then echo "ok: $1 $3"; else echo "FAIL: $1 is '$2', not '$3'"; status=1; fi
}
same "the package's version" "$package" "$version"
same "the description's release" "$release" "<release version=\"$version\" date=\"$date\"/>"
for page in ortavina ${READER:+"$READER"}; do
  file="$PREFIX/share/man/man1/$page.1"
  header="$( (zcat -f "$file.gz" 2>/dev/null || cat "$file") | grep -m1 '^\.TH')"
  same "$page(1)'s date and version" "$(cut -d' ' -f4- <<<"$header")" "$date \"Ортавина $version\" \"User Commands\""
done
# The entry claims no folder type: opening a folder stays with the file manager, also on a desktop
# whose defaults name none. What the desktop's caches make of it, in a scratch tree of its own.
if grep -q '^MimeType=.*inode/' "$PREFIX/share/applications/$id.desktop"; then
  echo "FAIL: the entry claims a folder type: $(grep '^MimeType=' "$PREFIX/share/applications/$id.desktop")"
  status=1
fi
xdg="$(mktemp -d /tmp/ortavina-xdg.XXXXXX)"
mkdir -p "$xdg/data/applications" "$xdg/home" "$xdg/config"
cp "$PREFIX/share/applications/$id.desktop" "$xdg/data/applications/"
update-desktop-database "$xdg/data/applications"
# GLib lists only entries whose program it finds on PATH.
default="$(PATH="$PREFIX/bin:$PATH" XDG_DATA_DIRS="$xdg/data" XDG_DATA_HOME="$xdg/home" \
  XDG_CONFIG_HOME="$xdg/config" XDG_CONFIG_DIRS="$xdg/config" gio mime inode/directory)"
rm -rf "$xdg"
if grep -q "$id" <<<"$default"; then
  echo "FAIL: the entry is an application for folders: $default"
  status=1
else
  echo "ok: folders are not opened with the entry"
fi
exit "$status"
