#!/bin/sh
# Makes the README's pictures with the headless capture: raw 320x200 frames
# at chosen song positions, enlarged to 4:3 (each pixel 2 wide and 2.4 high).
set -e
rain=${1:-build/rain}
out=$(dirname "$0")
tmp=$(mktemp -d)
"$rain" --capture null --nosound \
    --shot 1:40="$tmp/landscape.png" --shot 7:10="$tmp/names.png" --shot 10:20="$tmp/caption.png" \
    --shot 16:12="$tmp/face.png" --shot 20:40="$tmp/spin.png" --shot 33:40="$tmp/lens.png" \
    --shot 40:24="$tmp/namepage.png" --shot 50:24="$tmp/closing.png" >/dev/null
for f in "$tmp"/*.png; do
    convert "$f" -strip -filter point -resize 640x400! -filter triangle -resize 640x480! "$out/$(basename "$f")"
done
rm -rf "$tmp"
