// The show's main loop: the script table, the sequencer and the compositor.
#pragma once
#include <atomic>
#include <cstdint>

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
// Adds 1 to the four counters (called by the timer interrupt).
inline void countTimerInterrupt()
{
    for (auto& t : SlotTicks)
        t.fetch_add(1, std::memory_order_relaxed);
    EffectTicks.fetch_add(1, std::memory_order_relaxed);
}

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
