// The show's main loop: the script table, the sequencer and the compositor.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/platform.h"

using LayerFn = void (*)(uint8_t* frame, uint32_t ticks);
using EventFn = void (*)();

struct ScriptEntry {
    uint8_t order;
    uint8_t row;
    EventFn event;
    LayerFn routine1;
    int32_t weight1;
    LayerFn routine2;
    int32_t weight2;
    LayerFn routine3;
    int32_t weight3;
};

constexpr int ScriptLength = 248;
extern const ScriptEntry ScriptTable[ScriptLength];

struct TimelineState {
    uint32_t nextEntry;
    LayerFn slotRoutine[3];
    int32_t slotBase[3];
    int32_t slotDelta[3];
    int32_t slotWeight[3];
    uint32_t segmentStart;
    uint32_t segmentLength;
};
extern TimelineState Timeline;

// Tick counters: the timer interrupt adds 1 to all four on every interrupt;
// the sequencer takes each slot counter with one exchange before drawing.
extern std::atomic<uint32_t> SlotTicks[3];
extern std::atomic<uint32_t> EffectTicks;

// Live with an audio output, sound (and with it every interrupt) is rendered
// ahead of what is heard by the output's buffer. So that the effects move with
// the sound, as the song position does, each interrupt's output sample then
// goes into a ring, and its count reaches the four counters only once that
// sample is heard (releaseHeardTicks, on the main thread, before each frame).
// Where nothing lags (a capture, a silent show, tests) they count at once.
constexpr uint32_t TickRingSize = 256;
extern std::atomic<uint64_t> TickStamps[TickRingSize];
extern std::atomic<uint32_t> TicksRendered;
inline void addTicks(uint32_t n)
{
    for (auto& t : SlotTicks)
        t.fetch_add(n, std::memory_order_relaxed);
    EffectTicks.fetch_add(n, std::memory_order_relaxed);
}
// Adds 1 to the four counters, now or once heard (called by the timer interrupt).
inline void countTimerInterrupt()
{
    if (heardLagsRendered()) {
        uint32_t n = TicksRendered.load(std::memory_order_relaxed);
        TickStamps[n % TickRingSize].store(timerSamples(), std::memory_order_relaxed);
        TicksRendered.store(n + 1, std::memory_order_release);
        return;
    }
    addTicks(1);
}
// Adds the interrupts whose sample has been heard since the last call.
void releaseHeardTicks();

constexpr int CaptionCount = 17;
extern const char* const CaptionTable[CaptionCount];
extern uint32_t CaptionIndex;
extern uint32_t FaceIndex;

// Runs the show against the song position of the music player until the last
// entry of the script fires or Esc is pressed.
void runTimeline(const ScriptEntry* script = ScriptTable);
// The same loop one pass at a time, for hosts that cannot block (a browser
// calls stepTimeline from its animation frames): beginTimeline resets the
// sequencer for the script, and each stepTimeline draws at most one frame, or
// fires one entry, or idles; it returns false once the show is over.
void beginTimeline(const ScriptEntry* script = ScriptTable);
bool stepTimeline();
// Where runTimeline reads the song position: the music player's
// getSongPosition, unless a test puts its own source here.
extern uint16_t (*SongPositionSource)();
// Where it reads how often the song has passed its end (getSongLaps).
extern uint32_t (*SongLapsSource)();
// Mixes LayerFrames 1..3 into MixFrame with the current slot weights.
void composeFrame();
// Back to the program-start values (for tests and repeated runs).
void resetTimeline();
