#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "raycast/lens.h"
#include "raycast/texture.h"
#include "startup/memory.h"

namespace {

class LensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapReset();
        layOutMemory();
        resetLens();
    }
    static uint32_t entry(int x, int y) { return LensTable[(y + 100) * 320 + x + 160]; }
};

} // namespace

TEST_F(LensTest, TableEntries)
{
    buildLensTable(LensEyeDistance);
    EXPECT_EQ(entry(-160, -100), 0u);
    EXPECT_EQ(entry(0, 0), 32896u);
    EXPECT_EQ(entry(159, 99), 65280u);
    EXPECT_EQ(entry(159, 0), 32782u);
    for (int i = 0; i < 64000; i++)
        ASSERT_LT(LensTable[i], 65536u) << i;
}

TEST_F(LensTest, OffsetCarriesIntoNextTextureRow)
{
    std::vector<uint8_t> tex(Texture256Bytes);
    for (size_t i = 0; i < tex.size(); i++)
        tex[i] = uint8_t(i ^ (i >> 8) * 3);
    std::vector<uint32_t> table(64000, 0);
    table[0] = 5 * 256 + 250;   // u = 250, v = 5
    table[1] = 65535;           // the last texel: the sum wraps to the start
    table[2] = 7 * 256 + 3;
    std::vector<uint8_t> frame(FrameBytes);
    remapLens(tex.data(), table.data(), 10, 0, frame.data());
    EXPECT_EQ(frame[0], tex[6 * 256 + 4]);
    EXPECT_EQ(frame[1], tex[9]);
    // Negative offsets keep their low eight bits: -300 is 212 columns, -1 is
    // 255 rows (one row up).
    remapLens(tex.data(), table.data(), -300, -1, frame.data());
    EXPECT_EQ(frame[2], tex[(6 * 256 + 215) & 0xFFFF]);
    EXPECT_EQ(frame[3], tex[255 * 256 + 212]);
}

TEST_F(LensTest, LayerSlidesTheTextureOnACircle)
{
    generatePlasma(RaycastPlasmaSeed, RaycastPlasmaAmplitude, PlasmaBits, RaycastTexture);
    buildLensTable(LensEyeDistance);
    std::vector<uint8_t> frame(FrameBytes), expected(FrameBytes), again(FrameBytes);
    // At angle 0 the offset is 300 columns (44 in the low bits) and no rows.
    lensLayer(frame.data(), 0);
    remapLens(RaycastTexture, LensTable, 44, 0, expected.data());
    EXPECT_TRUE(frame == expected);
    lensLayer(again.data(), 0);
    EXPECT_TRUE(again == frame);

    // Ticks accumulate one float addition each.
    lensLayer(frame.data(), 3);
    float angle = 0.0f;
    for (int i = 0; i < 3; i++)
        angle += 0.005f;
    EXPECT_EQ(LensState.angle, angle);
    lensLayer(frame.data(), 2);
    angle += 0.005f;
    angle += 0.005f;
    EXPECT_EQ(LensState.angle, angle);

    // Half a turn: ox = -300 (212 columns), oy = 0.
    LensState.angle = static_cast<float>(std::numbers::pi);
    lensLayer(frame.data(), 0);
    remapLens(RaycastTexture, LensTable, 212, 0, expected.data());
    EXPECT_TRUE(frame == expected);
}
