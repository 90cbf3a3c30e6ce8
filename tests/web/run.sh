#!/bin/bash
# The page against the native program, in headless Chromium:
#   tests/web/run.sh [build/rain] [build-web/rain.html]
# 1. Deterministic runs of several stretches of the show (ray-cast scenes,
#    polygon fly-through, spinning object, pictures and text) must give the
#    same hash of every frame and of the sound in the page as in the native
#    capture.
# 2. A live run with sound: the prompt, a digit, frames drawn, the audio
#    clock advancing in real time, Esc ending the show with the end message.
# 3. No Web Audio, an audio output that never runs, no WebAssembly, no
#    WebAssembly SIMD, no DecompressionStream: a clear message on the page,
#    and the silent show where there can be one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rain=$(realpath "${1:-build/rain}")
page=$(realpath "${2:-build-web/rain.html}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
drive() { node --experimental-websocket "$here/drive.mjs" "$@"; }

status=0
# start end extra-native-options page-query-extra
stretches=(
    "1 1:40 --fps=60"          # the ray-cast landscape and the logo
    "8 8:32 --fps=60"          # the first fly-through: camera splines, depth buffer, drift blur
    "10 10:24 --fps=60"        # the fly-through under a caption
    "16 16:16 --fps=60"        # the tunnel, a face and a picture
    "20 20:16 --fps=50"        # the spinning object, at another frame rate
    "40 40:28 --nosound"       # a name page, without sound
)
for s in "${stretches[@]}"; do
    read -r start end extra <<<"$s"
    native=(--start "$start" --end "$end")
    query="capture&start=$start&end=$end"
    case $extra in
        --fps=*) native+=(--fps "${extra#--fps=}"); query+="&fps=${extra#--fps=}" ;;
        --nosound) native+=(--nosound); query+="&nosound" ;;
    esac
    name="$start-${end/:/.}"
    "$rain" --capture "$tmp/$name.native.hashes" "${native[@]}" </dev/null >/dev/null
    drive hashes "$page" "$query" "$tmp/$name.page.hashes"
    if diff -q "$tmp/$name.native.hashes" "$tmp/$name.page.hashes" >/dev/null; then
        echo "same frames and sound: $start..$end $extra ($(($(wc -l <"$tmp/$name.page.hashes") - 2)) frames)"
    else
        echo "DIFFERENT: $start..$end $extra"
        diff "$tmp/$name.native.hashes" "$tmp/$name.page.hashes" | head -5
        status=1
    fi
done

drive live "$page" || status=1
for m in fallback noaudio suspended nowasm nosimd noinflate; do
    drive $m "$page" || status=1
done
exit $status
