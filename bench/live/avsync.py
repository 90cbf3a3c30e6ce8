#!/usr/bin/env python3
"""Matches a live recording against the deterministic reference.

Inputs are ffmpeg metadata prints: per video frame its time and mean
brightness (YAVG), per 1 ms of sound its time and RMS level in dB. The
reference runs on the show's own time from 0; the live recording on the
wall clock. For each window of show time, the lag that best matches live to
reference is found for the sound (and, less reliably, for the brightness).
The picture is timed at its cuts (YDIF spikes): each reference cut is looked
for in the live frames near where the sound's lag puts it, and the live
frame's time less that is the picture's delay behind the sound. Standard
library only.
"""
import math
import statistics
import sys


def read(path, key, timebase):
    times, values = [], []
    t = None
    with open(path) as f:
        for line in f:
            if line.startswith('frame:'):
                t = int(line.split('pts:')[1].split()[0]) * timebase
            elif line.startswith(key) and t is not None:
                v = line.split('=', 1)[1].strip()
                times.append(t)
                values.append(float('-inf') if v in ('-inf', 'inf') else float(v))
    return times, values


def grid(times, values, start, ms, fill):
    """Sample-and-hold onto a 1 ms grid of `ms` points from `start` (seconds)."""
    out, j = [], 0
    last = fill
    for i in range(ms):
        t = start + i / 1000.0
        while j < len(times) and times[j] <= t:
            last = values[j]
            j += 1
        out.append(last)
    return out


def corr(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    sab = saa = sbb = 0.0
    for x, y in zip(a, b):
        dx, dy = x - ma, y - mb
        sab += dx * dy
        saa += dx * dx
        sbb += dy * dy
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else -2.0


def best_lag(live, ref, at, width, lags):
    """The lag (ms) in `lags` at which live[at+lag : +width] best matches ref[at : +width]."""
    r = ref[at:at + width]
    best, where = -3.0, None
    for lag in lags:
        if at + lag < 0 or at + lag + width > len(live):
            continue
        c = corr(live[at + lag:at + lag + width], r)
        if c > best:
            best, where = c, lag
    return where, best


def read_diffs(path, timebase):
    """Per video frame its time and YDIF (mean change from the frame before)."""
    return read(path, 'lavfi.signalstats.YDIF', timebase)


def events(times, diffs, floor, alone):
    """Picture cuts: frames that change far more than the frames around them
    (a script cut, a caption appearing, a flash), at least `alone` seconds from
    the next such frame so that each can be told apart."""
    out = []
    for i, d in enumerate(diffs):
        if d < floor:
            continue
        near = [diffs[j] for j in range(max(0, i - 48), min(len(diffs), i + 49)) if j != i]
        if near and d < 4 * statistics.median(near):
            continue
        out.append((times[i], d))
    return [e for k, e in enumerate(out)
            if all(abs(e[0] - o[0]) >= alone for m, o in enumerate(out) if m != k)]


def edge_deltas(ref_events, live_t, live_d, sound_lag, verbose):
    """For each cut of the reference, the live frame within reach that changes
    most; its time less where the sound puts that moment."""
    out = []
    for t, d in ref_events:
        lag = sound_lag(t)
        if lag is None:
            continue
        want = t + lag / 1000
        best = None
        for lt, ld in zip(live_t, live_d):
            if lt < want - 0.1:
                continue
            if lt > want + 0.15:
                break
            if ld >= d / 3 and (best is None or ld > best[1]):
                best = (lt, ld)
        best = best[0] if best else None
        if verbose:
            print(f'  cut at {t:.3f} s (change {d:.0f}): ' +
                  (f'{(best - want) * 1000:+.1f} ms' if best is not None else 'not found'))
        if best is not None:
            out.append((best - want) * 1000)
    return out


def amplitude(db):
    return 0.0 if db == float('-inf') else 10 ** (db / 20)


def main():
    verbose = '-v' in sys.argv
    if verbose:
        sys.argv.remove('-v')
    rv_t, rv = read(sys.argv[1], 'lavfi.signalstats.YAVG', 1 / 240)
    ra_t, ra = read(sys.argv[2], 'lavfi.astats.Overall.RMS_level', 1 / 48000)
    lv_t, lv = read(sys.argv[3], 'lavfi.signalstats.YAVG', 1e-6)
    rd_t, rd = read_diffs(sys.argv[1], 1 / 240)
    ld_t, ld = read_diffs(sys.argv[3], 1e-6)
    la_t, la = read(sys.argv[4], 'lavfi.astats.Overall.RMS_level', 1 / 48000)
    if not lv_t or not la_t:
        print('  nothing recorded')
        return
    # The sound server stamps each packet with the clock less its latency, with
    # some jitter; the sink's samples themselves are evenly spaced on the same
    # clock. So place the 1 ms chunks evenly, at the median of their stamps.
    base = statistics.median(t - i / 1000 for i, t in enumerate(la_t))
    la_t = [base + i / 1000 for i in range(len(la_t))]
    ref_ms = int(min(rv_t[-1], ra_t[-1]) * 1000)
    t0 = min(lv_t[0], la_t[0])
    live_ms = int((max(lv_t[-1], la_t[-1]) - t0) * 1000)
    ref_a = [amplitude(x) for x in grid(ra_t, ra, 0.0, ref_ms, float('-inf'))]
    ref_v = grid(rv_t, rv, 0.0, ref_ms, rv[0])
    live_a_db = grid([t - t0 for t in la_t], la, 0.0, live_ms, float('-inf'))
    live_a = [amplitude(x) for x in live_a_db]
    live_v = grid([t - t0 for t in lv_t], lv, 0.0, live_ms, lv[0])

    # Coarse: the start of the reference against the first seconds of the
    # recording (which begins before the show) at 10 ms steps.
    step = 10
    ra10 = ref_a[::step]
    la10 = live_a[::step]
    span = min(len(ra10), 400)
    best, offset = -3.0, 0
    for lag in range(0, min(len(la10) - span, 400)):
        c = corr(la10[lag:lag + span], ra10[:span])
        if c > best:
            best, offset = c, lag * step

    # Fine, window by window: sound within +-30 ms of the coarse offset,
    # picture within +-150 ms.
    width, hop = 2000, 500
    deltas, sound_lags = [], []
    for at in range(0, ref_ms - width, hop):
        a, ca = best_lag(live_a, ref_a, at, width, range(offset - 30, offset + 31))
        v, cv = best_lag(live_v, ref_v, at, width, range(offset - 150, offset + 151))
        if verbose:
            print(f"  window {at} ms: sound {a} ({ca:.2f}), picture {v} ({cv:.2f})")
        # A match at the edge of the search, or a weak one, is no measurement.
        if a is None or v is None or ca < 0.5 or cv < 0.4 or abs(v - offset) >= 150 or abs(a - offset) >= 30:
            continue
        deltas.append(v - a)
    # The sound's lag behind the show, window by window, kept apart from the
    # picture's (brightness alone matches badly where the picture is busy).
    sound_at = []
    for at in range(0, ref_ms - width, hop):
        a, ca = best_lag(live_a, ref_a, at, width, range(offset - 30, offset + 31))
        if a is not None and ca >= 0.5 and abs(a - offset) < 30:
            sound_at.append((at + width / 2, a))
            sound_lags.append(a)

    def sound_lag(t):
        if not sound_at:
            return None
        return min(sound_at, key=lambda w: abs(w[0] - t * 1000))[1] + t0 * 1000

    def heard_lag(t):
        return sound_lag(t - t0 - offset / 1000)

    cuts = events(rd_t, rd, 8, 0.25)
    edges = edge_deltas(cuts, ld_t, ld, sound_lag, verbose) if rd and ld else []

    # Dropouts: runs of exact silence in the recording where the reference
    # sounds. The first second is left out: the null sink wakes up when the
    # show starts, and its monitor records gaps there whatever plays (ffplay
    # playing the reference shows the same ones).
    gaps, gap_ms, run = 0, 0, 0
    for i in range(offset + 1000, min(len(live_a_db), offset + ref_ms)):
        silent = live_a_db[i] == float('-inf') and ref_a[i - offset] > 0
        if silent:
            run += 1
        elif run:
            if verbose:
                print(f'  gap of {run} ms at {(i - offset - run) / 1000:.3f} s')
            gaps += 1
            gap_ms += run
            run = 0
    frames = sum(1 for i in range(1, len(lv)) if lv[i] != lv[i - 1])
    seconds = ref_ms / 1000
    print(f'  cuts {len(edges)} of {len(cuts)}; picture - sound: ', end='')
    if edges:
        q = statistics.quantiles(edges, n=4) if len(edges) > 1 else [edges[0]] * 3
        mags = [abs(e) for e in edges]
        print(f'median {statistics.median(edges):+.1f} ms, median |.| {statistics.median(mags):.1f} ms, '
              f'IQR {q[2] - q[0]:.1f} ms, range {min(edges):+.0f}..{max(edges):+.0f} ms')
    else:
        print('no cut matched')
    print(f'  brightness windows {len(deltas)}; picture - sound: ', end='')
    if deltas:
        q = statistics.quantiles(deltas, n=4) if len(deltas) > 1 else [deltas[0]] * 3
        print(f'median {statistics.median(deltas):+.1f} ms, IQR {q[2] - q[0]:.1f} ms, '
              f'range {min(deltas):+d}..{max(deltas):+d} ms')
    else:
        print('no window matched')
    print(f'  sound drift over the stretch {max(sound_lags) - min(sound_lags) if sound_lags else 0} ms; '
          f'dropouts {gaps} ({gap_ms} ms) in {seconds - 1:.1f} s = {gaps * 60 / (seconds - 1):.1f}/min; '
          f'picture changes {frames / max(live_ms / 1000, 1e-3):.0f}/s')


main()
