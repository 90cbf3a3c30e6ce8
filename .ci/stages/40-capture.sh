# The capture path under ThreadSanitizer (clang): a short video capture with a
# stand-in encoder that stalls and then dies, one with a slow stand-in that
# must get every frame, and one with the real ffmpeg.
$SUDO apt-get install -y -qq --no-install-recommends clang >/dev/null
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
    -DRAIN_BUILD_TESTS=OFF -DRAIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --target rain

export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stall" "$work/slow"
printf '#!/bin/sh\nhead -c 300000 <&3 >/dev/null; sleep 3; exit 1\n' >"$work/stall/ffmpeg"
printf '#!/bin/sh\nsleep 2; wc -c <&3 >"%s/video" & wc -c <&4 >"%s/sound" & wait\n' "$work" "$work" >"$work/slow/ffmpeg"
chmod +x "$work/stall/ffmpeg" "$work/slow/ffmpeg"
capture() { timeout 300 build-tsan/rain --capture "$@" --start 16 --end 17:00; }

# Stalls, then dies: a clear failure (status 1), no hang, no race.
set +e
PATH="$work/stall:$PATH" capture "$work/a.mp4" 2>"$work/log"
status=$?
set -e
cat "$work/log"
[ "$status" = 1 ] && grep -q "video encoder stopped" "$work/log"

# Slow: waits for it, loses nothing (64000 bytes a frame, 800 stereo 16-bit samples at 60 fps).
PATH="$work/slow:$PATH" capture "$work/b.mp4" >"$work/out"
frames=$(sed -n 's/.* of show (\([0-9]*\) frames).*/\1/p' "$work/out")
[ "$(cat "$work/video")" = $((frames * 64000)) ] && [ "$(cat "$work/sound")" = $((frames * 3200)) ]

# The real encoder.
capture "$work/c.mp4"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/c.mp4" | tr '\n' ' ' | grep -q "h264 aac"
echo "capture under ThreadSanitizer: stall, slow and real encoder passed ($frames frames)"
