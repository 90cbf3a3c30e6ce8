// Polygon frames along the show's camera paths: each iteration draws every
// frame of a flight (or one turn of the spinning object) 50 ticks apart, with
// the layer's full work (picture and depth clears, transform, rasterization).
// The counters give the median and the worst frame of the path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "data/data.h"
#include "polygon/scenes.h"
#include "startup/memory.h"
#include "timeline/routines.h"
#include "timeline/timeline.h"

namespace {

constexpr uint32_t Step = 50;

void setUp()
{
    restoreData();
    heapReset();
    layOutMemory();
    resetPolyEngine();
    resetPolyScenes();
    initPolyEngine();
    flyThroughSetup();
    spinObjectSetup();
}

template <typename Reset>
void runFrames(benchmark::State& state, LayerFn layer, Reset reset, uint32_t ticks)
{
    setUp();
    // Per frame of the path, the fastest of its runs: the machine's other
    // work only ever adds time, so this is the frame's own cost.
    std::vector<double> times((ticks + Step - 1) / Step, 1e30);
    uint8_t* frame = LayerFrames[0];
    for (auto _ : state) {
        reset();
        for (uint32_t t = 0, i = 0; t < ticks; t += Step, i++) {
            auto start = std::chrono::steady_clock::now();
            layer(frame, t == 0 ? 0 : Step);
            auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(frame[0]);
            times[i] = std::min(times[i], std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["frames"] = double(times.size());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["worst_us"] = times.back();
}

// Back to the start of a path without taking new memory.
void restartFlight(FlightId id)
{
    CameraFlight& f = PolyScene.flight[id];
    f.t = 0.0f;
    f.positionCursor = f.targetCursor = f.rollCursor = 0;
}

void restartSpin()
{
    SpinObjectState& s = PolyScene.spin;
    s.ax = s.ay = s.az = 0.0f;
}

void BM_FlightA(benchmark::State& state) { runFrames(state, flightLayerA, [] { restartFlight(FlightA); }, 10 * 1001); }
void BM_FlightB(benchmark::State& state) { runFrames(state, flightLayerB, [] { restartFlight(FlightB); }, 3 * 1001); }
void BM_FlightC(benchmark::State& state) { runFrames(state, flightLayerC, [] { restartFlight(FlightC); }, 3 * 1001); }
// One whole turn about y.
void BM_SpinningObject(benchmark::State& state) { runFrames(state, spinObjectLayer, restartSpin, 1600); }

} // namespace

BENCHMARK(BM_FlightA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlightB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlightC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpinningObject)->Unit(benchmark::kMillisecond);
