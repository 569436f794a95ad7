#!/usr/bin/env bash
# Draws Tarnwick Notepad's icon (a page with lines) with ImageMagick and joins the sizes with
# icotool into notepad.ico beside this script; the result is committed, so the build needs
# neither. 16, 32 and 48 pixels as bitmaps (what windows and task bars draw), 256 as a PNG.
set -euo pipefail
cd "$(dirname "$0")"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
for s in 16 32 48 256; do
  m=$((s / 8)) w=$((s - s / 8 - 1)) h=$((s - 1))
  draw=(-fill '#ffffff' -stroke '#1d4475' -strokewidth $((s / 32 + 1)) -draw "rectangle $m,0 $w,$h" -stroke '#2b63ad')
  for y in $(seq $((s / 4)) $((s / 6 + 1)) $((s - s / 6))); do draw+=(-draw "line $((m + s / 8)),$y $((w - s / 8)),$y"); done
  convert -size ${s}x${s} xc:none "${draw[@]}" -strip "PNG32:$T/$s.png"
done
icotool -c -o notepad.ico "$T/16.png" "$T/32.png" "$T/48.png" -r "$T/256.png"
