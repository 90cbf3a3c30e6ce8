#!/bin/bash
# The page's render time per frame against the native program's, on the
# stretches that tests/web/run.sh compares:
#
#   bench/web/speed.sh [--runs N] [--warm] [build/rain] [build-web/rain.html]
#
# Each stretch is rendered N times (default 5) by the native capture to a
# hashes file (one thread; its own speed line gives the time) and N times by
# the page's deterministic run in headless Chromium (window.rainResult.ms), a
# new browser each time: the page as a visitor opens it, its WebAssembly
# compiled afresh, not yet optimised where the browser optimises only code
# that has run a while. The fastest run of each counts: on a shared machine
# the others mostly measure the neighbours. With --warm the page's runs are
# N + 1 loads in one browser, the first left out: the code as the browser has
# optimised it by then (in one browser, a page's WebAssembly compiled once
# serves the next load of the same page). Prints ms per frame for
# both, their ratio, and the page's size (bytes, and gzip -9).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=5 warm=0
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --warm) warm=1; shift ;;
        *) break ;;
    esac
done
rain=$(realpath "${1:-build/rain}")
page=$(realpath "${2:-build-web/rain.html}")
drive="$here/../../tests/web/drive.mjs"

# start end native-options page-query-extra fps
stretches=(
    "1 1:40 --fps=60"
    "8 8:32 --fps=60"
    "10 10:24 --fps=60"
    "16 16:16 --fps=60"
    "20 20:16 --fps=50"
    "40 40:28 --nosound"
)
printf '%-12s %7s %12s %12s %7s\n' stretch frames "native ms" "page ms" ratio
for s in "${stretches[@]}"; do
    read -r start end extra <<<"$s"
    native=(--start "$start" --end "$end")
    query="capture&start=$start&end=$end"
    fps=60
    case $extra in
        --fps=*) fps=${extra#--fps=}; native+=(--fps "$fps"); query+="&fps=$fps" ;;
        --nosound) native+=(--nosound); query+="&nosound" ;;
    esac
    tmp=$(mktemp)
    best_native=""
    for ((i = 0; i < runs; i++)); do
        # "... (N frames) in M:SS (S.SSx real time)": a frame takes
        # 1 / (fps * S) seconds.
        line=$("$rain" --capture "$tmp.hashes" "${native[@]}" </dev/null)
        speed=$(sed -n 's/.*(\([0-9.]*\)x real time).*/\1/p' <<<"$line")
        ms=$(awk -v s="$speed" -v f="$fps" 'BEGIN { printf "%.4f", 1000 / (f * s) }')
        best_native=$(awk -v a="$ms" -v b="$best_native" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    rm -f "$tmp" "$tmp.hashes"
    read -r frames best_page < <(if [ $warm = 1 ]; then
            node --experimental-websocket "$drive" speed "$page" "$query" $((runs + 1)) 2>/dev/null | tail -n +2
        else
            for ((i = 0; i < runs; i++)); do
                node --experimental-websocket "$drive" speed "$page" "$query" 1 2>/dev/null
            done
        fi | awk '{ ms = $2 / $1; if (best == "" || ms < best) { best = ms; n = $1 } } END { printf "%d %.4f\n", n, best }')
    printf '%-12s %7d %12.3f %12.3f %7.2f\n' "$start..$end" "$frames" "$best_native" "$best_page" \
        "$(awk -v a="$best_page" -v b="$best_native" 'BEGIN { print a / b }')"
done
printf 'page: %d bytes, %d gzipped\n' "$(stat -c %s "$page")" "$(gzip -9c "$page" | wc -c)"
