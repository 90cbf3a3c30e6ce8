/*
 * Checks that the timer emulation fires interrupts on exact output samples, whatever the size of
 * each run call, and that the WAV writer produces a correct header and clipped 16-bit samples. The
 * timer tests follow a fixed order: reset, install a handler, program an interval, run, then
 * remove the handler. The recording handler logs timerSamples() at each interrupt and reprograms
 * the same interval, so the log holds the sample number of each interrupt.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace {
std::vector<uint64_t> seen;
uint32_t nextInterval;

void recordInterrupt()
{
    seen.push_back(timerSamples());
    programTimer(nextInterval);
}

std::vector<uint64_t> runInBlocks(uint32_t interval, uint32_t block, uint32_t total)
{
    timerReset();
    seen.clear();
    nextInterval = interval;
    installTimerHandler(recordInterrupt);
    programTimer(interval);
    // Only whole blocks are run, so the last one can pass total: 960000 samples in blocks of 4096
    // take 235 blocks.
    for (uint32_t done = 0; done < total; done += block)
        timerRun(nullptr, block);
    removeTimerHandler();
    return seen;
}
}

// Interrupt k of a steady interval I falls on the first output sample at or
// after k * I / 1193182 s, exactly: the counts are never rounded per interval.
TEST(Timer, InterruptsFallOnExactSamples)
{
    std::vector<uint64_t> s = runInBlocks(20296, 4096, 48000 * 20);
    ASSERT_GT(s.size(), 1000u);
    for (size_t k = 0; k < s.size(); k++) {
        uint64_t count = uint64_t(k + 1) * 20296;
        // This is the ceiling of count·48000/1193182. The first interrupt, at 20296 counts, gives
        // 974208000/1193182 ≈ 816.5, so it falls on sample 817.
        ASSERT_EQ(s[k], (count * 48000 + 1193181) / 1193182) << k;
    }
}

TEST(Timer, BlockSizeDoesNotMoveInterrupts)
{
    std::vector<uint64_t> big = runInBlocks(16825, 4096, 4096 * 30);
    EXPECT_EQ(runInBlocks(16825, 1, 4096 * 30), big);
    EXPECT_EQ(runInBlocks(16825, 64, 4096 * 30), big);
}

TEST(Timer, UnprogrammedTimerRepeatsItsInterval)
{
    timerReset();
    // It is static so the capture-less lambda can reach it.
    static int calls;
    calls = 0;
    installTimerHandler([] { calls++; });
    programTimer(0);   // 65536 counts: about 18.2 interrupts per second
    timerRun(nullptr, 48000 * 10);
    removeTimerHandler();
    // Ten seconds are 11931820 counts, and dividing by 65536 gives 182.07, so 182 interrupts.
    EXPECT_EQ(calls, 182);
}

TEST(Files, WavHeaderAndClipping)
{
    std::string path = testing::TempDir() + "rain_test.wav";
    WavWriter w;
    ASSERT_TRUE(wavOpen(w, path, 48000));
    const float samples[6] = {0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f};
    wavWrite(w, samples, 3);
    ASSERT_TRUE(wavClose(w));
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 44u + 12u);
    auto le32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    EXPECT_EQ(le32(4), 36u + 12u);
    EXPECT_EQ(le32(24), 48000u);
    EXPECT_EQ(le32(40), 12u);
    // Samples are scaled by 32767 and clipped: 0.5 gives 16384 and -1.0 gives -32767, but -2.0
    // clips to -32768.
    const int16_t expected[6] = {0, 32767, -32767, 32767, -32768, 16384};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(int16_t(b[44 + 2 * i] | b[45 + 2 * i] << 8), expected[i]) << i;
    std::remove(path.c_str());
}
