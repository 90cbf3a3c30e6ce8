// Per-frame cost of the ray-cast layers and the start-up cost of their tables.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/data.h"
#include "raycast/lens.h"
#include "raycast/scenes.h"
#include "raycast/texture.h"
#include "raycast/vortex.h"
#include "startup/memory.h"
#include "timeline/random.h"

namespace {

// Puts the shared state back to what start-up leaves: the stored data is restored, the heap is
// emptied and laid out again, the blob sprite and lens table are rebuilt, every scene is reset and
// the random generator is reseeded. Each benchmark then starts its frames from the same state and
// the same random draws.
void setUp()
{
    restoreData();
    heapReset();
    layOutMemory();
    buildBlobSprite();
    buildLensTable(LensEyeDistance);
    resetPlaneScene();
    resetTunnelScene();
    resetLens();
    resetVortex();
    RandomState = RandomSeed;
    planeSceneReset();
}

// The floor flight with the 500-particle vortex in it (order 4 on).
void BM_PlaneSceneWithVortex(benchmark::State& state)
{
    setUp();
    // Started only after setUp, so the vortex begins in freshly reset scenes and a freshly
    // laid-out heap.
    vortexBegin();
    std::vector<uint8_t> frame(FrameBytes);
    for (auto _ : state) {
        // Each iteration draws one frame and advances the scene by one tick, so the time is an
        // average over a run of consecutive frames rather than one frame repeated.
        planeSceneLayer(frame.data(), 1);
        benchmark::DoNotOptimize(frame.data());
    }
    // The layers can change stored blocks in place; putting them back leaves the stored data as
    // the benchmarks that run after this one expect.
    restoreData();
}
BENCHMARK(BM_PlaneSceneWithVortex)->Unit(benchmark::kMicrosecond);

// The vortex alone near the camera (order 21:32 on): the most blob pixels.
void BM_VortexSolo(benchmark::State& state)
{
    setUp();
    vortexBegin();
    // Called after vortexBegin, on the vortex that call has just started.
    vortexSolo();
    std::vector<uint8_t> frame(FrameBytes);
    for (auto _ : state) {
        planeSceneLayer(frame.data(), 1);
        benchmark::DoNotOptimize(frame.data());
    }
    restoreData();
}
BENCHMARK(BM_VortexSolo)->Unit(benchmark::kMicrosecond);

// Floor and ceiling, no vortex (the spin from order 27 on).
void BM_PlaneSceneSpin(benchmark::State& state)
{
    setUp();
    // No vortexBegin here, so this run draws only floor and ceiling.
    planeSceneSpin();
    std::vector<uint8_t> frame(FrameBytes);
    for (auto _ : state) {
        planeSceneLayer(frame.data(), 1);
        benchmark::DoNotOptimize(frame.data());
    }
    restoreData();
}
BENCHMARK(BM_PlaneSceneSpin)->Unit(benchmark::kMicrosecond);

void BM_TunnelScene(benchmark::State& state)
{
    setUp();
    // Reset before the roll, so the roll starts from the tunnel's initial state.
    tunnelReset();
    tunnelRoll();
    std::vector<uint8_t> frame(FrameBytes);
    for (auto _ : state) {
        tunnelSceneLayer(frame.data(), 1);
        benchmark::DoNotOptimize(frame.data());
    }
    restoreData();
}
BENCHMARK(BM_TunnelScene)->Unit(benchmark::kMicrosecond);

void BM_LensLayer(benchmark::State& state)
{
    // Relies on the lens table that setUp builds; nothing lens-specific is set up here.
    setUp();
    std::vector<uint8_t> frame(FrameBytes);
    for (auto _ : state) {
        lensLayer(frame.data(), 1);
        benchmark::DoNotOptimize(frame.data());
    }
    restoreData();
}
BENCHMARK(BM_LensLayer)->Unit(benchmark::kMicrosecond);

void BM_BuildLensTable(benchmark::State& state)
{
    // No restoreData or scene resets: only the table build is timed, and each iteration builds
    // into the same LensTable.
    heapReset();
    layOutMemory();
    for (auto _ : state) {
        buildLensTable(LensEyeDistance);
        benchmark::DoNotOptimize(LensTable);
    }
}
BENCHMARK(BM_BuildLensTable)->Unit(benchmark::kMillisecond);

void BM_RaycastPlasma(benchmark::State& state)
{
    // Needs no setUp: the generator writes only into this local buffer.
    std::vector<uint8_t> tex(Texture256Bytes);
    for (auto _ : state) {
        generatePlasma(RaycastPlasmaSeed, RaycastPlasmaAmplitude, PlasmaBits, tex.data());
        benchmark::DoNotOptimize(tex.data());
    }
}
BENCHMARK(BM_RaycastPlasma)->Unit(benchmark::kMillisecond);

void BM_SlotPlasma(benchmark::State& state)
{
    std::vector<uint8_t> tex(Texture256Bytes);
    for (auto _ : state) {
        // The same generator and output size as BM_RaycastPlasma, with its own seed and amplitude.
        generatePlasma(0x84AA21, 700, PlasmaBits, tex.data());
        benchmark::DoNotOptimize(tex.data());
    }
}
BENCHMARK(BM_SlotPlasma)->Unit(benchmark::kMillisecond);

// Everything start-up builds for these effects: lens table, blob sprite and
// the whole texture set (eight tile enlargements and the slot plasma).
void BM_StartupTables(benchmark::State& state)
{
    heapReset();
    layOutMemory();
    // Heap top after layout; each iteration rewinds to it so the builds take the same heap space
    // every time instead of stacking up.
    uint8_t* top = HeapTop;
    for (auto _ : state) {
        // Restored first so each build reads the stored blocks unchanged by the previous
        // iteration.
        restoreData();
        HeapTop = top;
        buildLensTable(LensEyeDistance);
        buildBlobSprite();
        buildTextureSet();
        benchmark::DoNotOptimize(TextureSlotTable[8]);
    }
    // The builds may leave stored blocks changed; restoring them here spares later benchmarks.
    restoreData();
}
BENCHMARK(BM_StartupTables)->Unit(benchmark::kMillisecond);

} // namespace
