#!/usr/bin/env bash
# Writes the installed page's icons (web/app-icons/) from the desktop icon in
# packaging/icons, with ImageMagick. Run again when that icon changes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source=$root/packaging/icons/hicolor/256x256/apps/morvadel.png
out=$root/web/app-icons
mkdir -p "$out"
strip=(-strip -depth 8 -define "png:exclude-chunks=date,time" -define png:compression-level=9)
convert "$source" -filter Lanczos -resize 192x192 "${strip[@]}" "$out/icon-192.png"
convert "$source" -filter Lanczos -resize 512x512 "${strip[@]}" "$out/icon-512.png"
# A maskable icon fills its square: the launcher cuts it to its own shape,
# keeping at least the middle 80 %. The desktop icon's cream fills the rest.
convert -size 512x512 xc:'#fbf8f0' \( "$source" -filter Lanczos -resize 380x380 \) \
    -gravity center -composite "${strip[@]}" "$out/icon-maskable-512.png"
# iPhone and iPad put it on the home screen: an opaque square (a clear
# corner turns black there), which the home screen rounds to its own shape.
convert -size 180x180 xc:'#fbf8f0' \( "$source" -filter Lanczos -resize 160x160 \) \
    -gravity center -composite -alpha off "${strip[@]}" "$out/apple-touch-icon-180.png"
