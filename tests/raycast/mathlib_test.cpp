// The show's own sine, cosine and arc tangent against the C library, over
// the ranges the effects use, and on the points where exactness matters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "base/mathlib.h"

namespace {

// Deterministic 64-bit generator (splitmix64).
struct Sequence {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1p-53; }
};

// Distance in units in the last place: the number of doubles between a and b.
int64_t ulps(double a, double b)
{
    auto ordered = [](double v) {
        int64_t i;
        std::memcpy(&i, &v, sizeof i);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Largest distance from the library's sine and cosine over the arguments
// that gen produces.
template <typename Gen>
int64_t worstSinCos(int count, Gen gen)
{
    int64_t worst = 0;
    for (int i = 0; i < count; i++) {
        const double x = gen(i);
        worst = std::max(worst, ulps(mathSin(x), std::sin(x)));
        worst = std::max(worst, ulps(mathCos(x), std::cos(x)));
    }
    return worst;
}

} // namespace

TEST(MathLib, SineAndCosineWithinOneUlp)
{
    Sequence seq{1};
    // Angles of one turn or a few, as the rotations start out.
    EXPECT_LE(worstSinCos(1000000, [&](int) { return seq.uniform(-20.0, 20.0); }), 1);
    // Float angles grown large, as the scenes leave them after minutes.
    EXPECT_LE(worstSinCos(1000000, [&](int) { return double(float(seq.uniform(-1e6, 1e6))); }), 1);
    // The whole supported range, including the vortex's fastest orbits.
    EXPECT_LE(worstSinCos(300000, [&](int) { return seq.uniform(-MathTrigLimit, MathTrigLimit); }), 1);
    // Tiny angles, across many binades.
    EXPECT_LE(worstSinCos(200000, [&](int) { return seq.uniform(-1.0, 1.0) * std::ldexp(1.0, -int(seq.next() % 60)); }), 1);
    // The hardest arguments for the reduction: doubles next to multiples of pi/2.
    EXPECT_LE(worstSinCos(400000,
                          [&](int i) {
                              double x = double(i / 4 + 1) * (std::numbers::pi / 2) * (i % 2 ? -1 : 1);
                              return i % 4 < 2 ? x : std::nextafter(x, 0.0);
                          }),
              1);
    // Floats next to multiples of pi/2, as the float angles of the show land.
    EXPECT_LE(worstSinCos(400000,
                          [&](int i) {
                              float x = float(double(i / 2 + 1) * (std::numbers::pi / 2));
                              return double(i % 2 ? std::nextafter(x, 0.0f) : x);
                          }),
              1);
}

TEST(MathLib, SineAndCosineSpecialPoints)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(mathSin(0.0), 0.0);
    EXPECT_FALSE(std::signbit(mathSin(0.0)));
    EXPECT_TRUE(std::signbit(mathSin(-0.0)));
    EXPECT_EQ(mathCos(0.0), 1.0);
    EXPECT_EQ(mathCos(-0.0), 1.0);
    EXPECT_EQ(mathSin(1e-300), 1e-300);
    EXPECT_EQ(mathSin(std::numbers::pi / 2), 1.0);
    EXPECT_EQ(mathCos(std::numbers::pi), -1.0);
    // Exact results at multiples of pi/2 match the library's bit for bit.
    for (double x : {std::numbers::pi / 2, std::numbers::pi, 3 * std::numbers::pi / 2, 2 * std::numbers::pi, 1e6, 0.5}) {
        EXPECT_EQ(mathSin(x), std::sin(x)) << x;
        EXPECT_EQ(mathCos(x), std::cos(x)) << x;
        EXPECT_EQ(mathSin(-x), -mathSin(x)) << x;
        EXPECT_EQ(mathCos(-x), mathCos(x)) << x;
    }
    for (double x : {inf, -inf, nan, 2 * MathTrigLimit}) {
        EXPECT_TRUE(std::isnan(mathSin(x))) << x;
        EXPECT_TRUE(std::isnan(mathCos(x))) << x;
    }
}

TEST(MathLib, ArcTangentWithinOneUlp)
{
    int64_t worst = 0;
    double worstY = 0.0, worstX = 0.0;
    auto check = [&](double y, double x) {
        const int64_t d = ulps(mathAtan2(y, x), std::atan2(y, x));
        if (d > worst) {
            worst = d;
            worstY = y;
            worstX = x;
        }
    };
    // Every whole-number point the vortex starts from.
    for (int z = -250; z <= 250; z++)
        for (int x = -250; x <= 250; x++)
            check(x, z);
    Sequence seq{7};
    // Hit points on the tunnel wall and general points of the scenes.
    for (int i = 0; i < 1000000; i++)
        check(float(seq.uniform(-2000.0, 2000.0)), float(seq.uniform(-2000.0, 2000.0)));
    // Near the diagonals and the axes, where the octant folding switches.
    for (int i = 0; i < 300000; i++) {
        const double a = seq.uniform(-1000.0, 1000.0);
        const double f = 1.0 + seq.uniform(-1e-3, 1e-3);
        check(a, a * f * (i % 2 ? 1 : -1));
        check(a * seq.uniform(-1e-6, 1e-6), a);
        check(a, a * seq.uniform(-1e-6, 1e-6));
    }
    // Wide magnitudes and ratios.
    for (int i = 0; i < 300000; i++)
        check(std::ldexp(seq.uniform(-1.0, 1.0), int(seq.next() % 120) - 60),
              std::ldexp(seq.uniform(-1.0, 1.0), int(seq.next() % 120) - 60));
    EXPECT_LE(worst, 1) << "at (" << worstY << ", " << worstX << ")";
}

TEST(MathLib, ArcTangentSpecialPoints)
{
    const double pi = std::numbers::pi, inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(mathAtan2(0.0, -1.0), pi);
    EXPECT_EQ(mathAtan2(-0.0, -1.0), -pi);
    EXPECT_EQ(mathAtan2(1.0, 0.0), pi / 2);
    EXPECT_EQ(mathAtan2(-1.0, 0.0), -pi / 2);
    EXPECT_EQ(mathAtan2(1.0, 1.0), pi / 4);
    EXPECT_EQ(mathAtan2(-1.0, -1.0), -3 * pi / 4);
    // Signed zeros and infinities follow the library's conventions exactly.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 3.5, -250.0, inf, -inf};
    for (double y : values) {
        for (double x : values) {
            const double ours = mathAtan2(y, x), lib = std::atan2(y, x);
            EXPECT_EQ(ours, lib) << y << ", " << x;
            EXPECT_EQ(std::signbit(ours), std::signbit(lib)) << y << ", " << x;
        }
    }
    // Each quadrant keeps its sign and range.
    EXPECT_GT(mathAtan2(1.0, 2.0), 0.0);
    EXPECT_LT(mathAtan2(1.0, 2.0), pi / 2);
    EXPECT_GT(mathAtan2(1.0, -2.0), pi / 2);
    EXPECT_LT(mathAtan2(-1.0, -2.0), -pi / 2);
    EXPECT_LT(mathAtan2(-1.0, 2.0), 0.0);
    EXPECT_GT(mathAtan2(-1.0, 2.0), -pi / 2);
    EXPECT_TRUE(std::isnan(mathAtan2(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(mathAtan2(1.0, std::nan(""))));
}

// Exponential, logarithm and power over the ranges the picture and sound
// builders use (decays, gamma, frequencies), and their edges.
TEST(MathLib, ExponentialLogarithmAndPower)
{
    Sequence s{7};
    for (int i = 0; i < 20000; i++) {
        double x = s.uniform(-60.0, 40.0);
        EXPECT_NEAR(mathExp(x), std::exp(x), std::exp(x) * (4.0 + std::fabs(x)) * 0x1p-52) << x;
        double y = std::ldexp(s.uniform(1.0, 2.0), int(s.next() % 80) - 40);
        EXPECT_NEAR(mathLog2(y), std::log2(y), 1e-14 * std::max(1.0, std::fabs(std::log2(y)))) << y;
        double b = s.uniform(0.0, 1.0), e = s.uniform(0.0, 6.0);
        EXPECT_NEAR(mathPow(b, e), std::pow(b, e), 1e-13 * std::pow(b, e) + 1e-300) << b << " " << e;
    }
    EXPECT_EQ(mathExp(0.0), 1.0);
    EXPECT_EQ(mathExp(-800.0), 0.0);
    EXPECT_EQ(mathExp(1e10), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(mathExp(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(mathLog2(1.0), 0.0);
    EXPECT_EQ(mathLog2(0.25), -2.0);
    EXPECT_EQ(mathPow(0.0, 5.0), 0.0);
}
