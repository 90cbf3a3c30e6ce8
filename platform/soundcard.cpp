// The software wavetable card: voices, card memory and the mixer.
//
// Each voice keeps its position as a 32.32 fixed-point sample index and steps
// it once per output sample by F / 1024 card steps, scaled from the card's
// mixing rate 617400 / N to the 48000 Hz output. Samples are read with linear
// interpolation from float copies of card memory (one read as signed 8-bit
// data, one as signed 16-bit data addressed in 16-bit values), so the inner
// loop does no conversions. The inner loop runs only over stretches where the
// next sample is the plain next byte; the one sample step at a loop's end,
// where the next value is the loop's start (or, in a back-and-forth loop, the
// mirror of the value before the end), goes through a slow path, so nothing
// past a loop's end is ever read.
//
// What is heard follows the registers through ramps that run in rendered
// time: every change of a voice's left and right gains glides linearly over
// SmoothSamples, or FadeSamples for fades and for volume jumps of 0x1000 or
// more. A stopped voice keeps sounding the value at its position (as the card
// does), which is why the driver fades every stopped voice to silence. A start
// on a voice that is still sounding moves that sound into the voice's fading
// slot, which ramps it out, and the new sample waits until the fade is over.
#include "platform/soundcard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/platform.h"

namespace {
constexpr int PositionShift = 32;
constexpr int64_t PositionOne = int64_t(1) << PositionShift;
// The fraction of a position is used as a 24-bit integer; slopes are stored
// per 1/2^24 of a sample, so interpolation is one multiply and one add.
constexpr int FractionShift = 8;
constexpr float SlopeScale = 1.0f / 16777216.0f;
// The bottom of the card's ramps: a volume at or below it is silence.
constexpr uint16_t FadeFloor = 0x0400;
constexpr uint32_t Address8Mask = CardMemoryBytes - 1;
constexpr uint32_t Address16Mask = CardMemoryBytes / 2 - 1;

// Constant-power pan law over the 16 positions: left = cos(p * pi / 30),
// right = sin(p * pi / 30); the centre positions 7 and 8 give about -3 dB.
constexpr float PanLeft[16] = {1.000000000e+00f, 9.945218954e-01f, 9.781476007e-01f, 9.510565163e-01f,
                               9.135454576e-01f, 8.660254038e-01f, 8.090169944e-01f, 7.431448255e-01f,
                               6.691306064e-01f, 5.877852523e-01f, 5.000000000e-01f, 4.067366431e-01f,
                               3.090169944e-01f, 2.079116908e-01f, 1.045284633e-01f, 0.0f};
constexpr float PanRight[16] = {0.0f,             1.045284633e-01f, 2.079116908e-01f, 3.090169944e-01f,
                                4.067366431e-01f, 5.000000000e-01f, 5.877852523e-01f, 6.691306064e-01f,
                                7.431448255e-01f, 8.090169944e-01f, 8.660254038e-01f, 9.135454576e-01f,
                                9.510565163e-01f, 9.781476007e-01f, 9.945218954e-01f, 1.000000000e+00f};

struct Voice {
    // Playing state.
    int64_t position = 0;     // 32.32 sample index
    int64_t step = 0;         // per output sample
    double inverseStep = 0;   // 1 / step
    uint32_t loopStart = 0;   // as written (20-bit)
    uint32_t end = 0;
    uint32_t first = 0;       // loop start and end clamped to the voice's data, first <= last
    uint32_t last = 0;
    uint8_t mode = 0;
    bool stopped = true;
    bool backwards = false;
    float hold = 0;           // the value a stopped voice keeps sounding
    uint32_t delay = 0;       // output samples before a start takes effect
    // Registers.
    uint16_t frequency = 0;
    uint16_t volume = 0;
    uint8_t panning = 0;
    // Audible gains and their ramp.
    float gainLeft = 0, gainRight = 0;
    float stepLeft = 0, stepRight = 0;
    float targetLeft = 0, targetRight = 0;
    uint32_t rampLeft = 0;
};

// A sample value and the step to the next one (per 1/2^24 of a sample).
struct SamplePoint {
    float value;
    float slope;
};

struct Card {
    uint8_t memory[CardMemoryBytes];
    SamplePoint data8[CardMemoryBytes];       // memory read as signed 8-bit values
    SamplePoint data16[CardMemoryBytes / 2];  // memory read as signed 16-bit values
    Voice voices[CardVoices];
    Voice fading[CardVoices];   // a sound ramping out while its voice waits to start anew
    uint32_t activeVoices;
    uint64_t uploaded;
    uint32_t highWater;   // card memory written up to here
};
Card card;

const SamplePoint* dataOf(const Voice& v) { return (v.mode & Voice16Bit) ? card.data16 : card.data8; }

float fractionOf(int64_t position) { return float(int32_t(uint32_t(position) >> FractionShift)); }

float audibleGain(uint16_t volume) { return volume <= FadeFloor ? 0.0f : float(soundcardGain(volume)); }

void rampTo(Voice& v, float left, float right, uint32_t samples)
{
    if (left == v.targetLeft && right == v.targetRight && (v.rampLeft || (left == v.gainLeft && right == v.gainRight)))
        return;
    v.targetLeft = left;
    v.targetRight = right;
    v.rampLeft = std::max(samples, v.rampLeft);
    v.stepLeft = (left - v.gainLeft) / float(v.rampLeft);
    v.stepRight = (right - v.gainRight) / float(v.rampLeft);
}

void retarget(Voice& v, uint32_t samples)
{
    float g = audibleGain(v.volume);
    rampTo(v, g * PanLeft[v.panning], g * PanRight[v.panning], samples);
}

bool silent(const Voice& v)
{
    return v.rampLeft == 0 && v.gainLeft == 0 && v.gainRight == 0;
}

// Loop points clamped to the voice's data, so that no read leaves card memory.
void prepare(Voice& v)
{
    uint32_t mask = (v.mode & Voice16Bit) ? Address16Mask : Address8Mask;
    v.last = v.end & mask;
    v.first = std::min(v.loopStart & mask, v.last);
    if (!(v.mode & VoiceBidirectional) || v.first == v.last)
        v.backwards = false;
}

// The value after the last sample of the loop (or of the sample).
float nextAtEnd(const Voice& v, const SamplePoint* d)
{
    if (!(v.mode & VoiceLooped))
        return d[v.last].value;
    if (v.mode & VoiceBidirectional)
        return v.first < v.last ? d[v.last - 1].value : d[v.last].value;
    return d[v.first].value;
}

float valueAt(const Voice& v)
{
    const SamplePoint* d = dataOf(v);
    // A voice started at an address its mode cannot reach (a 16-bit voice
    // above half of card memory) wraps like the card's address counter
    // instead of reading past the data; in-range positions are unchanged.
    uint32_t mask = (v.mode & Voice16Bit) ? Address16Mask : Address8Mask;
    uint32_t index = uint32_t(v.position >> PositionShift) & mask;
    float a = d[index].value;
    float slope = index < v.last ? d[index].slope : (nextAtEnd(v, d) - a) * SlopeScale;
    return a + slope * fractionOf(v.position);
}

// Brings a position that has run past a loop boundary back into the loop, or
// stops a one-shot voice after its end byte.
void wrap(Voice& v)
{
    int64_t firstFix = int64_t(v.first) << PositionShift;
    int64_t lastFix = int64_t(v.last) << PositionShift;
    if (!(v.mode & VoiceLooped)) {
        if (v.position >= lastFix + PositionOne) {
            v.stopped = true;
            v.hold = dataOf(v)[v.last].value;
        }
        return;
    }
    if (!(v.mode & VoiceBidirectional) || v.first == v.last) {
        int64_t length = lastFix + PositionOne - firstFix;
        if (v.position >= lastFix + PositionOne) {
            int64_t over = v.position - lastFix - PositionOne;
            v.position = firstFix + (over < length ? over : over % length);
        }
        return;
    }
    // Back and forth: fold the distance run along the unrolled loop into one period.
    int64_t half = lastFix - firstFix;
    int64_t period = 2 * half;
    int64_t run;
    if (!v.backwards) {
        if (v.position <= lastFix)
            return;
        run = v.position - firstFix;
    } else {
        if (v.position >= firstFix)
            return;
        run = period - (v.position - firstFix);
    }
    if (run >= period)
        run %= period;
    if (run <= half) {
        v.backwards = false;
        v.position = firstFix + run;
    } else {
        v.backwards = true;
        v.position = firstFix + (period - run);
    }
}

void endRamp(Voice& v, float left, float right, uint32_t n)
{
    v.rampLeft -= n;
    if (v.rampLeft == 0) {
        left = v.targetLeft;
        right = v.targetRight;
    }
    v.gainLeft = left;
    v.gainRight = right;
}

// The inner loop: n samples on which index + 1 stays inside the loop.
template <bool Ramp, bool Backwards>
void mixRun(Voice& v, const SamplePoint* d, float* out, uint32_t n)
{
    int64_t position = v.position;
    const int64_t step = Backwards ? -v.step : v.step;
    float left = v.gainLeft, right = v.gainRight;
    const float stepLeft = v.stepLeft, stepRight = v.stepRight;
    for (float* end = out + 2 * size_t(n); out != end; out += 2) {
        const SamplePoint& p = d[position >> PositionShift];
        float s = p.value + p.slope * fractionOf(position);
        out[0] += s * left;
        out[1] += s * right;
        if (Ramp) {
            left += stepLeft;
            right += stepRight;
        }
        position += step;
    }
    v.position = position;
    if (Ramp)
        endRamp(v, left, right, n);
}

template <bool Ramp>
void mixValue(Voice& v, float s, float* out, uint32_t n)
{
    float left = v.gainLeft, right = v.gainRight;
    for (float* end = out + 2 * size_t(n); out != end; out += 2) {
        out[0] += s * left;
        out[1] += s * right;
        if (Ramp) {
            left += v.stepLeft;
            right += v.stepRight;
        }
    }
    if (Ramp)
        endRamp(v, left, right, n);
}

// Number of steps from a position to reach or pass a distance ahead:
// ceil(distance / step), from the voice's reciprocal and then made exact.
uint64_t stepsToCover(const Voice& v, int64_t distance)
{
    if (distance <= 0)
        return 0;
    uint64_t k = uint64_t(double(distance) * v.inverseStep);
    while (int64_t(k) * v.step < distance)
        k++;
    while (k > 0 && int64_t(k - 1) * v.step >= distance)
        k--;
    return k;
}

// Plays up to n samples of a running voice and returns how many it did; it
// stops early at a loop boundary, which it then handles.
uint32_t playSpan(Voice& v, float* out, uint32_t n, bool heard)
{
    const SamplePoint* d = dataOf(v);
    const bool ramp = v.rampLeft != 0;
    int64_t firstFix = int64_t(v.first) << PositionShift;
    int64_t lastFix = int64_t(v.last) << PositionShift;
    uint64_t runs;   // samples before the boundary
    if (!v.step)
        runs = (!v.backwards && v.position >= lastFix) ? 0 : n;
    else if (!v.backwards)
        runs = stepsToCover(v, lastFix - v.position);
    else
        runs = stepsToCover(v, v.position - firstFix + 1);
    if (runs > 0) {
        uint32_t k = uint32_t(std::min<uint64_t>(runs, n));
        if (!heard) {
            v.position += (v.backwards ? -v.step : v.step) * int64_t(k);   // silent: keep time only
        } else if (v.backwards) {
            ramp ? mixRun<true, true>(v, d, out, k) : mixRun<false, true>(v, d, out, k);
        } else {
            ramp ? mixRun<true, false>(v, d, out, k) : mixRun<false, false>(v, d, out, k);
        }
        wrap(v);
        return k;
    }
    // The last step of the loop, interpolated towards the value that follows it.
    float s = valueAt(v);
    uint32_t k = v.step ? 1 : n;   // a voice at rest on its last sample holds it
    ramp ? mixValue<true>(v, s, out, k) : mixValue<false>(v, s, out, k);
    v.position += v.step;
    wrap(v);
    return k;
}

void renderVoice(Voice& v, float* out, uint32_t frames)
{
    uint32_t done = 0;
    if (v.delay) {
        done = std::min(v.delay, frames);
        v.delay -= done;
        if (v.delay)
            return;
    }
    while (done < frames) {
        uint32_t n = frames - done;
        if (v.rampLeft)
            n = std::min(n, v.rampLeft);
        float* o = out + 2 * size_t(done);
        if (v.stopped) {
            if (v.hold == 0) {
                // Nothing to hear: the ramp is over at once.
                v.gainLeft = v.targetLeft;
                v.gainRight = v.targetRight;
                v.rampLeft = 0;
            }
            if (silent(v) || v.hold == 0)
                return;
            v.rampLeft ? mixValue<true>(v, v.hold, o, n) : mixValue<false>(v, v.hold, o, n);
            done += n;
        } else {
            done += playSpan(v, o, n, !silent(v));
        }
    }
}

// A sounding voice about to start anew: its sound moves to the fading slot
// and ramps out; the voice waits for the end of the fade.
void fadeAside(int i)
{
    Voice& v = card.voices[i];
    if (v.delay)
        return;   // the previous start is still waiting behind a fade
    if (silent(v) || (v.stopped && v.hold == 0))
        return;
    Voice& f = card.fading[i];
    f = v;
    if (f.targetLeft != 0 || f.targetRight != 0 || f.rampLeft == 0) {
        f.rampLeft = 0;
        rampTo(f, 0, 0, FadeSamples);
    }
    v.delay = f.rampLeft;
}
}

double soundcardGain(uint16_t volume)
{
    if (volume == 0)
        return 0.0;
    return std::ldexp(1.0 + double(volume & 0xFFF) / 4096.0, int(volume >> 12) - 15);
}

void soundcardReset(uint32_t activeVoices)
{
    for (int i = 0; i < CardVoices; i++) {
        // Whatever still sounds ramps out rather than being cut.
        Voice& v = card.voices[i];
        if (!v.delay && !silent(v)) {
            card.fading[i] = v;
            card.fading[i].rampLeft = 0;
            rampTo(card.fading[i], 0, 0, FadeSamples);
        }
        v = Voice{};
    }
    card.activeVoices = activeVoices;
    setCardRenderer(soundcardRender);
}

void soundcardPowerOff()
{
    // Only the memory ever written needs clearing (with the slope leading into it).
    uint32_t used = card.highWater;
    std::memset(card.memory, 0, used);
    std::memset(static_cast<void*>(card.data8), 0, sizeof(SamplePoint) * used);
    std::memset(static_cast<void*>(card.data16), 0, sizeof(SamplePoint) * std::min(used / 2 + 1, CardMemoryBytes / 2));
    for (int i = 0; i < CardVoices; i++)
        card.voices[i] = card.fading[i] = Voice{};
    card.activeVoices = 0;
    card.uploaded = 0;
    card.highWater = 0;
    setCardRenderer(nullptr);
}

void soundcardUpload(uint32_t address, const uint8_t* bytes, uint32_t count)
{
    if (address >= CardMemoryBytes)
        return;
    count = std::min(count, CardMemoryBytes - address);
    std::memcpy(card.memory + address, bytes, count);
    card.uploaded += count;
    card.highWater = std::max(card.highWater, address + count);
    // The float copies, and the slopes into and out of the bytes written.
    uint32_t from = address > 0 ? address - 1 : 0, to = std::min(address + count + 1, CardMemoryBytes);
    for (uint32_t a = from; a < to; a++)
        card.data8[a].value = float(int8_t(card.memory[a])) * (1.0f / 128.0f);
    for (uint32_t a = from; a < to; a++)
        card.data8[a].slope = a + 1 < CardMemoryBytes ? (card.data8[a + 1].value - card.data8[a].value) * SlopeScale : 0;
    uint32_t wordFrom = from / 2, wordTo = std::min((to + 1) / 2 + 1, CardMemoryBytes / 2);
    for (uint32_t w = wordFrom; w < wordTo; w++)
        card.data16[w].value = float(int16_t(uint16_t(card.memory[2 * w] | card.memory[2 * w + 1] << 8))) * (1.0f / 32768.0f);
    for (uint32_t w = wordFrom; w < wordTo; w++)
        card.data16[w].slope = w + 1 < CardMemoryBytes / 2 ? (card.data16[w + 1].value - card.data16[w].value) * SlopeScale : 0;
}

uint64_t soundcardUploadedBytes() { return card.uploaded; }

void soundcardStopVoice(int i, uint8_t mode)
{
    Voice& v = card.voices[i];
    if (v.delay) {
        // A start still waiting: it never begins.
        v.delay = 0;
        v.hold = 0;
    } else if (!v.stopped) {
        v.hold = valueAt(v);
    }
    v.stopped = true;
    v.backwards = false;
    v.mode = mode & (Voice16Bit | VoiceLooped | VoiceBidirectional);
}

void soundcardFadeToSilence(int i)
{
    Voice& v = card.voices[i];
    v.volume = std::min(v.volume, FadeFloor);
    rampTo(v, 0, 0, FadeSamples);
}

bool soundcardRampDone(int) { return true; }

void soundcardSetLoop(int i, uint32_t loopStart, uint32_t end)
{
    Voice& v = card.voices[i];
    v.loopStart = loopStart & Address8Mask;
    v.end = end & Address8Mask;
    prepare(v);
}

void soundcardStartVoice(int i, uint32_t address, uint8_t control)
{
    fadeAside(i);
    Voice& v = card.voices[i];
    v.mode = control & (Voice16Bit | VoiceLooped | VoiceBidirectional);
    v.backwards = (control & VoiceBackwards) != 0;
    prepare(v);
    uint32_t mask = (v.mode & Voice16Bit) ? Address16Mask : Address8Mask;
    v.position = int64_t(address & mask) << PositionShift;
    if (v.backwards && v.position >= int64_t(v.last) << PositionShift)
        v.backwards = false;
    v.stopped = false;
    v.hold = 0;
    // The new sample rises from silence to the voice's volume.
    v.gainLeft = v.gainRight = 0;
    v.targetLeft = v.targetRight = 0;
    v.rampLeft = 0;
    retarget(v, FadeSamples);
    wrap(v);
}

uint8_t soundcardVoiceControl(int i)
{
    const Voice& v = card.voices[i];
    return uint8_t((v.stopped ? VoiceStopped : 0) | (v.backwards ? VoiceBackwards : 0) | v.mode);
}

void soundcardSetPanning(int i, uint8_t panning)
{
    Voice& v = card.voices[i];
    panning &= 15;
    if (panning == v.panning)
        return;
    v.panning = panning;
    retarget(v, SmoothSamples);
}

void soundcardSetFrequency(int i, uint16_t control)
{
    Voice& v = card.voices[i];
    v.frequency = control;
    // F / 1024 per card step at 617400 / N steps per second, per output sample:
    // F * 617400 / (N * 1024 * 48000) = F * 1029 / (81920 * N), in 32.32.
    uint64_t n = card.activeVoices;
    v.step = n ? int64_t(((uint64_t(control) * 1029 << 18) + 5 * n / 2) / (5 * n)) : 0;
    v.inverseStep = v.step ? 1.0 / double(v.step) : 0.0;
}

void soundcardMoveVolume(int i, uint16_t target)
{
    Voice& v = card.voices[i];
    uint16_t current = v.volume;
    if (current == target)
        return;
    if ((current > target ? current - target : target - current) < 0x1000) {
        v.volume = target;
        retarget(v, SmoothSamples);
        return;
    }
    // The card's ramp runs between bounds kept inside 0x1000..0xFC00 and stops
    // on the high byte of the bound it heads for.
    uint16_t low = std::max<uint16_t>(std::min(current, target), 0x1000);
    uint16_t high = std::min<uint16_t>(std::max(current, target), 0xFC00);
    v.volume = uint16_t((target > current ? high : low) & 0xFF00);
    retarget(v, FadeSamples);
}

uint16_t soundcardVolume(int i) { return card.voices[i].volume; }

void soundcardRender(float* out, uint32_t frames)
{
    std::fill(out, out + 2 * size_t(frames), 0.0f);
    for (int i = 0; i < CardVoices; i++) {
        renderVoice(card.fading[i], out, frames);
        renderVoice(card.voices[i], out, frames);
    }
}
