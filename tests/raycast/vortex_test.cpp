#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "raycast/vortex.h"
#include "startup/memory.h"
#include "timeline/random.h"

namespace {

class VortexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapReset();
        layOutMemory();
        resetVortex();
        buildBlobSprite();
        RandomState = RandomSeed;
    }
    // Rows and columns of the frame that hold a non-zero pixel.
    static void extent(const std::vector<uint8_t>& f, int& x0, int& x1, int& y0, int& y1)
    {
        x0 = y0 = 1000;
        x1 = y1 = -1;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if (f[y * 320 + x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
    }
};

std::vector<uint8_t> solidSprite(uint8_t value)
{
    return std::vector<uint8_t>(1024, value);
}

} // namespace

TEST_F(VortexTest, BlobSprite)
{
    int nonZero = 0, sum = 0;
    for (int i = 0; i < 1024; i++) {
        nonZero += BlobSprite[i] != 0;
        sum += BlobSprite[i];
    }
    EXPECT_EQ(nonZero, 749);
    EXPECT_EQ(sum, 17264);
    EXPECT_EQ(BlobSprite[16 * 32 + 16], 64);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(BlobSprite[i], 0);
        EXPECT_EQ(BlobSprite[i * 32], 0);
    }
}

TEST_F(VortexTest, UnitScaleDrawsOneRowFewer)
{
    // A solid sprite at scale 1 centred on (100, 80): 32 columns, 31 rows.
    std::vector<uint8_t> sprite = solidSprite(1), frame(FrameBytes, 0);
    blitSpriteAdd(100.0f, 80.0f, 1.0f, 32, 32, sprite.data(), frame.data());
    int x0, x1, y0, y1;
    extent(frame, x0, x1, y0, y1);
    EXPECT_EQ(x0, 84);
    EXPECT_EQ(x1, 115);
    EXPECT_EQ(y0, 64);
    EXPECT_EQ(y1, 94);
    EXPECT_EQ(std::accumulate(frame.begin(), frame.end(), 0), 32 * 31);

    // The blob itself lands texel for texel.
    std::fill(frame.begin(), frame.end(), 0);
    blitSpriteAdd(100.0f, 80.0f, 1.0f, 32, 32, BlobSprite, frame.data());
    for (int r = 0; r < 31; r++)
        for (int c = 0; c < 32; c++)
            ASSERT_EQ(frame[(64 + r) * 320 + 84 + c], BlobSprite[r * 32 + c]) << c << "," << r;
}

TEST_F(VortexTest, TinySpritesDrawNothing)
{
    std::vector<uint8_t> sprite = solidSprite(9), frame(FrameBytes, 0);
    // Width rounds to 0; height rounds to 1 (no rows); behind the camera.
    for (float s : {0.015f, 0.045f, -1.0f}) {
        blitSpriteAdd(160.0f, 100.0f, s, 32, 32, sprite.data(), frame.data());
        EXPECT_EQ(std::accumulate(frame.begin(), frame.end(), 0), 0) << s;
    }
}

TEST_F(VortexTest, ClippingKeepsTheVisiblePartInPlace)
{
    // Drawn whole, then again straddling the left and top edges: the pixels
    // that remain on screen must match the whole drawing shifted.
    std::vector<uint8_t> sprite(1024);
    for (int i = 0; i < 1024; i++)
        sprite[i] = uint8_t(1 + (i * 37) % 200);
    const float scale = 1.7f;
    std::vector<uint8_t> whole(FrameBytes, 0), clipped(FrameBytes, 0);
    blitSpriteAdd(100.25f, 90.5f, scale, 32, 32, sprite.data(), whole.data());
    const int shiftX = 90, shiftY = 80;
    blitSpriteAdd(100.25f - shiftX, 90.5f - shiftY, scale, 32, 32, sprite.data(), clipped.data());
    int drawn = 0;
    for (int y = 0; y + shiftY < 200; y++)
        for (int x = 0; x + shiftX < 320; x++) {
            ASSERT_EQ(clipped[y * 320 + x], whole[(y + shiftY) * 320 + x + shiftX]) << x << "," << y;
            drawn += clipped[y * 320 + x] != 0;
        }
    EXPECT_GT(drawn, 100);

    // Right and bottom edges cut the sprite off without wrapping onto the
    // next row or past the frame.
    std::vector<uint8_t> edge(FrameBytes + 64, 0);
    blitSpriteAdd(315.0f, 195.0f, 1.0f, 32, 32, sprite.data(), edge.data());
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (x < 299 || y < 179) {
                ASSERT_EQ(edge[y * 320 + x], 0) << x << "," << y;
            }
    for (size_t i = FrameBytes; i < edge.size(); i++)
        ASSERT_EQ(edge[i], 0);
    // The last drawn row is the one above the clipped extent's end (198).
    EXPECT_NE(edge[198 * 320 + 310], 0);
    EXPECT_EQ(edge[199 * 320 + 310], 0);
}

TEST_F(VortexTest, AdditionWrapsAround)
{
    std::vector<uint8_t> sprite = solidSprite(60), frame(FrameBytes, 0);
    for (int i = 0; i < 5; i++)
        blitSpriteAdd(160.0f, 100.0f, 1.0f, 32, 32, sprite.data(), frame.data());
    EXPECT_EQ(frame[100 * 320 + 160], 44);
}

TEST_F(VortexTest, CreationDrawsFromSharedSequence)
{
    createVortex(500);
    ASSERT_EQ(Vortex.count, 500u);
    // The first five draws from the seed with n = 500, 2000, 200, 500, 2000.
    RandomState = RandomSeed;
    float x = float(int32_t(nextRandom(500)) - 250), cx = float(int32_t(nextRandom(2000)) - 1000);
    float y = float(nextRandom(200));
    float z = float(int32_t(nextRandom(500)) - 250), cz = float(int32_t(nextRandom(2000)) - 1000);
    const VortexParticle& p = Vortex.particles[0];
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.cx, cx);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
    EXPECT_EQ(p.cz, cz);
    EXPECT_FLOAT_EQ(p.r, std::sqrt(x * x + z * z));
    EXPECT_FLOAT_EQ(p.angle, std::atan2(x, z));
    for (uint32_t i = 0; i < Vortex.count; i++) {
        const VortexParticle& q = Vortex.particles[i];
        ASSERT_TRUE(q.x >= -250 && q.x < 250 && q.y >= 0 && q.y < 200 && q.cx >= -1000 && q.cx < 1000);
    }
}

TEST_F(VortexTest, StepOrbitsAroundTheCentre)
{
    createVortex(3);
    VortexParticle& p = Vortex.particles[0];
    p = {0, 50, 0, 10.0f, 0.0f, 100.0f, -20.0f};
    stepVortex();
    EXPECT_FLOAT_EQ(p.x, 110.0f);
    EXPECT_FLOAT_EQ(p.z, -20.0f);
    EXPECT_FLOAT_EQ(p.angle, 5.0f);   // 500 / 10^2
    stepVortex();
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(10 * std::cos(5.0) + 100));
    EXPECT_FLOAT_EQ(p.z, static_cast<float>(10 * std::sin(5.0) - 20));
    EXPECT_EQ(p.y, 50.0f);
}

TEST_F(VortexTest, DrawStepsAndProjects)
{
    createVortex(1);
    VortexParticle& p = Vortex.particles[0];
    p = {0, 0, 0, 30.0f, 0.0f, 0.0f, 0.0f};
    Matrix4x4 m;
    matIdentity(m);
    m.m[14] = 256.0f;   // anchor 256 units ahead: scale 1
    std::vector<uint8_t> frame(FrameBytes, 0), expected(FrameBytes, 0);
    drawVortex(0, m, frame.data());
    blitSpriteAdd(160.0f, 100.0f, 1.0f, 32, 32, BlobSprite, expected.data());
    EXPECT_TRUE(frame == expected);
    EXPECT_EQ(p.angle, 0.0f);   // zero ticks: nothing moved

    // Three ticks in one call give the same cloud as three single ticks.
    VortexParticle copy = p;
    drawVortex(3, m, frame.data());
    VortexParticle oneCall = p;
    p = copy;
    for (int i = 0; i < 3; i++)
        drawVortex(1, m, frame.data());
    EXPECT_EQ(std::memcmp(&p, &oneCall, sizeof p), 0);

    // A particle with r = 0 turns to infinity and then NaN: never drawn.
    p = {0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f};
    std::fill(frame.begin(), frame.end(), 0);
    drawVortex(2, m, frame.data());
    EXPECT_TRUE(std::isnan(p.x));
    EXPECT_EQ(std::accumulate(frame.begin(), frame.end(), 0), 0);
}
