#!/bin/sh
# Composes the generated images the way the game lays them out, into
# OUT_DIR (default /tmp/morvadel-preview), for a visual check.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/morvadel-preview}
mkdir -p "$out"
I="$here/data/images"; S="$I/system"; F="$here/data/fonts/badabb.ttf"
bg="$S/background.png"
convert "$bg" \
  "$S/logo.png" -geometry +0+0 -composite \
  "$S/startFocus.png" -geometry +45+297 -composite \
  "$S/aboutNoFocus.png" -geometry +132+380 -composite \
  "$S/soundOn.png" -geometry +340+480 -composite "$out/menu.png"
convert "$bg" \
  "$S/selectDifficulty.png" -geometry +0+0 -composite \
  "$S/easyNoFocus.png" -geometry +143+167 -composite \
  "$S/mediumFocus.png" -geometry +124+238 -composite \
  "$S/hardNoFocus.png" -geometry +132+324 -composite \
  "$S/insaneNoFocus.png" -geometry +124+406 -composite \
  "$S/back.png" -geometry +5+470 -composite \
  "$S/soundOff.png" -geometry +340+480 -composite "$out/levels.png"
convert "$bg" \
  "$S/aboutInfo.png" -geometry +0+0 -composite \
  "$S/back.png" -geometry +5+470 -composite "$out/about.png"
convert "$bg" \
  "$S/gameQuestion.png" -geometry +0+0 -composite \
  "$I/image1.png" -geometry +65+160 -composite \
  "$S/noYes.png" -geometry +0+439 -composite \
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
