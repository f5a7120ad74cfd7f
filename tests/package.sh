#!/usr/bin/env bash
# The Debian package as a listener gets it, unpacked into a throwaway root:
#   - the player, its reader, their manual pages, the menu entry, the icon and the description
#     are in place, and the desktop's validators pass them (install_tree.sh --tree);
#   - its dependencies name the libraries the programs link and those they open at run time, at
#     the versions the libraries' own packages ask for, and it recommends the external player;
#   - its copyright file names the licence;
#   - the player starts on the sample book under a desktop of its own (Xvfb + openbox), and the
#     reader it starts for "Комфортное чтение" is the one beside it in that root.
# The package is ORTAVINA_DEB when given (out/ortavina_*.deb from `scripts/dev.sh package`);
# otherwise it is made from the build as it stands, with the package's own metadata (debian/),
# without compiling anything again.
# usage: package.sh BUILD_DIR SOURCE_DIR BOOK
set -euo pipefail

BUILD="$1"
SOURCE="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$HERE/xsession.sh"
. "$HERE/playerwindows.sh"
tools=(dpkg-deb xwininfo wmctrl xdotool desktop-file-validate appstreamcli)
[ -n "${ORTAVINA_DEB:-}" ] || tools+=(dpkg-gencontrol dpkg-shlibdeps)
start_session package "${tools[@]}"
player_session "$3"

# What the packaging's install step does, from the build's own install rules.
make_deb() {
  local stage="$WORK/stage"
  DESTDIR="$stage" cmake --install "$BUILD" --prefix /usr >/dev/null
  install -D -m 644 "$SOURCE/debian/copyright" "$stage/usr/share/doc/ortavina/copyright"
  mkdir "$stage/DEBIAN"
  echo "misc:Depends=" >"$WORK/substvars"
  # Both read debian/ from the source tree and write only where they are told.
  (cd "$SOURCE" &&
    dpkg-shlibdeps -T"$WORK/substvars" -e"$stage/usr/bin/ortavina" \
      -e"$stage/usr/bin/ortavina-reader" -e"$BUILD/opened-libraries" &&
    dpkg-gencontrol -portavina -P"$stage" -T"$WORK/substvars" -f"$WORK/files")
  dpkg-deb --root-owner-group -Znone --build "$stage" "$DEB" >/dev/null
  rm -rf "$stage"
}

if [ -n "${ORTAVINA_DEB:-}" ]; then
  DEB="$ORTAVINA_DEB"
else
  DEB="$WORK/ortavina.deb"
  make_deb
fi
echo "package: $DEB"
ROOTFS="$WORK/root"
dpkg-deb -x "$DEB" "$ROOTFS"

expect "the package is ortavina" ortavina "$(dpkg-deb -f "$DEB" Package)"
depends="$(dpkg-deb -f "$DEB" Depends)"
# The engine, the decoders and the synthesiser are opened at run time, the rest linked: each
# named as the build found it, with the version its package's shlibs file asks for.
for library in libmpv libavformat libavcodec libavutil libswresample libespeak-ng libpulse0 \
  libcanberra0 libspeechd2 libqt6widgets6 libqt6dbus6; do
  if grep -Eq "(^|, )$library[^ ,]* \(>= [^)]+\)" <<<"$depends"; then
    echo "ok: it depends on $library"
  else
    echo "FAIL: no $library at a version in its dependencies: $depends"
    FAILED=1
  fi
done
# The external player itself: its MPRIS plug-in alone does not bring it.
if tr -d ' ' <<<"$(dpkg-deb -f "$DEB" Recommends)" | tr ',' '\n' | grep -qx mpv; then
  echo "ok: it recommends mpv"
else
  echo "FAIL: mpv is not recommended: $(dpkg-deb -f "$DEB" Recommends)"
  FAILED=1
fi
copyright="$ROOTFS/usr/share/doc/ortavina/copyright"
if grep -q '^License: GPL-3+$' "$copyright" && ! grep -q '^License: undeclared' "$copyright"; then
  echo "ok: the program is under the GPL 3 or later"
else
  echo "FAIL: the copyright file names no licence for the program"
  FAILED=1
fi
"$HERE/install_tree.sh" --tree "$ROOTFS/usr" ortavina-reader || FAILED=1

# The player from the root, on the sample book with the built-in player, and its reader.
PROGRAM="$ROOTFS/usr/bin/ortavina"
printf '0,\n' >"$SETTINGS"
start_player
expect "the player running is the unpacked one" "$PROGRAM" "$(readlink "/proc/$PLAYER/exe")"
if open_reader "$(main_window)"; then
  reader_pid="$(xprop -id "$(reader_windows | head -n1)" _NET_WM_PID | sed -n 's/.*= //p')"
  expect "the reader it starts is the one beside it" "$ROOTFS/usr/bin/ortavina-reader" \
    "$(readlink "/proc/$reader_pid/exe")"
else
  echo "FAIL: the player started no reader"
  cat "$WORK/program.log"
  FAILED=1
fi
close_player
exit "$FAILED"
