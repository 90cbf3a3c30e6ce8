// The main loop driven pass by pass: a scripted song position (one position
// per pass, one timer interrupt per pass), small hand-made scripts whose layers
// and events write to a log, and a backend that logs every shown frame with
// the slot weights it was mixed with.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/music.h"
#include "platform/platform.h"
#include "startup/filters.h"
#include "startup/memory.h"
#include "timeline/text.h"
#include "timeline/timeline.h"

namespace {

std::vector<std::string> Log;
std::vector<std::array<int32_t, 3>> Shown;   // weights of every shown frame
std::vector<uint32_t> TicksA;                 // ticks handed to layerA
std::vector<uint16_t> Passes;                 // song position of each pass
std::vector<uint16_t> FireReads;              // if set: the second read of each pass
size_t Calls;
uint32_t Laps;   // what the song's lap count reads

constexpr uint16_t pos(int order, int row) { return uint16_t(order << 8 | row); }

// The loop reads the position twice per pass (to draw, then to fire).
uint16_t scriptedSong()
{
    size_t pass = Calls / 2;
    bool second = Calls % 2 == 1;
    if (!second)
        countTimerInterrupt();
    Calls++;
    if (pass >= Passes.size())
        throw std::runtime_error("the loop ran past the last scripted pass");
    return second && !FireReads.empty() ? FireReads[pass] : Passes[pass];
}

void layerA(uint8_t*, uint32_t ticks)
{
    Log.push_back("A");
    TicksA.push_back(ticks);
}
void layerB(uint8_t*, uint32_t) { Log.push_back("B"); }
void layerC(uint8_t*, uint32_t) { Log.push_back("C"); }
void escapeLayer(uint8_t*, uint32_t)
{
    Log.push_back("esc");
    EscapeFlag.store(1);
}
// Logs the slot 1 weight it can see while it draws.
void weightLayer(uint8_t*, uint32_t) { Log.push_back("A@" + std::to_string(Timeline.slotWeight[0])); }
void event1() { Log.push_back("e1"); }
void event2() { Log.push_back("e2"); }
void event3() { Log.push_back("e3"); }
void endEvent() { Log.push_back("end"); }

void nothing() {}
void logFrame(const uint8_t*)
{
    Log.push_back("show");
    Shown.push_back({Timeline.slotWeight[0], Timeline.slotWeight[1], Timeline.slotWeight[2]});
}
// The loop only presents frames and idles.
PlatformBackend recorder()
{
    PlatformBackend b{};
    b.waitRetrace = nothing;
    b.showFrame = logFrame;
    b.idle = nothing;
    return b;
}
const PlatformBackend Recorder = recorder();

using Strings = std::vector<std::string>;

class Sequencer : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapReset();
        layOutMemory();
        buildGlyphIndex();
        resetTimeline();
        PostFilterSlots[0] = noOpFilter;
        PostFilterSlots[1] = noOpFilter;
        setPlatformBackend(&Recorder);
        EscapeFlag.store(0);
        SongPositionSource = scriptedSong;
        SongLapsSource = [] { return Laps; };
        Laps = 0;
        Log.clear();
        Shown.clear();
        TicksA.clear();
        FireReads.clear();
        Calls = 0;
    }
    void TearDown() override
    {
        SongPositionSource = getSongPosition;
        SongLapsSource = getSongLaps;
        setPlatformBackend(nullptr);
        EscapeFlag.store(0);
    }
};

}

TEST_F(Sequencer, RampsTruncateTowardZero)
{
    struct Case {
        int32_t from, to, rows, elapsed, expected;
    };
    const Case cases[] = {
        {0, 127, 64, 32, 63},
        {0, 127, 64, 64, 127},
        {127, 0, 8, 1, 112},   // -15.875 truncates to -15
        {127, 0, 8, 7, 16},
        {200, 0, 38, 19, 100},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " at " + std::to_string(c.elapsed));
        const uint16_t target = pos(c.rows / 64, c.rows % 64);
        const ScriptEntry script[] = {
            {0, 0, nullptr, layerA, c.from, nullptr, 0, nullptr, 0},
            {uint8_t(target >> 8), uint8_t(target), nullptr, layerA, c.to, nullptr, 0, nullptr, 0},
            {uint8_t(target >> 8), uint8_t(target), endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
        };
        Passes = {pos(0, 0), pos(c.elapsed / 64, c.elapsed % 64), target, target};
        runTimeline(script);
        ASSERT_GE(Shown.size(), 2u);
        EXPECT_EQ(Shown[1][0], c.expected);
        EXPECT_EQ(Log.back(), "end");
    }
}

TEST_F(Sequencer, NewRoutineHoldsTheOldWeightUntilItsEntryFires)
{
    // Slot 1 changes routine (a cut); slot 2 has none in both entries, which
    // counts as the same routine, so its weight still ramps.
    const ScriptEntry script[] = {
        {0, 0, nullptr, layerA, 50, nullptr, 0, nullptr, 0},
        {0, 10, event1, layerB, 200, nullptr, 100, nullptr, 0},
        {0, 12, endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    Passes = {pos(0, 0), pos(0, 5), pos(0, 10), pos(0, 10), pos(0, 12)};
    runTimeline(script);
    EXPECT_EQ(Log, (Strings{"show", "A", "show", "A", "show", "e1", "B", "show", "B", "show", "end"}));
    ASSERT_EQ(Shown.size(), 5u);
    EXPECT_EQ(Shown[1][0], 50);
    EXPECT_EQ(Shown[1][1], 50);
    EXPECT_EQ(Shown[2][0], 50);
    EXPECT_EQ(Shown[2][1], 100);
    EXPECT_EQ(Shown[3][0], 200);
}

TEST_F(Sequencer, EntriesSharingAPositionFireInSuccessivePasses)
{
    const ScriptEntry script[] = {
        {0, 0, nullptr, layerA, 10, nullptr, 0, nullptr, 0},
        {0, 4, event1, layerB, 20, nullptr, 0, nullptr, 0},
        {0, 4, event2, layerC, 30, nullptr, 0, nullptr, 0},
        {0, 8, endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    struct Case {
        const char* name;
        std::vector<uint16_t> passes;
        Strings log;
    };
    const Case cases[] = {
        // Still at 0:04 in the pass between: the first entry's layer is
        // drawn for one frame.
        {"song waits",
         {pos(0, 0), pos(0, 4), pos(0, 4), pos(0, 4), pos(0, 8)},
         {"show", "A", "show", "e1", "B", "show", "e2", "C", "show", "C", "show", "end"}},
        // Moved on: that frame is skipped and B is never drawn.
        {"song moved on",
         {pos(0, 0), pos(0, 4), pos(0, 5), pos(0, 5), pos(0, 8)},
         {"show", "A", "show", "e1", "e2", "C", "show", "C", "show", "end"}},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        Passes = c.passes;
        runTimeline(script);
        EXPECT_EQ(Log, c.log);
    }
}

TEST_F(Sequencer, EachPassReadsThePositionTwice)
{
    const ScriptEntry script[] = {
        {0, 0, nullptr, weightLayer, 0, nullptr, 0, nullptr, 0},
        {0, 8, event1, weightLayer, 80, nullptr, 0, nullptr, 0},
        {0, 16, endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    // Pass 2 draws at 0:04 and fires at 0:08 on its second read; pass 3 sees
    // the song behind the new segment's start (an unsigned E beyond any
    // length): no frame, nothing due.
    Passes = {pos(0, 0), pos(0, 4), pos(0, 6), pos(0, 12), pos(0, 16)};
    FireReads = {pos(0, 0), pos(0, 8), pos(0, 6), pos(0, 12), pos(0, 16)};
    runTimeline(script);
    // A layer sees the weights of the previous frame: this frame's are
    // computed after the layers have drawn.
    EXPECT_EQ(Log, (Strings{"show", "A@0", "show", "e1", "A@40", "show", "A@80", "show", "end"}));
    ASSERT_EQ(Shown.size(), 4u);
    EXPECT_EQ(Shown[1][0], 40);
    EXPECT_EQ(Shown[2][0], 80);
}

TEST_F(Sequencer, JumpFiresOneEntryPerPassWithoutFrames)
{
    const ScriptEntry script[] = {
        {0, 0, nullptr, layerA, 0, nullptr, 0, nullptr, 0},
        {0, 2, event1, layerA, 0, nullptr, 0, nullptr, 0},
        {0, 4, event2, layerA, 0, nullptr, 0, nullptr, 0},
        {0, 6, event3, layerA, 0, nullptr, 0, nullptr, 0},
        {0, 10, endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    Passes = {pos(0, 0), pos(0, 7), pos(0, 7), pos(0, 7), pos(0, 7), pos(0, 10)};
    runTimeline(script);
    EXPECT_EQ(Log, (Strings{"show", "e1", "e2", "e3", "A", "show", "A", "show", "end"}));
    // One interrupt per pass: the first frame after the jump gets the four
    // ticks of the passes without a frame.
    EXPECT_EQ(TicksA, (std::vector<uint32_t>{4, 1}));
    // The counters of empty slots are taken and cleared too.
    EXPECT_EQ(SlotTicks[1].load(), 0u);
    EXPECT_EQ(SlotTicks[2].load(), 0u);
}

TEST_F(Sequencer, EscapeEndsAfterTheCurrentPass)
{
    const ScriptEntry script[] = {
        {0, 0, nullptr, escapeLayer, 0, nullptr, 0, nullptr, 0},
        {0, 1, event1, layerA, 0, nullptr, 0, nullptr, 0},
        {0, 5, endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    Passes = {pos(0, 0), pos(0, 1), pos(0, 2), pos(0, 3)};
    runTimeline(script);
    // The pass that saw Esc still shows its frame and fires its due entry.
    EXPECT_EQ(Log, (Strings{"show", "esc", "show", "e1"}));
    EXPECT_EQ(Timeline.nextEntry, 2u);
}

TEST_F(Sequencer, ASongThatWrapsBeforeTheLastEntryEndsTheShow)
{
    const ScriptEntry script[] = {
        {0, 0, nullptr, layerA, 0, nullptr, 0, nullptr, 0},
        {1, 0, event1, layerA, 0, nullptr, 0, nullptr, 0},
        {3, 0, endEvent, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    // A two-order song that restarts at order 1: the position goes back from
    // 1:63 to 1:00 and the show ends before anything else is drawn or fired.
    Passes = {pos(0, 0), pos(1, 0), pos(1, 63), pos(1, 0), pos(1, 1)};
    runTimeline(script);
    EXPECT_EQ(Log, (Strings{"show", "A", "show", "e1", "A", "show"}));
    EXPECT_EQ(Timeline.nextEntry, 2u);

    // A one-row song stays at 0:00: its second lap ends the show.
    resetTimeline();
    Log.clear();
    Calls = 0;
    Passes = {pos(0, 0), pos(0, 0), pos(0, 0), pos(0, 0)};
    SongLapsSource = [] { return uint32_t(Calls >= 4 ? 2 : 1); };
    runTimeline(script);
    EXPECT_EQ(Log, (Strings{"show", "A", "show"}));
}

TEST_F(Sequencer, ComposeShiftsEachProductThenKeepsTheLowByte)
{
    struct Case {
        uint8_t pixel[3];
        int32_t weight[3];
        uint8_t expected;
    };
    const Case cases[] = {
        {{255, 255, 255}, {255, 255, 255}, 250},   // 3 x 254, low 8 bits
        {{63, 0, 0}, {127, 0, 0}, 31},
        {{1, 1, 1}, {255, 255, 255}, 0},           // each quotient truncated before the sum
        {{0, 0, 40}, {0, 0, 256}, 40},             // a slot mixes whatever its weight says
        {{200, 3, 7}, {300, -1, 0}, 233},          // products wrap at 32 bits: 234 + 0xFFFFFF
        {{9, 9, 9}, {0, 0, 0}, 0},                 // no slot weighs anything
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 3; k++) {
            std::memset(LayerFrames[k], c.pixel[k], FrameBytes);
            Timeline.slotWeight[k] = c.weight[k];
        }
        composeFrame();
        EXPECT_EQ(MixFrame[0], c.expected);
        EXPECT_EQ(MixFrame[FrameBytes - 1], c.expected);
    }
}
