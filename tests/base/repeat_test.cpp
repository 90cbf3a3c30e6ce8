#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/repeat.h"

namespace {

float stepByStep(float x, float step, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        x += step;
    return x;
}

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

// Bit for bit the same as the single sums.
void expectSameAsSteps(float x, float step, uint32_t count)
{
    EXPECT_EQ(bitsOf(repeatedSum(x, step, count)), bitsOf(stepByStep(x, step, count)))
        << "x " << x << " step " << step << " count " << count;
}

} // namespace

TEST(RepeatedSum, MatchesSingleSumsAtTheEdges)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const struct {
        float x, step;
        uint32_t count;
    } cases[] = {
        {1.0f, 0.5f, 10},                       // whole units, crossing into the next binade
        {1.0f, 0x1p-24f, 100},                  // half a unit: ties, to even
        {1.5f, 0x1p-24f, 100},                  // ties from an odd mantissa
        {1.0f, 0x1.8p-24f, 1000},               // a unit and a half, alternating
        {1.0f, 0x1p-25f, 1000},                 // a quarter unit: never moves
        {2.0f, -0x1p-25f, 1000},                // a quarter unit down from a binade's start
        {2.0f, -0x1p-24f, 1000},                // a quarter unit down from a binade's start: a tie
        {2.0f, -0x1.8p-24f, 1000},              // 3/8 unit down from it: into the finer binade
        {1.0f + 0x1p-21f, -0x1.4cccccp-23f, 10},   // 1.3 units down, landing on the binade's start
        {1000.0f, -3.3f, 600},                  // through zero into the negatives
        {-7.0f, 0.125f, 200},                   // up through zero
        {0.0f, 1e-3f, 5000},
        {-0.0f, 0.0f, 3},                       // -0 + 0 is +0
        {3.0f, -0.0f, 3},
        {tiny, tiny, 1000},                     // subnormals
        {1e-38f, -1e-41f, 3000},                // down into the subnormals
        {3e38f, 1e37f, 100},                    // up to infinity
        {inf, -1.0f, 4},
        {1.0f, inf, 2},
        {inf, -inf, 2},
        {nan, 1.0f, 3},
        {1.0f, nan, 3},
        {12345.678f, 0.001f, 100000},           // many steps of a fraction of a unit
        {-5000.25f, 17.03125f, 100000},         // a long climb over several binades
        {1.0f, 1.0f, 0},
    };
    for (const auto& c : cases)
        expectSameAsSteps(c.x, c.step, c.count);
}

TEST(RepeatedSum, MatchesSingleSumsForRandomValues)
{
    // Values and steps of every magnitude the rasterizer's edges see and
    // well beyond, both signs, steps small and large against the value.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 32);
    };
    auto randomFloat = [&next](int lowExponent, int highExponent) {
        const int e = lowExponent + int(next() % uint32_t(highExponent - lowExponent + 1));
        const float f = std::ldexp(1.0f + float(next() & 0xFFFFFF) / 16777216.0f, e);
        return (next() & 1) ? -f : f;
    };
    for (int i = 0; i < 20000; i++) {
        const float x = randomFloat(-30, 30);
        const float step = randomFloat(-40, 20);
        const uint32_t count = next() % (i % 10 == 0 ? 20000u : 500u);
        expectSameAsSteps(x, step, count);
        if (HasFailure())
            return;
    }
}
