#!/usr/bin/env bash
# Measures the live show as a viewer gets it: how far the picture is from the
# sound, and how often the sound drops out.
#
# Everything runs in a private Xvfb display and a private PulseAudio server
# with a null sink. One ffmpeg process grabs the middle of the window at 240
# frames per second and records the sink, both stamped on the same clock. The
# same stretch is rendered by the deterministic capture as the reference. The
# live sound's loudness is matched against it in 2 s windows, which gives the
# sound's delay behind the show's own time. The picture is timed at its cuts:
# frames of the reference that change far more than the frames around them
# (a caption appearing, a flash, a new scene), each found in the live grab as
# the frame changing most near where the sound puts it; its time less the time
# that moment is heard is the sync error (positive: the picture is late). The
# older estimate, brightness matched in 2 s windows, is printed too; it often
# fails where the picture is busy. Silent gaps in the recording that the
# reference does not have are dropouts. VERBOSE=1 lists each cut and gap.
#
#   bench/live/avsync.sh [--scale N] [--start ORDER] [--end ORDER:ROW] [--runs N]
#                        [--load N] [--control] [-- more rain flags]
#
# --scale 0 (the default) leaves the window size to the program; --load N runs
# N busy loops alongside; --control measures, instead of rain, ffplay playing
# the reference capture as a video, which checks the method itself. REF=DIR
# keeps the reference in DIR and reuses it on the next call with the same
# stretch (it takes a while to render at 240 frames per second).
# Needs: Xvfb, xdotool, pulseaudio, ffmpeg (ffplay for --control), python3.
set -euo pipefail
cd "$(dirname "$0")/../.."
rain=${RAIN:-build/rain}
scale=0 start=16 end=20:00 runs=1 load=0 control=0
extra=()
while [ $# -gt 0 ]; do
    case $1 in
    --scale) scale=$2; shift 2 ;;
    --start) start=$2; shift 2 ;;
    --end) end=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --control) control=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -x "$rain" ] || { echo "build rain first ($rain)" >&2; exit 1; }

work=$(mktemp -d /tmp/avsync.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${KEEP:-}" ] && echo "files kept in $work" || rm -rf "$work"
}
trap cleanup EXIT

# A private sound server: its own runtime folder, a null sink as the default.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse-native
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$work/pulse.log" \
    -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse-native auth-anonymous=1" \
    -L "module-null-sink sink_name=out" -L "module-always-sink" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink out

# A private display.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")

for _ in $(seq "$load"); do (while :; do :; done) & pids+=($!); done

# The reference: the same stretch from the deterministic capture at 240/s.
ref=${REF:-$work/reference}
if [ "$(cat "$ref/stretch" 2>/dev/null)" != "$start $end" ]; then
    rm -rf "$ref"
    mkdir -p "$ref"
    "$rain" --capture "$ref/frames" --fps 240 --start "$start" --end "$end" --port 2 >/dev/null
    ffmpeg -hide_banner -loglevel error -i "$ref/frames/sound.wav" \
        -af "asetnsamples=n=48:p=0,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=$ref/ref_a.txt" -f null -
    echo "$start $end" >"$ref/stretch"
fi
# Per frame the mean brightness (YAVG) and the mean change from the frame
# before (YDIF, whose spikes are the picture's cuts).
if ! grep -q YDIF "$ref/ref_v.txt" 2>/dev/null; then
    ffmpeg -hide_banner -loglevel error -framerate 240 -i "$ref/frames/frame%06d.png" \
        -vf "crop=80:50:120:75,signalstats,metadata=print:file=$ref/ref_v.txt" -f null -
fi
if [ "$control" = 1 ] && [ ! -s "$ref/ref.mkv" ]; then
    ffmpeg -hide_banner -loglevel error -framerate 240 -i "$ref/frames/frame%06d.png" -i "$ref/frames/sound.wav" \
        -vf "scale=640:480:flags=neighbor" -c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le "$ref/ref.mkv"
fi

# The sound is recorded in 5 ms fragments: ffmpeg stamps each fragment as it
# arrives, so with the server's default (50 ms here) the sound came out some
# 30 ms late against the picture. FRAGMENT=BYTES sets another size.
# The window's place is known in advance (this display has no window
# manager: the window opens centred at 320 x 240 times the scale, 4 by default
# on this screen), so the grab starts before the show and sees it begin.
s=$scale; [ "$s" = 0 ] && s=4
WIDTH=$((320 * s)) HEIGHT=$((240 * s))
X=$(((1920 - WIDTH) / 2)) Y=$(((1080 - HEIGHT) / 2))
# The middle quarter of the 4:3 picture (the reference's middle 80 x 50).
gw=$((WIDTH / 4 / 2 * 2)) gh=$((HEIGHT / 4 / 2 * 2))
gx=$((X + (WIDTH - gw) / 2)) gy=$((Y + (HEIGHT - gh) / 2))

for run in $(seq "$runs"); do
    rm -f "$work/live_v.txt" "$work/live_a.txt"
    ffmpeg -hide_banner -loglevel fatal -y -thread_queue_size 4096 -f x11grab -draw_mouse 0 -framerate 240 \
        -video_size "${gw}x${gh}" -i "$DISPLAY+$gx,$gy" -thread_queue_size 4096 -f pulse -fragment_size ${FRAGMENT:-960} -i out.monitor -copyts \
        -filter_complex "[0:v]signalstats,metadata=print:file=$work/live_v.txt[v];[1:a]asetnsamples=n=48:p=0,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=$work/live_a.txt[a]" \
        -map "[v]" -map "[a]" -f null - </dev/null &
    grab=$!
    sleep 1
    if [ "$control" = 1 ]; then
        ffplay -hide_banner -loglevel error -autoexit -noborder -x "$WIDTH" -y "$HEIGHT" -left "$X" -top "$Y" \
            -window_title rain "$ref/ref.mkv" &
    else
        scaleflag=()
        [ "$scale" != 0 ] && scaleflag=(--scale "$scale")
        RAIN_LIVE_STATS=1 "$rain" --port 2 --start "$start" --end "$end" "${scaleflag[@]}" "${extra[@]}" \
            >"$work/rain.log" 2>&1 &
    fi
    app=$!
    # The sink's own latency, sampled while the show plays: the null sink
    # renders that far ahead of its clock and hands each block to its
    # monitor as it renders it, so the recording hears the sound that much
    # before the sink plays it.
    (while kill -0 "$app" 2>/dev/null; do
        pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -1
        sleep 0.25
    done >"$work/sink_latency.txt") &
    w=$(timeout 20 xdotool search --sync --name '^rain$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/GOT_/')"
    [ "$GOT_WIDTH" = "$WIDTH" ] && [ "$GOT_X" = "$X" ] || echo "window at ${GOT_WIDTH}x${GOT_HEIGHT}+$GOT_X+$GOT_Y, not where expected" >&2
    wait "$app" || true
    sleep 0.3
    kill -INT "$grab" 2>/dev/null || true
    wait "$grab" || true
    echo "run $run: window ${WIDTH}x${HEIGHT}, grabbed ${gw}x${gh}, load $(cut -d' ' -f1 /proc/loadavg)"
    grep -a '^rain: ' "$work/rain.log" | sed 's/^/  /' || true
    python3 -c 'import sys,statistics as s; v=[int(x)/1000 for x in open(sys.argv[1]).read().split()]; print(f"  sink latency: median {s.median(v):.1f} ms, range {min(v):.1f}..{max(v):.1f} ms ({len(v)} samples)" if v else "  sink latency: not read")' "$work/sink_latency.txt"
    python3 bench/live/avsync.py "$ref/ref_v.txt" "$ref/ref_a.txt" "$work/live_v.txt" "$work/live_a.txt" \
        ${VERBOSE:+-v}
done
