# rain64, the packed live-only show: at most 65,536 bytes, unpacking on its
# own. Stage 10 has built it (the build fails above the limit) and run its
# tests under a virtual display; here the size breakdown is printed and the
# limit checked on the file itself.
cmake -S . -B build -G Ninja >/dev/null
rm -f build/tiny/payload.bin   # repack, so that the breakdown is printed
cmake --build build --target rain64
size=$(stat -c %s build/rain64)
if [ "$size" -gt 65536 ]; then
  echo "rain64 is $size bytes, over 65,536" >&2
  exit 1
fi
# No outside program is needed to unpack it: an empty environment and PATH.
out=$(mktemp -d)
env -i PATH=/nonexistent RAIN64_DUMP="$out" build/rain64
for f in "$out"/*; do cmp "$f" "data/$(basename "$f")"; done
rm -rf "$out"
echo "rain64: $size bytes, unpacks by itself, the data it makes equals data/"
