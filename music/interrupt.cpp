// The timer interrupt that paces the player and the show, and the player's
// start and stop.
//
// The timer is reprogrammed on every interrupt: the player's tick comes
// exactly every TickPeriod counts, and in between an interrupt at least every
// FrameInterval counts drives the timeline's tick counters. The platform runs
// one handler at a time, so a tick always runs to its end before the next
// interrupt; the busy flag is kept all the same, so that a tick that is still
// running when the next one falls due makes that one drop (the song slows
// rather than piling up ticks). The tick runs on the platform's own stack: no
// stack switch is needed here.
#include <algorithm>

#include "music/music.h"
#include "music/player.h"
#include "platform/platform.h"
#include "timeline/timeline.h"

namespace {
constexpr uint32_t TempoCounts = 2983615;   // TickPeriod = TempoCounts / tempo
constexpr uint32_t FullInterval = 65536;    // programmed as 0
constexpr uint32_t StoppedVoices = 14;
}

void timerInterrupt()
{
    PlayerState& s = *Player;
    countTimerInterrupt();
    bool tickDue = false;
    if (s.countdown > s.frameInterval) {
        s.countdown -= s.frameInterval;
    } else {
        s.countdown = s.tickPeriod;
        tickDue = true;
    }
    s.currentInterval = std::min(s.countdown, s.frameInterval);
    programTimer(s.currentInterval);
    if (!tickDue)
        return;
    if (s.busy) {
        s.ticksDropped++;   // the countdown has already started the next tick period
        return;
    }
    s.busy = true;
    updateVoices();
    playerTick();
    s.busy = false;
}

void startTimer()
{
    PlayerState& s = *Player;
    s.countdown = 0;
    s.busy = false;
    s.currentInterval = FullInterval;
    installTimerHandler(timerInterrupt);
    programTimer(0);   // 65536 counts: the first interrupt is the first tick
}

void stopTimer()
{
    removeTimerHandler();
    programTimer(0);
}

void startPlayer(uint32_t order)
{
    PlayerState* p = Player;
    // Without a module in use there is nothing to play (the loops assume at
    // least one channel): the player stays stopped.
    if (!p || !p->loaded)
        return;
    PlayerState& s = *p;
    s.pendingOrder = int32_t(order);
    s.order = order;
    s.row = 0;
    resetCard(s.header.channelCount);
    for (uint32_t i = 0; i < 32; i++) {
        s.channels[i] = ChannelState{};
        s.channels[i].panning = s.header.channelPanning[i];
    }
    s.globalVolume = 64;
    s.breakRow = 0;
    s.speed = s.header.initialSpeed;
    s.tickInRow = uint8_t(s.speed - 1);   // the first tick reads a row
    s.tickPeriod = TempoCounts / s.header.initialTempo;
    s.ticksRun = 0;
    s.ticksDropped = 0;
    s.laps = 0;
    s.positionCount.store(0, std::memory_order_relaxed);
    publishPosition(uint16_t((order & 0xFF) << 8));
    startTimer();
}

void stopPlayer()
{
    if (!Player || !Player->loaded)
        return;
    stopTimer();
    resetCard(StoppedVoices);
}
