#include <cmath>
#include <vector>

#include "fixture.h"

TEST_F(RasterTest, RightTriangleCoversRowsUpToTheirIndex)
{
    draw({0, 0, 100, 0, 0}, {0, 10, 200, 0, 0}, {10, 10, 300, 0, 0});
    EXPECT_EQ(drawnPixels(), 55);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 12; c++)
            EXPECT_EQ(pixel(c, r), c <= r ? 7 : 0) << "row " << r << " column " << c;
    for (int c = 0; c < 320; c++)
        EXPECT_EQ(pixel(c, 10), 0);
}

TEST_F(RasterTest, DegenerateTrianglesDrawNothing)
{
    // All corners round to row 0.
    draw({0, 0.2f, 10, 0, 0}, {50, 0.3f, 10, 0, 0}, {20, 0.4f, 10, 0, 0});
    // Collinear corners: zero area.
    draw({0, 0, 10, 0, 0}, {50, 50, 10, 0, 0}, {100, 100, 10, 0, 0});
    EXPECT_EQ(drawnPixels(), 0);
}

TEST_F(RasterTest, RowOfSixteenPixelsTakesTwoRuns)
{
    // Row 0 spans x = 0 to 16 (at y = 1), row 1 is empty (0 to 0).
    draw({0, 0, 10, 0, 0}, {32, 0, 10, 0, 0}, {0, 2, 10, 0, 0});
    EXPECT_EQ(PolyEngine.raster.runs, 3u);   // 16 + 0 on row 0, 0 on row 1
    for (int c = 0; c < 20; c++)
        EXPECT_EQ(pixel(c, 0), c < 16 ? 7 : 0) << c;
    EXPECT_EQ(drawnPixels(), 16);
}

TEST_F(RasterTest, LeftClipSamplesThePlanesAtTheNextColumn)
{
    // Vertical left edge at x = -20.3: XL = -20, prestep 1.3, then 20 pixels
    // of gradient to reach column 0.
    const RasterCorner a{-20.3f, 0, 100, 0, 0}, b{60, 0, 400, 0, 0}, c{-20.3f, 10, 150, 0, 0};
    draw(a, b, c);
    // 1/depth as a plane over the screen, sampled at (1, 1) for pixel (0, 0).
    const double oa = 1.0 / 100, ob = 1.0 / 400, oc = 1.0 / 150;
    const double dx = (ob - oa) / (60 + 20.3), dy = (oc - oa) / 10;
    const double expected = (oa + (1 + 20.3) * dx + 1 * dy) * DepthScale;
    EXPECT_NEAR(depth[0], expected, expected * 1e-5);
    // Starting at the unclipped x = -20 would give a visibly different value.
    EXPECT_GT(std::fabs(expected - (oa + 0.3 * dx + dy) * DepthScale), expected * 1e-2);
}

TEST(RasterRun, StepIsTheDifferenceShiftedRightByFour)
{
    const struct {
        int32_t from, to, step;
    } cases[] = {{100, 83, -2}, {0, 17, 1}, {0, -16, -1}, {0, 15, 0}, {0, -1, -1}, {INT32_MAX, INT32_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(runStep(c.from, c.to), c.step) << c.from << " -> " << c.to;
}

TEST_F(RasterTest, TextureCoordinatesWrapBothWays)
{
    EXPECT_EQ(texelOffset(roundToInt(18.2 * 65536), roundToInt(511.5 * 65536)), 65298u);
    EXPECT_EQ(texelOffset(-1 * 65536, -1 * 65536), 65535u);

    texture.assign(65536, 1);
    texture[65298] = 200;
    draw({10, 10, 50, 18.2f, 511.5f}, {10, 60, 90, 18.2f, 511.5f}, {150, 60, 70, 18.2f, 511.5f});
    ASSERT_GT(drawnPixels(), 1000);
    for (int i = 0; i < 64000; i++) {
        if (depth[size_t(i)] != 0) {
            ASSERT_EQ(frame()[i], 200) << i;
        }
    }
}

TEST_F(RasterTest, EqualDepthKeepsTheFirstTriangle)
{
    // Near enough that every Z is a whole number (above 2^23), so the stored
    // entry equals Z exactly.
    const RasterCorner a{20, 20, 50, 0, 0}, b{20, 120, 70, 0, 0}, c{200, 120, 60, 0, 0};
    draw(a, b, c);
    texture.assign(65536, 9);
    draw(a, b, c);   // the same plane again: nothing is nearer
    int first = 0, total = 0;
    for (int i = 0; i < 64000; i++)
        if (depth[size_t(i)] != 0) {
            total++;
            first += frame()[i] == 7;
        }
    EXPECT_GT(total, 0);
    EXPECT_EQ(first, total);
    // A slightly nearer copy wins everywhere.
    draw({20, 20, 49, 0, 0}, {20, 120, 69, 0, 0}, {200, 120, 59, 0, 0});
    for (int i = 0; i < 64000; i++) {
        if (depth[size_t(i)] != 0) {
            ASSERT_EQ(frame()[i], 9) << i;
        }
    }
}

TEST_F(RasterTest, DepthTestComparesTheEntryWithTheUnroundedDepth)
{
    // Far enough that Z has a fraction: the entry written is Z rounded, so
    // drawing the same plane again repaints just the pixels whose Z was
    // rounded down, and an entry one below the rounded Z always gives way.
    const RasterCorner a{20, 20, 1500, 0, 0}, b{20, 120, 2100, 0, 0}, c{200, 120, 1800, 0, 0};
    draw(a, b, c);
    const std::vector<int32_t> first = depth;
    texture.assign(65536, 9);
    draw(a, b, c);
    EXPECT_EQ(depth, first);
    int total = 0, repainted = 0;
    for (int i = 0; i < 64000; i++)
        if (first[size_t(i)] != 0) {
            total++;
            repainted += frame()[i] == 9;
        }
    EXPECT_GT(repainted, total / 4);
    EXPECT_LT(repainted, total * 3 / 4);
    for (int32_t& d : depth)
        d -= d != 0;
    texture.assign(65536, 5);
    draw(a, b, c);
    EXPECT_EQ(depth, first);
    for (int i = 0; i < 64000; i++)
        if (first[size_t(i)] != 0) {
            ASSERT_EQ(frame()[i], 5) << i;
        }
}

TEST_F(RasterTest, TrianglesBeyondTheScreenStayInside)
{
    // Much larger than the screen on every side.
    draw({-500, -300, 100, 0, 0}, {-400, 900, 100, 0, 0}, {1200, 100, 100, 0, 0});
    EXPECT_TRUE(guardsIntact());
    EXPECT_EQ(drawnPixels(), 64000);
    // Entirely above, below, left and right of it.
    std::fill(depth.begin(), depth.end(), 0);
    draw({0, -50, 10, 0, 0}, {100, -10, 10, 0, 0}, {50, -30, 10, 0, 0});
    draw({0, 250, 10, 0, 0}, {100, 290, 10, 0, 0}, {50, 270, 10, 0, 0});
    draw({-90, 10, 10, 0, 0}, {-10, 50, 10, 0, 0}, {-50, 90, 10, 0, 0});
    draw({330, 10, 10, 0, 0}, {400, 50, 10, 0, 0}, {360, 90, 10, 0, 0});
    EXPECT_EQ(drawnPixels(), 0);
    EXPECT_TRUE(guardsIntact());
}

TEST_F(RasterTest, DepthBeyondTheIntegerRangeSaturates)
{
    // Corners nearer than the engine lets through: 1e9 / 0.3 is above 2^31.
    draw({0, 0, 0.3f, 0, 0}, {0, 50, 0.3f, 0, 0}, {80, 50, 0.3f, 0, 0});
    ASSERT_GT(drawnPixels(), 0);
    for (int32_t d : depth)
        EXPECT_TRUE(d == 0 || d == INT32_MAX);
}

// Where a faster span stage is built, it against the plain one: random
// triangles of every size, on and off the screen, in front of and behind one
// another (some drawn twice, for equal depths; some nearer than the depth
// buffer's integer range; some whose planes reach negative depths beyond
// their edges; the first few wholly behind the eye, over a band of negative
// entries that the show never has), over random texels, drawn one after
// another by each.
TEST_F(RasterTest, BothSpanStagesDrawTheSamePixelsAndEntries)
{
    uint64_t state = 0x243F6A8885A308D3ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    auto uniform = [&next](float low, float high) { return low + (high - low) * float(next()) * 0x1p-31f; };
    for (uint8_t& t : texture)
        t = uint8_t(next());
    std::vector<RasterCorner> corners;
    for (int t = 0; t < 600; t++) {
        if (t % 7 == 6) {
            corners.insert(corners.end(), corners.end() - 3, corners.end());
            continue;
        }
        const float size = t % 3 == 0 ? uniform(1, 12) : t % 3 == 1 ? uniform(12, 150) : uniform(150, 2000);
        const float x = uniform(-100, 420), y = t < 6 ? uniform(80, 120) : uniform(-100, 300);
        const float depth = t < 6 ? uniform(-3000, -2) : t % 40 == 0 ? uniform(0.3f, 0.6f) : uniform(2, 3000);
        const float spread = t % 5 == 0 ? 8.0f : 1.3f;
        for (int k = 0; k < 3; k++)
            corners.push_back({x + uniform(-size, size), y + uniform(-size, size), depth * uniform(1 / spread, spread),
                               uniform(-400, 400), uniform(-400, 400)});
    }
    struct Result {
        std::vector<uint8_t> pixels;
        std::vector<int32_t> entries;
        uint32_t runs;
    };
    auto drawAll = [&](bool plain) {
        std::memset(frame(), 0, 64000);
        std::fill(depth.begin(), depth.end(), 0);
        for (uint32_t i = 80 * 320; i < 120 * 320; i++)
            depth[i] = -int32_t(1 + i * 2654435761u % 100000000u);
        PolyEngine.raster.runs = 0;
        PolyEngine.plainSpans = plain;
        for (size_t i = 0; i < corners.size(); i += 3)
            draw(corners[i], corners[i + 1], corners[i + 2]);
        PolyEngine.plainSpans = false;
        return Result{std::vector<uint8_t>(frame(), frame() + 64000), depth, PolyEngine.raster.runs};
    };
    const Result plain = drawAll(true);
    const Result fast = drawAll(false);
    EXPECT_GT(drawnPixels(), 60000);
    EXPECT_TRUE(plain.pixels == fast.pixels);
    EXPECT_TRUE(plain.entries == fast.entries);
    EXPECT_EQ(plain.runs, fast.runs);
    EXPECT_TRUE(guardsIntact());
}

// Both conversions against the definition: nearest, ties to even, INT32_MIN
// for NaN, infinities and results outside the int32 range.
int32_t roundReference(double x)
{
    const double r = std::nearbyint(x);
    return r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : INT32_MIN;
}

TEST(RasterRound, AgreesWithRoundToInt)
{
    const double cases[] = {0.5,         1.5,          2.5,          -0.5,          -1.5,         -2.5,
                            0.49999997,  1e-300,       -0.0,         2147483647.0,  2147483647.4, 2147483647.5,
                            2147483648., -2147483648., -2147483648.5, -2147483648.6, 1e300,        -1e300,
                            NAN,         INFINITY,     -INFINITY,    4503599627370497.0};
    for (double x : cases) {
        EXPECT_EQ(roundToInt(x), roundReference(x)) << x;
        EXPECT_EQ(roundNearest(x), roundReference(x)) << x;
        EXPECT_EQ(roundNearest(float(x)), roundReference(float(x))) << float(x);
    }
    uint64_t state = 12345;
    for (int i = 0; i < 100000; i++) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double x = double(int64_t(state >> 11) - (int64_t(1) << 52)) / double(1u << (state & 31));
        ASSERT_EQ(roundToInt(x), roundReference(x)) << x;
        ASSERT_EQ(roundNearest(x), roundReference(x)) << x;
        const float f = float(x / 1024.0);
        ASSERT_EQ(roundNearest(f + 0.5), roundReference(double(f) + 0.5)) << f;
        ASSERT_EQ(roundNearest(f), roundReference(f)) << f;
    }
}
