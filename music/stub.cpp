// Stand-in song position until the player exists: one row every 3 ticks of
// 20296 timer counts, the show's song pace, with interrupts at least every
// FrameInterval counts counting the timeline's tick counters.
#include <atomic>

#include "music/music.h"
#include "platform/platform.h"
#include "timeline/timeline.h"

namespace {
constexpr uint32_t StandInTickPeriod = 20296;
uint32_t countdown, tickInRow;
uint32_t order, row;
std::atomic<uint16_t> position;

void standInInterrupt()
{
    countTimerInterrupt();
    bool tick = false;
    if (countdown > FrameInterval)
        countdown -= FrameInterval;
    else {
        countdown = StandInTickPeriod;
        tick = true;
    }
    programTimer(countdown < FrameInterval ? countdown : FrameInterval);
    if (!tick)
        return;
    if (++tickInRow >= 3) {
        tickInRow = 0;
        if (++row >= 64) {
            row = 0;
            order = (order + 1) % 51;
        }
        position.store(uint16_t(order << 8 | row));
    }
}
}

int loadModule(uint8_t*, uint8_t*, uint32_t, uint32_t) { return 1; }

void startPlayer(uint32_t startOrder)
{
    order = startOrder;
    row = 0;
    tickInRow = 2;
    countdown = 0;
    position.store(uint16_t(order << 8));
    installTimerHandler(standInInterrupt);
    programTimer(0);
}

void stopPlayer() { removeTimerHandler(); }

uint16_t getSongPosition() { return position.load(); }
