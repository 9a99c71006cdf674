#!/bin/sh
# Composes the generated images the way the game lays them out, into
# OUT_DIR (default /tmp/morvadel-preview), for a visual check.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/morvadel-preview}
mkdir -p "$out"
I="$here/data/images"; S="$I/system"; F="$here/data/fonts/badabb.ttf"

# The places come from the game's own layout table.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
g++ -std=c++17 -I"$here" "$here/tools/art/print_layout.cpp" -o "$tmp/print_layout"
"$tmp/print_layout" >"$tmp/layout"
at() { awk -v name="$1" '$1 == name { printf "+%d+%d", $2, $3 }' "$tmp/layout"; }
bg="$S/background.png"
convert "$bg" \
  "$S/logo.png" -geometry "$(at logo)" -composite \
  "$S/startFocus.png" -geometry "$(at startFocus)" -composite \
  "$S/aboutNoFocus.png" -geometry "$(at aboutNoFocus)" -composite \
  "$S/soundOn.png" -geometry "$(at soundOn)" -composite "$out/menu.png"
convert "$bg" \
  "$S/selectDifficulty.png" -geometry "$(at selectDifficulty)" -composite \
  "$S/easyNoFocus.png" -geometry "$(at easyNoFocus)" -composite \
  "$S/mediumFocus.png" -geometry "$(at mediumFocus)" -composite \
  "$S/hardNoFocus.png" -geometry "$(at hardNoFocus)" -composite \
  "$S/insaneNoFocus.png" -geometry "$(at insaneNoFocus)" -composite \
  "$S/back.png" -geometry "$(at back)" -composite \
  "$S/soundOff.png" -geometry "$(at soundOff)" -composite "$out/levels.png"
convert "$bg" \
  "$S/aboutInfo.png" -geometry "$(at aboutInfo)" -composite \
  "$S/back.png" -geometry "$(at back)" -composite "$out/about.png"
convert "$bg" \
  "$S/gameQuestion.png" -geometry "$(at gameQuestion)" -composite \
  "$I/image1.png" -geometry "$(at pictures)" -composite \
  "$S/noYes.png" -geometry "$(at noYes)" -composite \
  -font "$F" -pointsize 50 \
  -fill white -annotate +230+48 '0:42' \
  -fill 'rgb(255,0,0)' -annotate +50+48 '3' \
  -fill 'rgb(255,50,0)' -annotate +322+48 '+5s' "$out/game.png"
convert "$bg" -font "$F" -pointsize 50 -gravity north \
  -fill black -annotate +0+64 'Tempo Total:' \
  -fill 'rgb(255,50,0)' -annotate +0+128 '1:23' \
  -fill black -annotate +0+256 'Total de Erros:' \
  -fill 'rgb(255,50,0)' -annotate +0+320 '7' "$out/results.png"
convert "$out/menu.png" "$out/levels.png" "$out/about.png" +append "$out/row1.png"
convert "$out/game.png" "$out/results.png" \
  \( -size 384x512 xc:'#888' \
     "$I/image0.png" -geometry +0+0 -composite "$I/image1.png" -geometry +130+0 -composite \
     "$I/image2.png" -geometry +0+258 -composite "$I/image3.png" -geometry +130+258 -composite \) \
  +append "$out/row2.png"
convert "$out/row1.png" "$out/row2.png" -append "$out/all.png"
echo "$out/all.png"
