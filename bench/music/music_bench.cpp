// Playing and mixing a song at 48 kHz, reported as times faster than real
// time: the player's ticks on the platform's audio clock and the software
// card's mixer, exactly as the program runs them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/data.h"
#include "music/music.h"
#include "platform/platform.h"
#include "platform/soundcard.h"
#include "tests/music/modbuilder.h"

namespace {
alignas(64) uint8_t Block[16384];
constexpr uint32_t Frames = 4096;
constexpr uint32_t Seconds = 20;

void playSong(benchmark::State& state, std::vector<uint8_t> module)
{
    std::vector<float> out(2 * Frames);
    timerReset();
    soundcardPowerOff();
    if (!loadModule(module.data(), Block, 0x220, FrameInterval)) {
        state.SkipWithError("not a song module");
        return;
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        startPlayer(0);
        for (uint32_t done = 0; done < Seconds * OutputRate; done += Frames)
            timerRun(out.data(), Frames);
        benchmark::DoNotOptimize(out.data());
        stopPlayer();
        frames += Seconds * OutputRate;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / OutputRate, benchmark::Counter::kIsRate);
}

void busyModule(benchmark::State& state) { playSong(state, modbuild::busySong(8).build()); }

void showSong(benchmark::State& state)
{
    playSong(state, std::vector<uint8_t>(DataSong, DataSongEnd));
}
}

BENCHMARK(busyModule)->Unit(benchmark::kMillisecond);
BENCHMARK(showSong)->Unit(benchmark::kMillisecond);
