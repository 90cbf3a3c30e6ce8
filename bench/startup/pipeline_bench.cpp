// The per-frame work outside the layers: compose, caption, post filters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "startup/filters.h"
#include "startup/memory.h"
#include "timeline/text.h"
#include "timeline/timeline.h"

namespace {
// Gives compose real input: each of the three layer frames gets its own repeating pattern of
// values 0..63, and the three slots get different weights. For layer 0, byte i holds (3i) & 63, so
// byte 30 holds 90 & 63 = 26.
void setUp()
{
    heapReset();
    layOutMemory();
    buildGlyphIndex();
    for (int k = 0; k < 3; k++)
        for (size_t i = 0; i < FrameBytes; i++)
            LayerFrames[k][i] = uint8_t((i * (k + 3)) & 63);
    Timeline.slotWeight[0] = 127;
    Timeline.slotWeight[1] = 64;
    Timeline.slotWeight[2] = 200;
}

void BM_Compose(benchmark::State& state)
{
    setUp();
    for (auto _ : state) {
        composeFrame();
        benchmark::DoNotOptimize(MixFrame[0]);
    }
}
BENCHMARK(BM_Compose);

// One post filter alone, on the same mixed frame every time.
void BM_Blur(benchmark::State& state)
{
    setUp();
    // Composes once and keeps the result, so every iteration filters the same frame.
    composeFrame();
    std::vector<uint8_t> frame(MixFrame, MixFrame + FrameBytes);
    PostFilter filter = state.range(0) ? driftBlurFilter : blurFilter;
    for (auto _ : state) {
        // The filter works on MixFrame itself, so it is put back before each pass; the copy is
        // part of the timed work.
        std::memcpy(MixFrame, frame.data(), FrameBytes);
        benchmark::DoNotOptimize(filter(MixFrame)[0]);
    }
    state.SetLabel(state.range(0) ? "drift blur (with a 64000-byte copy)" : "blur (with a 64000-byte copy)");
}
BENCHMARK(BM_Blur)->Arg(0)->Arg(1);

void BM_FilterPipeline(benchmark::State& state)
{
    setUp();
    // Slot 0 runs first and its result feeds slot 1, the same chain as the call below.
    PostFilterSlots[0] = state.range(0) ? driftBlurFilter : blurFilter;
    PostFilterSlots[1] = shakeFilter;
    EffectTicks.store(30);
    for (auto _ : state) {
        composeFrame();
        drawText(MixFrame, 10, 170, 128, "harbourfest seven");
        // Each filter returns the frame to use next; the last one returned is what is shown.
        uint8_t* shown = PostFilterSlots[1](PostFilterSlots[0](MixFrame));
        benchmark::DoNotOptimize(shown[0]);
    }
    state.SetLabel(state.range(0) ? "compose + caption + drift blur + shake" : "compose + caption + blur + shake");
}
BENCHMARK(BM_FilterPipeline)->Arg(0)->Arg(1);
}
