// The picture layers that do per-pixel work every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/data.h"
#include "timeline/pictures.h"

namespace {

void BM_Magnify4xBilinear(benchmark::State& state)
{
    restoreData();
    std::vector<uint8_t> frame(320 * 200);
    for (auto _ : state) {
        magnify4xBilinear(DataPictures, frame.data());
        benchmark::DoNotOptimize(frame[0]);
    }
}
BENCHMARK(BM_Magnify4xBilinear)->Unit(benchmark::kMicrosecond);

} // namespace
