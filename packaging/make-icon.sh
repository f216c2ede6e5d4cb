#!/usr/bin/env bash
# Makes the application icon from the instrument's own picture: the round plate of its window,
# painted by veldrin-snapshot with a chord sounding, cut out in a circle on a transparent ground.
#   make-icon.sh <veldrin-snapshot> <output folder>
# Writes <output>/hicolor/<N>x<N>/apps/oa-veldrin.png at the usual sizes, <output>/oa-veldrin.png
# (256 px) and <output>/oa-veldrin.ico (16 to 256 px, for Windows).
set -euo pipefail
snapshot="$1"
out="$2"
convert=/usr/bin/convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$snapshot" "$work" --scale 2 chord >/dev/null
picture="$work/veldrin-chord.png"
[ -s "$picture" ] || { echo "make-icon: veldrin-snapshot drew no picture" >&2; exit 1; }

# The plate and its rim sit in a square of 430 px around (380, 243) of the 760 x 520 window
# (drawn at twice that size).
"$convert" "$picture" -crop 860x860+330+56 +repage \
    \( -size 860x860 xc:none -fill white -draw "circle 430,430 430,2" \) \
    -alpha set -compose DstIn -composite "$work/plate.png"

mkdir -p "$out"
for size in 16 22 24 32 48 64 128 256 512; do
    mkdir -p "$out/hicolor/${size}x${size}/apps"
    # Small sizes average the grains to grey: more contrast keeps the plate's pattern legible.
    contrast=()
    [ "$size" -le 64 ] && contrast=(-sigmoidal-contrast 5,25%)
    "$convert" "$work/plate.png" -filter Lanczos -resize "${size}x${size}" "${contrast[@]}" -strip \
        "PNG32:$out/hicolor/${size}x${size}/apps/oa-veldrin.png"
done
cp "$out/hicolor/256x256/apps/oa-veldrin.png" "$out/oa-veldrin.png"
"$convert" "$out"/hicolor/{16x16,24x24,32x32,48x48,64x64,256x256}/apps/oa-veldrin.png "$out/oa-veldrin.ico"
