/*
 * Tests the raycast matrix and vector helpers: the single-axis rotations, Euler composition order,
 * multiplication (including into its own operand), translation, normalizing and cross products.
 * Points are applied as row vectors, with the translation stored in m[12] to m[14].
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "raycast/maths.h"

namespace {

// Works in double and rounds once per component, so the helper itself adds almost no error.
Vector3 transform(const Vector3& p, const Matrix4x4& m)
{
    const float* e = m.m;
    return {static_cast<float>(p.x * double(e[0]) + p.y * double(e[4]) + p.z * double(e[8]) + e[12]),
            static_cast<float>(p.x * double(e[1]) + p.y * double(e[5]) + p.z * double(e[9]) + e[13]),
            static_cast<float>(p.x * double(e[2]) + p.y * double(e[6]) + p.z * double(e[10]) + e[14])};
}

// The 1e-6 tolerance absorbs the cosine of float(pi / 2), which is not exactly zero.
void expectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
}

} // namespace

TEST(Maths, QuarterTurnsAboutEachAxis)
{
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    Matrix4x4 m;
    matRotateX(quarter, m);
    expectNear(transform({0, 1, 0}, m), {0, 0, 1});
    matRotateZ(quarter, m);
    expectNear(transform({1, 0, 0}, m), {0, 1, 0});
    matRotateY(quarter, m);
    expectNear(transform({0, 0, 1}, m), {1, 0, 0});
}

TEST(Maths, EulerComposesXThenYThenZ)
{
    Matrix4x4 m, id;
    matIdentity(id);
    // Zero angles must give the identity bit for bit.
    matEuler(0, 0, 0, m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m.m[i], id.m[i]) << i;

    // A point is turned about x first: (0, 1, 0) -> (0, 0, 1) by x, then about
    // y to (1, 0, 0), then about z to (0, 1, 0).
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    matEuler(quarter, quarter, quarter, m);
    expectNear(transform({0, 1, 0}, m), {0, 1, 0});
    expectNear(transform({1, 0, 0}, m), {0, 0, -1});

    // Exactly the two products of the builders, rounded once per entry.
    Matrix4x4 rx, ry, rz, expected;
    matRotateX(0.5f, rx);
    matRotateY(-1.25f, ry);
    matRotateZ(2.0f, rz);
    matMultiply(rx, ry, expected);
    // Writes into its own first operand, which MultiplyIntoItsOwnOperand shows gives the same
    // result as a separate output.
    matMultiply(expected, rz, expected);
    matEuler(0.5f, -1.25f, 2.0f, m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m.m[i], expected.m[i]) << i;
    // The last column stays (0, 0, 0, 1).
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Maths, MultiplyIntoItsOwnOperand)
{
    Matrix4x4 a, b, separate, inPlace;
    matEuler(0.3f, 0.7f, -0.2f, a);
    a.m[12] = 5.0f;
    a.m[14] = -3.0f;
    matRotateZ(1.1f, b);
    matMultiply(a, b, separate);
    inPlace = a;
    // The output aliases the first operand here and the second operand below; both must match the
    // separate result.
    matMultiply(inPlace, b, inPlace);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(inPlace.m[i], separate.m[i]) << i;
    inPlace = b;
    matMultiply(a, inPlace, inPlace);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(inPlace.m[i], separate.m[i]) << i;

    // Entry (0, 0) is the sum of the four products rounded once.
    double sum = 0;
    // Row 0 of a times column 0 of b: a.m[0..3] with b.m[0], b.m[4], b.m[8], b.m[12].
    for (int k = 0; k < 4; k++)
        sum += double(a.m[k]) * b.m[4 * k];
    EXPECT_EQ(separate.m[0], static_cast<float>(sum));
}

TEST(Maths, TranslationMovesPointsNotDirections)
{
    Matrix4x4 t;
    matTranslation({3, -4, 5}, t);
    expectNear(transform({1, 1, 1}, t), {4, -3, 6});
    // The first twelve entries are the identity (ones at 0, 5, 10); only m[12] to m[14] carry the
    // offset.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(t.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(Maths, NormalizeAndCross)
{
    Vector3 v = {3, 0, 4};
    // A 3-4-5 vector normalizes to (0.6, 0, 0.8); EXPECT_FLOAT_EQ allows a few units in the last
    // place.
    vecNormalize(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    Vector3 d;
    vecCross({1, 0, 0}, {0, 1, 0}, d);
    expectNear(d, {0, 0, 1});
    // (3*7 - 4*6, 4*5 - 2*7, 2*6 - 3*5) = (-3, 6, -3).
    vecCross({2, 3, 4}, {5, 6, 7}, d);
    expectNear(d, {-3, 6, -3});
}
