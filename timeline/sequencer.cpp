// The show's main loop.
//
// The script fires on the song position; on every drawn frame each slot's
// layer draws into its own frame, the three frames are mixed with weights that
// glide from one entry's values to the next along the song position, the
// caption goes on top, the two post filters run and the frame is shown.
#include <cstring>

#include "music/music.h"
#include "platform/platform.h"
#include "startup/filters.h"
#include "startup/memory.h"
#include "timeline/text.h"
#include "timeline/timeline.h"

TimelineState Timeline;
std::atomic<uint32_t> SlotTicks[3];
std::atomic<uint32_t> EffectTicks;
std::atomic<uint64_t> TickStamps[TickRingSize];
std::atomic<uint32_t> TicksRendered;
uint32_t CaptionIndex;
uint32_t FaceIndex;
uint16_t (*SongPositionSource)() = getSongPosition;
uint32_t (*SongLapsSource)() = getSongLaps;

const char* const CaptionTable[CaptionCount] = {
    " ", "intro", "harbourfest seven", "rain is dreaming", "amber asian rain", " ",
    "see", "meet", "speak", "like", "rain", "betray", "leave", " ",
    "its life", "its grey", " ",
};

namespace {
uint32_t linearPosition(uint16_t packed) { return uint32_t(packed >> 8) * 64 + (packed & 0xFF); }

uint32_t packedTrigger(const ScriptEntry& e) { return uint32_t(e.order) << 8 | e.row; }

LayerFn routineOf(const ScriptEntry& e, int k) { return k == 0 ? e.routine1 : k == 1 ? e.routine2 : e.routine3; }

int32_t weightOf(const ScriptEntry& e, int k) { return k == 0 ? e.weight1 : k == 1 ? e.weight2 : e.weight3; }

uint32_t ticksReleased;   // interrupts of the ring already added to the counters

void drawFrame(uint32_t elapsed)
{
    TimelineState& t = Timeline;
    releaseHeardTicks();
    for (int k = 0; k < 3; k++) {
        uint32_t ticks = SlotTicks[k].exchange(0);
        if (t.slotRoutine[k])
            t.slotRoutine[k](LayerFrames[k], ticks);
    }
    for (int k = 0; k < 3; k++) {
        if (t.segmentLength == 0)
            t.slotWeight[k] = t.slotBase[k];
        else
            t.slotWeight[k] = t.slotBase[k] + int32_t(int64_t(t.slotDelta[k]) * int64_t(elapsed) / int64_t(t.segmentLength));
    }
    composeFrame();
    drawText(MixFrame, 10, 170, 128, CaptionTable[CaptionIndex]);
    uint8_t* shown = PostFilterSlots[0](MixFrame);
    shown = PostFilterSlots[1](shown);
    presentFrame(shown);
}

// Fires one entry; returns false when it was the last one.
bool fire(const ScriptEntry* script)
{
    TimelineState& t = Timeline;
    const ScriptEntry& s = script[t.nextEntry];
    if (s.event)
        s.event();
    t.nextEntry++;
    if (!s.routine1 && !s.routine2 && !s.routine3)
        return false;
    const ScriptEntry& n = script[t.nextEntry];
    for (int k = 0; k < 3; k++) {
        t.slotDelta[k] = routineOf(n, k) == routineOf(s, k) ? weightOf(n, k) - weightOf(s, k) : 0;
        t.slotBase[k] = weightOf(s, k);
        t.slotRoutine[k] = routineOf(s, k);
    }
    t.segmentLength = uint32_t(uint8_t(n.order - s.order)) * 64 + uint32_t(int32_t(n.row) - int32_t(s.row));
    t.segmentStart = uint32_t(s.order) * 64 + s.row;
    return true;
}
}

namespace {
const ScriptEntry* activeScript = ScriptTable;
uint16_t lastPosition;   // the song position of the previous pass
}

void beginTimeline(const ScriptEntry* script)
{
    TimelineState& t = Timeline;
    activeScript = script;
    lastPosition = 0;
    t.nextEntry = 0;
    for (LayerFn& r : t.slotRoutine)
        r = nullptr;
    t.segmentLength = 0;
    for (auto& c : SlotTicks)
        c.store(0);
}

bool stepTimeline()
{
    TimelineState& t = Timeline;
    const ScriptEntry* script = activeScript;
    // A song that goes back (it ended and wrapped to its restart) before the
    // script's last entry ends the show there. A song so short that its
    // position does not go back (one row played over and over) ends it when
    // it has been computed past its end twice.
    uint16_t now = SongPositionSource();
    if (now < lastPosition || SongLapsSource() >= 2)
        return false;
    lastPosition = now;
    uint32_t elapsed = linearPosition(now) - t.segmentStart;
    if (elapsed <= t.segmentLength)
        drawFrame(elapsed);
    if (SongPositionSource() >= packedTrigger(script[t.nextEntry])) {
        if (!fire(script))
            return false;
    } else if (elapsed > t.segmentLength) {
        idleWait();
    }
    return !EscapeFlag.load();
}

void runTimeline(const ScriptEntry* script)
{
    beginTimeline(script);
    while (stepTimeline()) {
    }
}

namespace {
// The mix of one frame. The __restrict pointers tell the compiler that the
// byte stores cannot change the layers' pixels or the frame pointers, so the
// loops vectorise. Each layer's share is its pixel times its weight, taken
// in Lane, over 256.
template <typename Lane>
inline uint32_t share(uint8_t pixel, uint32_t weight)
{
    return Lane(pixel * Lane(weight)) >> 8;
}

template <typename Lane>
void mixOne(const uint8_t* __restrict a, uint8_t* __restrict out, uint32_t w1)
{
    for (size_t i = 0; i < FrameBytes; i++)
        out[i] = uint8_t(share<Lane>(a[i], w1));
}

template <typename Lane>
void mixTwo(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, uint32_t w1,
            uint32_t w2)
{
    for (size_t i = 0; i < FrameBytes; i++)
        out[i] = uint8_t(share<Lane>(a[i], w1) + share<Lane>(b[i], w2));
}

template <typename Lane>
void mixThree(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c,
              uint8_t* __restrict out, uint32_t w1, uint32_t w2, uint32_t w3)
{
    for (size_t i = 0; i < FrameBytes; i++)
        out[i] = uint8_t(share<Lane>(a[i], w1) + share<Lane>(b[i], w2) + share<Lane>(c[i], w3));
}

template <typename Lane>
void mixLayers(int count, const uint8_t* const* layer, const uint32_t* weight)
{
    switch (count) {
    case 0:
        std::memset(MixFrame, 0, FrameBytes);
        break;
    case 1:
        mixOne<Lane>(layer[0], MixFrame, weight[0]);
        break;
    case 2:
        mixTwo<Lane>(layer[0], layer[1], MixFrame, weight[0], weight[1]);
        break;
    default:
        mixThree<Lane>(layer[0], layer[1], layer[2], MixFrame, weight[0], weight[1], weight[2]);
        break;
    }
}
}

void composeFrame()
{
    // A layer of weight 0 adds 0 to every pixel, so only the others are
    // mixed (the sum of the rest is the same). Products are taken modulo
    // 2^32. With every weight within 0..256 a product is at most 255 x 256
    // and fits 16 bits: the narrow lanes give the same bytes, twice as many
    // at a time.
    const uint8_t* layer[3];
    uint32_t weight[3];
    int count = 0;
    bool narrow = true;
    for (int k = 0; k < 3; k++) {
        const uint32_t w = uint32_t(Timeline.slotWeight[k]);
        if (w != 0) {
            layer[count] = LayerFrames[k];
            weight[count++] = w;
            narrow = narrow && w <= 256;
        }
    }
    if (narrow)
        mixLayers<uint16_t>(count, layer, weight);
    else
        mixLayers<uint32_t>(count, layer, weight);
}

void releaseHeardTicks()
{
    uint32_t rendered = TicksRendered.load(std::memory_order_acquire);
    uint32_t k = ticksReleased;
    if (rendered - k > TickRingSize)   // fell behind the ring: those are long heard
        k = rendered - TickRingSize;
    uint64_t heard = heardSample();
    while (k != rendered && TickStamps[k % TickRingSize].load(std::memory_order_relaxed) <= heard)
        k++;
    if (k != ticksReleased)
        addTicks(k - ticksReleased);
    ticksReleased = k;
}

void resetTimeline()
{
    Timeline = TimelineState{};
    for (auto& c : SlotTicks)
        c.store(0);
    EffectTicks.store(0);
    TicksRendered.store(0);
    ticksReleased = 0;
    CaptionIndex = 0;
    FaceIndex = 0;
}
