/*
 * Checks the plane and tunnel scenes against the values their events and layers leave in the
 * shared PlaneScene, TunnelScene and Vortex records. The fixture rebuilds every global the scenes
 * read before each test. The tests then fire events such as planeSceneReset, vortexBegin and
 * tunnelRoll by hand and compare layer output frame against frame. They also prove that one call
 * of n ticks equals several calls whose ticks add up to n. Frames start with different fill bytes,
 * so equal results mean every pixel was written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/data.h"
#include "raycast/raycaster.h"
#include "raycast/scenes.h"
#include "raycast/texture.h"
#include "raycast/vortex.h"
#include "startup/memory.h"
#include "timeline/random.h"

namespace {

class SceneTest : public ::testing::Test {
protected:
    // Data is restored before the heap is laid out again, so pictures that an earlier reset scaled
    // in place start from their stored values. Reseeding the random state makes vortexBegin draw
    // the same cloud in every test.
    void SetUp() override
    {
        restoreData();
        heapReset();
        layOutMemory();
        buildBlobSprite();
        resetPlaneScene();
        resetTunnelScene();
        resetVortex();
        RandomState = RandomSeed;
    }
    void TearDown() override { restoreData(); }

    // The two buffers start with different fill bytes, so frame == other after drawing holds only
    // if both calls wrote every byte.
    std::vector<uint8_t> frame = std::vector<uint8_t>(FrameBytes, 0xCD);
    std::vector<uint8_t> other = std::vector<uint8_t>(FrameBytes, 0x3C);

    static bool sameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
    // Returns true only when every byte in rows y0 to y1 - 1 of the 320-wide frame is zero; (0,
    // 200) covers the whole frame.
    static bool anyBlack(const uint8_t* f, int y0, int y1)
    {
        for (int i = y0 * 320; i < y1 * 320; i++)
            if (f[i] != 0)
                return false;
        return true;
    }
};

} // namespace

TEST_F(SceneTest, ResetBuildsTextureAndScalesPictures)
{
    // Copied before any reset, because planeSceneReset multiplies the picture bytes in place.
    std::vector<uint8_t> pictures(DataPictures, DataPicturesEnd);
    ASSERT_EQ(pictures.size(), 24000u);
    // Even after two resets, each byte is multiplied by 16 only once, truncated to 8 bits (3
    // becomes 48 and 20 becomes 64), so a second reset must not scale again.
    for (int k = 0; k < 2; k++)
        planeSceneReset();
    for (size_t i = 0; i < pictures.size(); i++)
        ASSERT_EQ(DataPictures[i], uint8_t(pictures[i] * 16)) << i;

    std::vector<uint8_t> plasma(Texture256Bytes);
    // Plasma made with the first PlasmaCase arguments must equal the raycast texture that the
    // reset built.
    generatePlasma(0x1E228, 500, 6, plasma.data());
    EXPECT_TRUE(sameBytes(plasma.data(), RaycastTexture, Texture256Bytes));
    EXPECT_EQ(PlaneScene.velocity.z, -40.0f);
    EXPECT_EQ(PlaneScene.ax, 0.5f);
    EXPECT_EQ(PlaneScene.planesEnabled, 1);
    EXPECT_EQ(PlaneScene.ceilingEnabled, 0);
}

TEST_F(SceneTest, EventsKeepWhatTheyDoNotName)
{
    planeSceneReset();
    uint8_t* heapBefore = HeapTop;
    // vortexBegin takes room for 500 particles from the top of the heap and enables the vortex in
    // the plane scene.
    vortexBegin();
    EXPECT_EQ(Vortex.count, 500u);
    EXPECT_EQ(HeapTop - heapBefore, ptrdiff_t(500 * sizeof(VortexParticle)));
    EXPECT_EQ(PlaneScene.vortexEnabled, 1);

    planeSceneLayer(frame.data(), 7);
    // Seven ticks leave anchor.z at -493. The drift then zeroes the anchor's velocity without
    // moving the anchor back, sets velocity.x to 1 and keeps velocity.z at -40.
    planeSceneDrift();
    EXPECT_EQ(PlaneScene.velocity.x, 1.0f);
    EXPECT_EQ(PlaneScene.velocity.z, -40.0f);        // keeps V.z
    EXPECT_EQ(PlaneScene.anchor.z, -500.0f + 7.0f);  // W stops, A stays
    EXPECT_EQ(PlaneScene.anchorVelocity.z, 0.0f);

    vortexSolo();
    PlaneScene.sx = 0.25f;   // let the angles run for a while
    planeSceneLayer(frame.data(), 4);
    const float ax = PlaneScene.ax;
    // After the spin the angle holds where four ticks left it, the ceiling is on, the planes stay
    // on and the vortex is off.
    planeSceneSpin();
    EXPECT_EQ(PlaneScene.ax, ax);   // spins on from where it stood
    EXPECT_EQ(PlaneScene.sz, -0.005f);
    EXPECT_EQ(PlaneScene.ceilingEnabled, 1);
    EXPECT_EQ(PlaneScene.planesEnabled, 1);
    EXPECT_EQ(PlaneScene.vortexEnabled, 0);

    tunnelReset();
    tunnelRoll();
    EXPECT_EQ(TunnelScene.vz, 20.0f);
    EXPECT_EQ(TunnelScene.sx, 0.003f);
    EXPECT_EQ(TunnelScene.sz, 0.001f);
}

TEST_F(SceneTest, ZeroTicksRedrawsAndSplitTicksMatchOneCall)
{
    planeSceneReset();
    vortexBegin();
    planeSceneDrift();
    PlaneScene.sx = 0.01f;
    PlaneScene.sz = 0.002f;
    PlaneScene.ceilingEnabled = 1;
    // Snapshot of the record and the particle cloud, since a layer call with ticks advances both.
    const PlaneSceneRecord start = PlaneScene;
    std::vector<VortexParticle> cloud(Vortex.particles, Vortex.particles + Vortex.count);

    // Zero ticks must still redraw: two calls over different fill bytes give identical frames.
    planeSceneLayer(frame.data(), 0);
    planeSceneLayer(other.data(), 0);
    EXPECT_TRUE(frame == other);

    planeSceneLayer(frame.data(), 5);
    const PlaneSceneRecord afterOne = PlaneScene;
    std::vector<VortexParticle> cloudOne(Vortex.particles, Vortex.particles + Vortex.count);

    // Rewind to the snapshot and spend the same five ticks as 2 + 3. The record, the cloud and the
    // last frame must all match the single call.
    PlaneScene = start;
    std::copy(cloud.begin(), cloud.end(), Vortex.particles);
    planeSceneLayer(other.data(), 2);
    planeSceneLayer(other.data(), 3);
    EXPECT_TRUE(sameBytes(&PlaneScene, &afterOne, sizeof afterOne));
    EXPECT_TRUE(sameBytes(Vortex.particles, cloudOne.data(), cloudOne.size() * sizeof(VortexParticle)));
    EXPECT_TRUE(frame == other);

    // The tunnel too.
    tunnelReset();
    tunnelRoll();
    const TunnelSceneRecord tunnelStart = TunnelScene;
    // Six ticks spent as 0 + 1 + 5 must leave the same tunnel record and the same frame.
    tunnelSceneLayer(frame.data(), 6);
    const TunnelSceneRecord tunnelOne = TunnelScene;
    TunnelScene = tunnelStart;
    tunnelSceneLayer(other.data(), 0);
    tunnelSceneLayer(other.data(), 1);
    tunnelSceneLayer(other.data(), 5);
    EXPECT_TRUE(sameBytes(&TunnelScene, &tunnelOne, sizeof tunnelOne));
    EXPECT_TRUE(frame == other);
}

TEST_F(SceneTest, WhatThePlaneSceneShows)
{
    planeSceneReset();
    // Nothing enabled: black, whatever the frame held.
    PlaneScene.planesEnabled = 0;
    planeSceneLayer(frame.data(), 1);
    EXPECT_TRUE(anyBlack(frame.data(), 0, 200));

    // Floor only with a level camera: the upper half stays black.
    PlaneScene.planesEnabled = 1;
    PlaneScene.ax = 0.0f;
    // Rows 0 to 95 must be black and rows 104 to 199 must hold some floor; the rows between, near
    // the horizon, are not checked.
    planeSceneLayer(frame.data(), 0);
    EXPECT_TRUE(anyBlack(frame.data(), 0, 96));
    EXPECT_FALSE(anyBlack(frame.data(), 104, 200));

    // The ceiling fills the other half.
    planeSceneSpin();
    PlaneScene.ax = PlaneScene.ay = PlaneScene.az = 0.0f;
    planeSceneLayer(frame.data(), 0);
    // Near rows at the top and bottom are lit; rows by the horizon fade out.
    for (int i = 0; i < GridColumns; i++) {
        // gridLight holds one value per grid point, GridColumns per grid row. Grid rows 0 to 2 and
        // 23 to 25 must be lit in every column.
        for (int j : {0, 1, 2, 23, 24, 25})
            ASSERT_GT(gridLight[j * GridColumns + i], 0) << i << "," << j;
    }
    EXPECT_FALSE(anyBlack(frame.data(), 0, 80));

    // The vortex alone: the cloud over black, placed by the anchor.
    vortexBegin();
    vortexSolo();
    // The cloud is restored after the layer call so that drawVortex below steps the same particles
    // by the same two ticks.
    std::vector<VortexParticle> cloud(Vortex.particles, Vortex.particles + Vortex.count);
    planeSceneLayer(frame.data(), 2);
    std::copy(cloud.begin(), cloud.end(), Vortex.particles);
    // Hand-built expectation: drawVortex over black, with Euler angles (0.5, 0, 0) and the
    // translation set to (0, 0, -100).
    Matrix4x4 m;
    matEuler(0.5f, 0.0f, 0.0f, m);
    m.m[12] = 0.0f;
    m.m[13] = 0.0f;
    m.m[14] = -100.0f;
    std::fill(other.begin(), other.end(), 0);
    drawVortex(2, m, other.data());
    EXPECT_TRUE(frame == other);
    EXPECT_FALSE(anyBlack(frame.data(), 0, 200));
}

TEST_F(SceneTest, TunnelSlidesFourTexelsPerTick)
{
    planeSceneReset();
    tunnelReset();
    tunnelSceneLayer(frame.data(), 0);
    std::vector<int32_t> before(gridU, gridU + GridPoints);
    // One tick moves position.z by 20 and each grid u by 1024 ± 1, which is four texels at 256
    // units each.
    tunnelSceneLayer(frame.data(), 1);
    EXPECT_EQ(TunnelScene.position.z, 20.0f);
    EXPECT_EQ(TunnelScene.position.x, 0.0f);
    for (int k = 0; k < GridPoints; k++)
        ASSERT_NEAR(gridU[k] - before[k], 4 * 256, 1) << k;
}
