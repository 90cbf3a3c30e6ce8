#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raycast/raycaster.h"
#include "raycast/scenes.h"
#include "startup/memory.h"

namespace {

class RayGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapReset();
        layOutMemory();
    }
    static int at(int i, int j) { return j * GridColumns + i; }
    static void fillGrid(int32_t value)
    {
        for (int k = 0; k < GridPoints; k++)
            gridU[k] = gridV[k] = gridLight[k] = value;
    }
};

struct GridValue {
    int i, j;
    int32_t u, v, light;
};

void expectGrid(const GridValue& g)
{
    SCOPED_TRACE(testing::Message() << "grid point (" << g.i << ", " << g.j << ")");
    int k = g.j * GridColumns + g.i;
    EXPECT_NEAR(gridU[k], g.u, 1);
    EXPECT_NEAR(gridV[k], g.v, 1);
    EXPECT_NEAR(gridLight[k], g.light, 1);
}

} // namespace

TEST_F(RayGridTest, FloorSeenFromTiltedCamera)
{
    Matrix4x4 m;
    matEuler(0.5f, 0, 0, m);
    castPlane(FloorPlane, {0, 0, 0}, m);
    for (const GridValue& g : {GridValue{20, 0, 0, -82704, 32589}, GridValue{20, 25, 0, -11325, 58604},
                               GridValue{0, 25, 9285, -11325, 57682}})
        expectGrid(g);
    // Every ray meets the floor, and the bottom rows are brighter than the top.
    for (int i = 0; i < GridColumns; i++) {
        EXPECT_GT(gridLight[at(i, 0)], 0);
        EXPECT_GT(gridLight[at(i, 25)], gridLight[at(i, 0)]);
    }
}

TEST_F(RayGridTest, FloorWithLevelCameraOnlyFillsLowerHalf)
{
    fillGrid(12345);
    Matrix4x4 m;
    matIdentity(m);
    castPlane(FloorPlane, {0, 0, 0}, m);
    for (int j = 0; j < GridRows; j++) {
        for (int i = 0; i < GridColumns; i++) {
            if (j <= 12) {
                // Rows 0..12 look up (y <= 0): untouched (row 12 is parallel).
                ASSERT_EQ(gridU[at(i, j)], 12345) << i << "," << j;
                ASSERT_EQ(gridLight[at(i, j)], 12345) << i << "," << j;
            } else {
                ASSERT_NE(gridLight[at(i, j)], 12345) << i << "," << j;
            }
        }
    }
}

TEST_F(RayGridTest, CylinderWithCameraOnAxis)
{
    fillGrid(-7);
    Matrix4x4 m;
    matIdentity(m);
    castCylinder(TunnelRadius, {0, 0, 0}, m);
    // (20, 0) hits straight above the axis: theta = pi gives 65536.
    for (const GridValue& g : {GridValue{20, 0, 36307, 65536, 50202}, GridValue{0, 12, 22685, 33289, 55046},
                               GridValue{40, 12, 22685, 33289, 55046}})
        expectGrid(g);
    // Inside the cylinder no ray misses.
    for (int k = 0; k < GridPoints; k++)
        ASSERT_NE(gridLight[k], -7) << k;
}

TEST_F(RayGridTest, InterpolatesBlocksWithFloorSteps)
{
    std::vector<uint8_t> tex(65536);
    for (size_t i = 0; i < tex.size(); i++)
        tex[i] = uint8_t((i * 7 + (i >> 8) * 13) & 63);
    // Light falls from full at the top-left grid point to 0 at its right and
    // lower neighbours: the floor-rounded steps overshoot below 0.
    fillGrid(0);
    gridLight[at(0, 0)] = 65280 - 7;
    gridU[at(1, 0)] = 8 * 256;   // one texel per pixel along the row
    gridU[at(1, 1)] = 8 * 256;
    gridV[at(0, 1)] = 8 * 256;   // one texel per row down the block
    gridV[at(1, 1)] = 8 * 256;
    std::vector<uint8_t> frame(FrameBytes, 0xEE);
    interpolateGrid(tex.data(), frame.data());

    const int32_t step = (0 - (65280 - 7)) >> 3;   // -8160 (rounded down)
    for (int r = 0; r < 8; r++) {
        int32_t left = 65280 - 7 + r * step;
        int32_t dl = (0 - left) >> 3;
        for (int c = 0; c < 8; c++) {
            int32_t light = left + c * dl;
            int texel = tex[r * 256 + c];
            uint8_t want = uint8_t(((light >> 8) * texel) >> 8);
            ASSERT_EQ(frame[r * 320 + c], want) << c << "," << r;
        }
    }
    // Everywhere else the light is 0: black.
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            if (x >= 8 || y >= 8) {
                ASSERT_EQ(frame[y * 320 + x], 0) << x << "," << y;
            }
        }
    }
}

TEST_F(RayGridTest, LightUnderflowBetweenLitAndUnlitPoints)
{
    std::vector<uint8_t> tex(65536, 40);
    tex[6] = 0;
    fillGrid(0);
    // Light 10 next to 0: the step is floor(-10 / 8) = -2, so pixels 6 and 7
    // of the row fall to -2 and -4, whose integer brightness is -1.
    gridLight[at(0, 0)] = 10;
    gridU[at(1, 0)] = 8 * 256;
    std::vector<uint8_t> frame(FrameBytes, 0xEE);
    interpolateGrid(tex.data(), frame.data());
    const uint8_t firstRow[8] = {0, 0, 0, 0, 0, 0, 0, 255};   // texel 0 at pixel 6 stays 0
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(frame[c], firstRow[c]) << c;
    // A pixel on a grid point with light 0 is black whatever its texel.
    EXPECT_EQ(frame[8], 0);
}

TEST_F(RayGridTest, TextureCoordinatesWrap)
{
    std::vector<uint8_t> tex(65536);
    for (size_t i = 0; i < tex.size(); i++)
        tex[i] = uint8_t(i * 31 + 5);
    fillGrid(0);
    const int32_t full = 65280;
    // One block at full light whose corners lie far outside 0..255 texels.
    const int k[4] = {at(5, 3), at(6, 3), at(5, 4), at(6, 4)};
    for (int n : k) {
        gridLight[n] = full;
        gridU[n] = 65536 * 3 + 10 * 256 + 0x80;   // texel column 10
        gridV[n] = -65536 + 20 * 256;             // texel row 20
    }
    std::vector<uint8_t> frame(FrameBytes);
    interpolateGrid(tex.data(), frame.data());
    uint8_t texel = tex[20 * 256 + 10];
    EXPECT_EQ(frame[24 * 320 + 40], uint8_t((255 * texel) >> 8));
    EXPECT_EQ(frame[31 * 320 + 47], uint8_t((255 * texel) >> 8));
}
