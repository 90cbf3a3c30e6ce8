/*
 * Checks the frame filters on 320 by 200 byte frames: the plain and drift blurs, the shake
 * envelope and row copy, and the timeline events that put filters into the two post-filter slots.
 * The blur tests compare against a plain per-pixel walk, so any change to the filters' order of
 * reads shows up here. The shake copy test calls heapReset and layOutMemory before scratchFrame,
 * and it resets RandomState to RandomSeed before each run so the row draws can be replayed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "startup/filters.h"
#include "startup/memory.h"
#include "timeline/random.h"
#include "timeline/routines.h"
#include "timeline/timeline.h"

namespace {
// A black frame with one lit pixel at row 100, column 160, far enough from every edge that no
// wrap-around reaches it.
std::vector<uint8_t> singlePixel(uint8_t value)
{
    std::vector<uint8_t> img(64000, 0);
    img[100 * 320 + 160] = value;
    return img;
}

// Frames are row-major with 320 bytes per row.
int at(const std::vector<uint8_t>& img, int row, int col) { return img[row * 320 + col]; }
}

TEST(BlurFilter, SinglePixelSmearsUpAndLeft)
{
    std::vector<uint8_t> img = singlePixel(64);
    EXPECT_EQ(blurFilter(img.data()), img.data());
    // The walk runs from the last pixel backwards, so right and lower neighbours are already
    // blurred while left and upper ones are not. (100,161) sees the old 64 on its left and gets
    // 16, and (101,160) sees it above and also gets 16. The lit pixel itself then reads (16 + 0 +
    // 16 + 0) / 4 = 8.
    const int expected[4][4] = {{0, 0, 1, 1}, {0, 1, 3, 4}, {1, 3, 8, 16}, {1, 4, 16, 0}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(at(img, 98 + r, 158 + c), expected[r][c]) << "row " << 98 + r << " col " << 158 + c;
    // Nothing reaches further right or down than one step.
    for (int r = 102; r < 200; r++)
        for (int c = 0; c < 320; c++)
            ASSERT_EQ(at(img, r, c), 0);
}

// Four equal neighbours average back to the same value (4 * 37 / 4 = 37), so the interior must not
// change; the two top and bottom rows and the side columns are not checked.
TEST(BlurFilter, ConstantImageStaysConstantAwayFromEdges)
{
    std::vector<uint8_t> img(64000, 37);
    blurFilter(img.data());
    for (int r = 2; r < 198; r++)
        for (int c = 1; c < 319; c++)
            ASSERT_EQ(at(img, r, c), 37) << r << "," << c;
}

TEST(DriftBlurFilter, SinglePixelLeavesTwelveTrailPixels)
{
    std::vector<uint8_t> img = singlePixel(64);
    driftBlurFilter(img.data());
    struct P { int row, col, value; };
    // With drift, the right neighbour is replaced by the pixel 4901 bytes ahead. (85,60) is 4901
    // bytes before (100,161), which holds 16 by then, so it gets 16 / 4 = 4. (85,59) then reads 4
    // from the lit pixel and 4 from (86,59), giving 2.
    const P expected[] = {{100, 161, 16}, {101, 160, 16}, {100, 160, 4}, {99, 161, 4}, {85, 60, 4}, {86, 59, 4},
                          {85, 59, 2},   {84, 60, 2},    {99, 160, 1},  {98, 161, 1}, {70, 278, 1}, {69, 279, 1}};
    std::vector<uint8_t> want(64000, 0);
    for (const P& p : expected)
        want[p.row * 320 + p.col] = uint8_t(p.value);
    for (int i = 0; i < 64000; i++)
        ASSERT_EQ(img[i], want[i]) << "row " << i / 320 << " col " << i % 320;
}

TEST(BlurFilters, MatchThePixelByPixelWalkOnANoisyImage)
{
    // The walk written out plainly, one pixel at a time from the end, with
    // neighbours outside the frame reading as the pixel itself.
    auto reference = [](std::vector<uint8_t> img, uint32_t firstOffset) {
        // Outside the frame the walk reads the pixel's own current value; masking with 0xFFFF
        // turns i - 320 near the top into a large index that fails the bound.
        auto get = [&](uint32_t i, uint32_t self) { return i < 64000 ? img[i] : img[self]; };
        // Pixel 0 is never rewritten because the loop stops at 1.
        for (uint32_t i = 63999; i >= 1; i--)
            img[i] = uint8_t((get((i + firstOffset) & 0xFFFF, i) + get((i - 1) & 0xFFFF, i) +
                              get((i + 320) & 0xFFFF, i) + get((i - 320) & 0xFFFF, i)) / 4);
        return img;
    };
    std::vector<uint8_t> noise(64000);
    uint32_t x = 12345;
    for (uint8_t& p : noise) {
        x = x * 1103515245u + 12345u;
        p = uint8_t(x >> 24);   // the whole byte range, not only the grey levels
    }
    for (int drift = 0; drift < 2; drift++) {
        std::vector<uint8_t> img = noise;
        (drift ? driftBlurFilter : blurFilter)(img.data());
        // 4901 is 15 rows and 101 columns ahead; the plain blur uses the next byte.
        const std::vector<uint8_t> want = reference(noise, drift ? 4901 : 1);
        for (int i = 0; i < 64000; i++)
            ASSERT_EQ(img[i], want[i]) << (drift ? "drift " : "") << "row " << i / 320 << " col " << i % 320;
    }
}

TEST(ShakeFilter, AmplitudeEnvelope)
{
    // The amplitude rises by 7 per tick to 245 at tick 35 and falls by 7 per tick to 0 at tick 70.
    // It stays 0 afterwards, including at the largest tick count.
    const struct { uint32_t ticks; int32_t amplitude; } cases[] = {
        {0, 0}, {1, 7}, {35, 245}, {36, 238}, {69, 7}, {70, 0}, {71, 0}, {1000, 0}, {0xFFFFFFFFu, 0}};
    for (auto c : cases)
        EXPECT_EQ(shakeAmplitude(c.ticks), c.amplitude) << c.ticks;
}

TEST(ShakeFilter, CopiesRowsWithinTheFrame)
{
    heapReset();
    layOutMemory();
    std::vector<uint8_t> img(64000);
    for (int i = 0; i < 64000; i++)
        img[i] = uint8_t(i * 7 + i / 320);
    uint8_t* scratch = scratchFrame();
    // 0xAA marks bytes the copy must leave alone.
    std::memset(scratch, 0xAA, 64000);

    // Amplitude 0: rows 1..198 are the input, rows 0 and 199 untouched.
    RandomState = RandomSeed;
    shakeCopy(img.data(), scratch, 0);
    EXPECT_EQ(std::memcmp(scratch + 320, img.data() + 320, 198 * 320), 0);
    EXPECT_EQ(scratch[0], 0xAA);
    EXPECT_EQ(scratch[199 * 320 + 319], 0xAA);
    EXPECT_NE(RandomState, RandomSeed);   // one draw per row, amplitude or not

    // Full amplitude: every row is a 320-byte run of the source, offset by
    // ((r - 25) * 245) >> 8 for the row's draw r.
    RandomState = RandomSeed;
    std::vector<int32_t> offsets;
    for (int y = 1; y <= 198; y++)
        offsets.push_back(((int32_t(nextRandom(50)) - 25) * 245) >> 8);
    RandomState = RandomSeed;
    shakeCopy(img.data(), scratch, 245);
    for (int y = 1; y <= 198; y++) {
        int32_t o = offsets[y - 1];
        ASSERT_GE(o, -24);
        ASSERT_LE(o, 22);
        // Each row is a 320-byte run starting o bytes from the row's own start; with |o| at most
        // 24 and rows 1 to 198 only, the run stays inside the source.
        ASSERT_EQ(std::memcmp(scratch + y * 320, img.data() + y * 320 + o, 320), 0) << y;
    }
}

TEST(TimelineEvents, BlurAndShakeSlots)
{
    PostFilterSlots[0] = blurFilter;
    PostFilterSlots[1] = noOpFilter;
    selectDriftBlur();
    EXPECT_EQ(PostFilterSlots[0], driftBlurFilter);
    selectPlainBlur();
    EXPECT_EQ(PostFilterSlots[0], blurFilter);

    // 5 is a marker: arming must overwrite it with 1000, which the envelope maps to amplitude 0.
    EffectTicks.store(5);
    shakeArm();
    EXPECT_EQ(PostFilterSlots[1], shakeFilter);
    EXPECT_EQ(EffectTicks.load(), 1000u);   // armed at amplitude 0
    // Triggering restarts the envelope clock at 0, from which the amplitude rises again.
    shakeTrigger();
    EXPECT_EQ(EffectTicks.load(), 0u);
    shakeOff();
    // Turning shake off a second time must leave the slot on noOpFilter.
    shakeOff();
    EXPECT_EQ(PostFilterSlots[1], noOpFilter);
    shakeTrigger();   // while off: only the clock changes
    EXPECT_EQ(PostFilterSlots[1], noOpFilter);
}
