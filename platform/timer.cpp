// The interval timer and the audio clock.
//
// Time is kept in output samples. The timer's interrupts are due at exact
// counts of the 1193182 Hz timer clock; the absolute count of the next one is
// kept as a whole number, so no rounding accumulates, and the interrupt runs
// at the first output sample at or after that moment. Between interrupts the
// sound card's voices are mixed, so a tick's voice changes take effect at the
// sample where the tick falls, and the output is the same whatever the size of
// the blocks the caller asks for.
#include "platform/platform.h"

#include <atomic>

namespace {
struct TimerState {
    void (*handler)() = nullptr;
    void (*render)(float*, uint32_t) = nullptr;
    uint64_t (*heard)() = nullptr;
    uint64_t now = 0;          // output samples rendered
    uint64_t nextCount = 0;    // absolute timer count of the next interrupt
    uint64_t irqCount = 0;     // count of the interrupt being handled
    uint64_t interval = 65536; // the count programmed last; the timer repeats it
    bool inHandler = false;
};
TimerState timer;
// The rendered total, for readers on other threads.
std::atomic<uint64_t> published{0};

uint64_t sampleOfCount(uint64_t count)
{
    // First output sample at or after the moment count / TimerRate.
    return (count * OutputRate + TimerRate - 1) / TimerRate;
}

uint64_t countOfSample(uint64_t sample)
{
    return sample * TimerRate / OutputRate;
}

void renderSpan(float*& out, uint64_t frames)
{
    if (frames == 0)
        return;
    if (out && timer.render)
        timer.render(out, uint32_t(frames));
    else if (out)
        for (uint64_t i = 0; i < frames * 2; i++)
            out[i] = 0.0f;
    if (out)
        out += frames * 2;
    timer.now += frames;
    published.store(timer.now, std::memory_order_release);
}
}

void installTimerHandler(void (*handler)()) { timer.handler = handler; }

void removeTimerHandler() { timer.handler = nullptr; }

void programTimer(uint32_t counts)
{
    timer.interval = counts == 0 ? 65536 : counts;
    uint64_t from = timer.inHandler ? timer.irqCount : countOfSample(timer.now);
    timer.nextCount = from + timer.interval;
}

void timerRun(float* out, uint32_t frames)
{
    uint64_t end = timer.now + frames;
    while (timer.handler) {
        uint64_t due = sampleOfCount(timer.nextCount);
        if (due >= end)
            break;
        if (due > timer.now)
            renderSpan(out, due - timer.now);
        timer.irqCount = timer.nextCount;
        timer.nextCount = timer.irqCount + timer.interval;   // rate generator: repeats
        timer.inHandler = true;
        timer.handler();
        timer.inHandler = false;
    }
    renderSpan(out, end - timer.now);
}

uint64_t timerSamples() { return published.load(std::memory_order_acquire); }

uint64_t heardSample() { return timer.heard ? timer.heard() : timerSamples(); }

void setHeardSampleSource(uint64_t (*source)()) { timer.heard = source; }

bool heardLagsRendered() { return timer.heard != nullptr; }

void setCardRenderer(void (*render)(float*, uint32_t)) { timer.render = render; }

void timerReset()
{
    void (*render)(float*, uint32_t) = timer.render;
    timer = TimerState{};
    timer.render = render;
    published.store(0);
}
