// The timer interrupt: interval sequences, dropped ticks, exact tick times
// and the heard song position.
#include "tests/music/fixture.h"
#include "timeline/timeline.h"

using namespace musictest;

namespace {
class Timer : public Music {};

struct Interrupt {
    uint32_t interval;
    bool tick;
};

std::vector<Interrupt> interrupts(uint8_t tempo, int n)
{
    modbuild::Song s = basicSong(1);
    s.tempo = tempo;
    load(s);
    startPlayer(0);
    std::vector<Interrupt> seen;
    for (int i = 0; i < n; i++) {
        uint32_t before = Player->ticksRun;
        uint32_t counted = EffectTicks.load();
        timerInterrupt();
        EXPECT_EQ(EffectTicks.load(), counted + 1);
        seen.push_back({Player->currentInterval, Player->ticksRun == before + 1});
    }
    return seen;
}

// Output sample and position of every tick the clock runs.
struct TickRecord {
    uint64_t sample;
    uint16_t position;
};
std::vector<TickRecord> Ticks;

// The position the player published last (whether or not it is heard yet).
uint16_t latestPosition()
{
    uint32_t n = Player->positionCount.load();
    return uint16_t(Player->positions[(n - 1) % PositionRingSize].load());
}

void recordingHandler()
{
    uint32_t before = Player->ticksRun;
    timerInterrupt();
    if (Player->ticksRun != before)
        Ticks.push_back({timerSamples(), latestPosition()});
}

uint64_t Lag;
uint64_t laggingEar() { return timerSamples() > Lag ? timerSamples() - Lag : 0; }

// Output sample of every interrupt.
std::vector<uint64_t> Stamps;
void stampingHandler()
{
    Stamps.push_back(timerSamples());
    timerInterrupt();
}
}

TEST_F(Timer, IntervalSequences)
{
    struct Case {
        uint8_t tempo;
        uint32_t tickPeriod;
        std::vector<uint32_t> intervals;   // one tick's interrupts, the first of them the tick
    };
    const Case cases[] = {
        {147, 20296, {16825, 3471}},
        {125, 23868, {16825, 7043}},
        {60, 49726, {16825, 16825, 16076}},
        {255, 11700, {11700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tempo));
        std::vector<Interrupt> seen = interrupts(c.tempo, 12);
        EXPECT_EQ(Player->tickPeriod, c.tickPeriod);
        for (size_t i = 0; i < seen.size(); i++) {
            size_t k = i % c.intervals.size();
            EXPECT_EQ(seen[i].interval, c.intervals[k]) << i;
            EXPECT_EQ(seen[i].tick, k == 0) << i;
        }
    }
}

TEST_F(Timer, ABusyTickIsDropped)
{
    interrupts(147, 2);   // one tick run; the next interrupt is a tick
    ASSERT_EQ(Player->ticksRun, 1u);
    Player->busy = true;
    timerInterrupt();
    EXPECT_EQ(Player->ticksRun, 1u);
    EXPECT_EQ(Player->ticksDropped, 1u);
    EXPECT_EQ(Player->countdown, 20296u);   // the next tick period has started all the same
    EXPECT_EQ(Player->currentInterval, 16825u);
    Player->busy = false;
    timerInterrupt();
    EXPECT_EQ(Player->ticksRun, 1u);
    timerInterrupt();
    EXPECT_EQ(Player->ticksRun, 2u);
}

// Tick k falls on the first output sample at or after 65536 + k * 20296
// counts, with or without a card: no drift, whatever the block size.
TEST_F(Timer, TicksFallOnExactSamples)
{
    std::vector<TickRecord> first;
    for (uint32_t port : {0u, 0x220u}) {
        for (uint32_t block : {4096u, 333u}) {
            modbuild::Song s = basicSong(2);
            s.tempo = 147;
            load(s, port);
            startPlayer(0);
            installTimerHandler(recordingHandler);
            Ticks.clear();
            for (uint64_t done = 0; done < 4096 * 333; done += block)
                timerRun(nullptr, block);
            ASSERT_GT(Ticks.size(), 1600u);
            for (size_t k = 0; k < Ticks.size(); k++) {
                uint64_t count = 65536 + uint64_t(k) * 20296;
                ASSERT_EQ(Ticks[k].sample, (count * 48000 + TimerRate - 1) / TimerRate) << k;
                ASSERT_EQ(Ticks[k].position, pos(k / 192 % 2, k / 3 % 64)) << k;
            }
            if (first.empty())
                first = Ticks;
            EXPECT_EQ(Ticks.size(), first.size());
        }
    }
}

TEST_F(Timer, PositionIsTheOneBeingHeard)
{
    load(basicSong(2));
    startPlayer(1);
    installTimerHandler(recordingHandler);
    Ticks.clear();
    Lag = 12000;
    setHeardSampleSource(laggingEar);
    EXPECT_EQ(getSongPosition(), pos(1, 0));   // before the first tick: the starting position
    for (int block = 0; block < 200; block++) {
        timerRun(nullptr, 480);
        uint64_t heard = laggingEar();
        uint16_t expected = pos(1, 0);
        for (const TickRecord& t : Ticks)
            if (t.sample <= heard)
                expected = t.position;
        ASSERT_EQ(getSongPosition(), expected) << block;
    }
    EXPECT_NE(getSongPosition(), Ticks.back().position);
    setHeardSampleSource(nullptr);
    EXPECT_EQ(getSongPosition(), Ticks.back().position);
}

// With sound rendered ahead of what is heard, the effects' tick counters
// count an interrupt only once its sample is heard, like the song position;
// a release long after the ring has wrapped still counts every heard one.
TEST_F(Timer, TicksCountOnceHeard)
{
    load(basicSong(2));
    startPlayer(0);
    resetTimeline();
    installTimerHandler(stampingHandler);
    Stamps.clear();
    Lag = 12000;
    setHeardSampleSource(laggingEar);
    for (int block = 0; block < 200; block++) {
        timerRun(nullptr, 480);
        ASSERT_EQ(TicksRendered.load(), Stamps.size());
        releaseHeardTicks();
        uint64_t heard = laggingEar();
        uint32_t expected = 0;
        for (uint64_t s : Stamps)
            expected += s <= heard;
        ASSERT_EQ(EffectTicks.load(), expected) << block;
        ASSERT_EQ(SlotTicks[2].load(), expected) << block;
    }
    EXPECT_LT(EffectTicks.load(), Stamps.size());
    Lag = 0;
    timerRun(nullptr, 48000 * 5);   // far more interrupts than the ring holds
    releaseHeardTicks();
    EXPECT_EQ(EffectTicks.load(), Stamps.size());
    setHeardSampleSource(nullptr);
}

TEST_F(Timer, StopPlayerEndsTheInterrupts)
{
    load(basicSong(1), 0x220);
    startPlayer(0);
    timerRun(nullptr, 48000);
    uint32_t run = Player->ticksRun;
    EXPECT_GT(run, 40u);
    stopPlayer();
    EXPECT_EQ(Player->activeVoices, 14u);
    timerRun(nullptr, 48000);
    EXPECT_EQ(Player->ticksRun, run);
}
