#!/usr/bin/env bash
# Draws the toolbar and window pictures into forms/icons (ImageMagick). The results are committed;
# run this only to change them.
set -euo pipefail
out="$(dirname "$0")/../forms/icons"
mkdir -p "$out"
c='#1a3a8a'
d() { convert -size 13x13 xc:none -fill "$c" -stroke "$c" -strokewidth 1 "$@"; }
d -draw 'polygon 3,1 11,6 3,11' "$out/play.png"
d -draw 'rectangle 2,1 4,11' -draw 'rectangle 8,1 10,11' "$out/pause.png"
d -draw 'rectangle 2,2 10,10' "$out/stop.png"
d -draw 'rectangle 0,1 1,11' -draw 'polygon 7,1 2,6 7,11' -draw 'polygon 12,1 7,6 12,11' "$out/prevchapter.png"
d -draw 'rectangle 1,1 2,11' -draw 'polygon 11,1 4,6 11,11' "$out/prevfragment.png"
d -draw 'polygon 6,1 0,6 6,11' -draw 'polygon 12,1 6,6 12,11' "$out/back.png"
d -draw 'polygon 0,1 6,6 0,11' -draw 'polygon 6,1 12,6 6,11' "$out/forward.png"
d -draw 'polygon 1,1 8,6 1,11' -draw 'rectangle 10,1 11,11' "$out/nextfragment.png"
d -draw 'polygon 0,1 5,6 0,11' -draw 'polygon 5,1 10,6 5,11' -draw 'rectangle 11,1 12,11' "$out/nextchapter.png"
d -fill none -draw 'rectangle 1,1 11,11' -draw 'line 3,4 9,4' -draw 'line 3,6 9,6' -draw 'line 3,8 7,8' "$out/reader.png"
d -draw 'polygon 3,0 10,0 10,12 6,8 3,12' "$out/bookmarks.png"
d -draw 'rectangle 5,1 7,2' -draw 'rectangle 5,4 7,11' -draw 'line 4,11 8,11' "$out/info.png"
d -fill none -draw 'rectangle 0,1 12,11' -fill "$c" -draw 'polygon 1,10 5,5 8,8 9,7 11,10' -draw 'circle 9,3 10,4' "$out/illustrations.png"
d -fill none -strokewidth 2 -draw 'circle 6,6 6,2' -strokewidth 1 -draw 'line 6,0 6,12' -draw 'line 0,6 12,6' -draw 'line 2,2 10,10' -draw 'line 10,2 2,10' "$out/settings.png"
convert -size 32x32 xc:none -fill '#1a3a8a' -draw 'roundrectangle 1,3 30,28 4,4' \
  -fill white -draw 'polygon 11,8 24,16 11,24' "$out/ortavina.png"

# The program's icon for the desktop: data/icons/ortavina.svg rendered at the usual hicolor
# sizes (librsvg's rsvg-convert), and the window icon from the same drawing.
svg="$(dirname "$0")/../data/icons/ortavina.svg"
hicolor="$(dirname "$0")/../data/icons/hicolor"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$hicolor/${size}x${size}/apps/ortavina.png"
done
rsvg-convert -w 32 -h 32 "$svg" -o "$out/ortavina.png"
