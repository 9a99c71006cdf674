#!/bin/sh
# Regenerates every drawn image and the music of Morvadel from code:
#   data/images/*.png, data/images/system/*.png,
#   packaging/icons/hicolor/NxN/apps/morvadel.png, data/sounds/sound.ogg
# and the browser edition's glyphs of the game's font, web/fonts/badabb.glyphs
# (rendered from data/fonts/badabb.ttf as the desktop draws it).
#
#   tools/make-assets.sh [OUT_ROOT]
#
# writes them into the source tree, or into the same paths under OUT_ROOT
# (a scratch folder, to compare with the committed files).
# Needs g++, pkg-config, the Allegro 5 development packages, oggenc
# (vorbis-tools), zopflipng (zopfli) and fonts-eurofurence, all of which
# tools/setup.sh installs
# for the tests: the art is lettered in Eurofurence Classic Bold as the
# package ships it, while the game's own copy of the face has narrower
# figures (tools/font/condense-figures.py).  Works from any directory; the
# output is deterministic.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

flags="-std=c++17 -O2 -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic"
libs=$(pkg-config --cflags --libs allegro-5 allegro_image-5 allegro_font-5 allegro_ttf-5 allegro_primitives-5)
glyph_libs=$(pkg-config --cflags --libs allegro-5 allegro_font-5 allegro_ttf-5 libpng)

echo "compiling generators"
# shellcheck disable=SC2086
g++ $flags -I"$root" "$root/tools/art/make_art.cpp" -o "$tmp/make_art" $libs
# shellcheck disable=SC2086
g++ $flags "$root/tools/art/make_music.cpp" -o "$tmp/make_music"
# shellcheck disable=SC2086
g++ $flags -I"$root" "$root/tools/font/make_glyphs.cpp" -o "$tmp/make_glyphs" $glyph_libs

echo "drawing images"
"$tmp/make_art" "$out" /usr/share/fonts/truetype/eurofurence/eurofc75.ttf

# Allegro writes plain deflated PNGs; zopflipng stores the same pixels in far
# fewer bytes (it keeps the colours under transparent pixels too); more than
# one pass of its search would win a few hundred bytes for twice the time.
echo "recompressing images"
find "$out/data/images" "$out/packaging/icons" -name '*.png' -print | LC_ALL=C sort |
    xargs -P 2 -I{} zopflipng -y --iterations=1 {} {} >/dev/null

echo "rendering the font's glyphs for the browser"
mkdir -p "$out/web/fonts"
"$tmp/make_glyphs" "$root/data/fonts/badabb.ttf" 50 "$tmp/badabb.glyphs"
# The metrics travel in the image's text chunk.
zopflipng -y --iterations=1 --keepchunks=tEXt "$tmp/badabb.glyphs" "$out/web/fonts/badabb.glyphs" >/dev/null

echo "synthesising music"
mkdir -p "$out/data/sounds"
"$tmp/make_music" "$tmp/sound.wav"
# A fixed serial number keeps the Ogg file byte-identical between runs.
oggenc -Q -q 3 --serial 1 -o "$tmp/sound.ogg" "$tmp/sound.wav"
mv "$tmp/sound.ogg" "$out/data/sounds/sound.ogg"
echo "  $out/data/sounds/sound.ogg $(wc -c <"$out/data/sounds/sound.ogg") bytes"
