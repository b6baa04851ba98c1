#!/usr/bin/env bash
# The Windows program's icon, made from the show's own picture: the close-up's first second at
# 1920x1080 (seed 7), cut to the square around the house in front with its two lit windows (its
# roof, gable and windows still read at 16 pixels), at 256, 48, 32 and 16 pixels.
# Run as: windows/icon.sh <snapshot tool built for this machine> <icon file to write>.
set -euo pipefail
snapshot="$1" icon="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$snapshot" --size 1920x1080 --seed 7 --step 16 --at 1000 --out "$work/frame" > /dev/null
sizes=()
for size in 256 48 32 16; do
  convert "$work/frame-1000.png" -crop 420x420+1150+510 +repage -filter Lanczos \
          -resize "${size}x$size" -strip "$work/icon-$size.png"
  sizes+=("$work/icon-$size.png")
done
# No time stamps in the images: the same frame gives the same bytes.
convert "${sizes[@]}" -define png:exclude-chunks=date,time "$icon"
