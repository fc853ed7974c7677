#!/bin/sh
# Draws Velto's application icon, a ">_" prompt on a rounded square in the
# default theme's accent colour, at the sizes Windows asks for (16, 24, 32 and
# 48 pixels for the title bar, tray, taskbar and Alt+Tab, 256 for Explorer),
# and writes them into one .ico (ImageMagick). The result is kept in the
# repository as velto.ico; run this only to change the design:
#   velto_main/velto_icon.sh velto_main/velto.ico
set -e
out=${1:?usage: velto_icon.sh OUT.ico}
ACCENT='#FE8019'   # Gruvbox Dark's accent, the default theme
INK='#1D2021'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 256; do
  # Strokes are drawn per size (not scaled down from 256) so small icons stay sharp.
  case $size in
    16) stroke=2 ;; 24) stroke=2.6 ;; 32) stroke=3.4 ;; 48) stroke=5 ;; 256) stroke=24 ;;
  esac
  # A coordinate of the 256-pixel design at this size.
  at() { awk -v v="$1" -v n="$size" 'BEGIN { printf "%.2f", v * n / 256 }'; }
  lo=$(at 6); hi=$(at 250); radius=$(at 52)
  convert -size "${size}x${size}" xc:none \
    -fill "$ACCENT" -draw "roundrectangle $lo,$lo $hi,$hi $radius,$radius" \
    -fill none -stroke "$INK" -strokewidth "$stroke" \
    -draw "stroke-linecap round stroke-linejoin round polyline $(at 62),$(at 78) $(at 122),$(at 128) $(at 62),$(at 178)" \
    -draw "stroke-linecap round line $(at 138),$(at 180) $(at 196),$(at 180)" \
    "PNG32:$work/$size.png"
done
convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/256.png" "$out"
