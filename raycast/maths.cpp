/*
 * Builds row-major 4 x 4 matrices for identity, translation and one-axis rotations, each starting
 * from matIdentity and then overwriting a few entries. matMultiply combines them, and matEuler
 * chains the three rotations through it. Sums are taken in double and rounded to float once for
 * each stored entry.
 */
#include "raycast/maths.h"

#include <cmath>

#include "base/arith.h"
#include "base/mathlib.h"

void matIdentity(Matrix4x4& d)
{
    // Indices 0, 5, 10 and 15 are the only ones divisible by 5, and they are exactly the diagonal
    // entries 4r + r.
    for (int i = 0; i < 16; i++)
        d.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void matTranslation(const Vector3& v, Matrix4x4& d)
{
    matIdentity(d);
    d.m[12] = v.x;
    d.m[13] = v.y;
    d.m[14] = v.z;
}

// Sine and cosine of the stored float angle, each rounded to float once.
static void sinCos(float angle, float& s, float& c)
{
    s = toFloat(mathSin(static_cast<double>(angle)));
    c = toFloat(mathCos(static_cast<double>(angle)));
}

void matRotateX(float angle, Matrix4x4& d)
{
    float s, c;
    sinCos(angle, s, c);
    matIdentity(d);
    d.m[5] = c;
    d.m[10] = c;
    // Row 1 becomes (0, c, s, 0) and row 2 becomes (0, -s, c, 0), so the row vector (0, 1, 0)
    // turns into (0, c, s).
    d.m[6] = s;
    d.m[9] = -s;
}

void matRotateY(float angle, Matrix4x4& d)
{
    float s, c;
    sinCos(angle, s, c);
    matIdentity(d);
    d.m[0] = c;
    d.m[10] = c;
    d.m[8] = s;
    d.m[2] = -s;
}

void matRotateZ(float angle, Matrix4x4& d)
{
    float s, c;
    sinCos(angle, s, c);
    matIdentity(d);
    d.m[0] = c;
    d.m[5] = c;
    d.m[1] = s;
    d.m[4] = -s;
}

void matMultiply(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& c)
{
    // The product goes into t first so that c may alias a or b; writing into c directly would
    // overwrite entries that later sums still read.
    Matrix4x4 t;
    for (int r = 0; r < 4; r++) {
        for (int col = 0; col < 4; col++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += double(a.m[4 * r + k]) * double(b.m[4 * k + col]);
            t.m[4 * r + col] = toFloat(sum);
        }
    }
    c = t;
}

void matEuler(float ax, float ay, float az, Matrix4x4& d)
{
    Matrix4x4 rx, ry, rz;
    matRotateX(ax, rx);
    matRotateY(ay, ry);
    matRotateZ(az, rz);
    matMultiply(rx, ry, d);
    matMultiply(d, rz, d);
}

void vecNormalize(Vector3& v)
{
    double s = double(v.x) * v.x + double(v.y) * v.y;
    s += double(v.z) * v.z;
    double f = 1.0 / std::sqrt(s);
    v.x = toFloat(v.x * f);
    v.y = toFloat(v.y * f);
    v.z = toFloat(v.z * f);
}

void vecCross(const Vector3& a, const Vector3& b, Vector3& d)
{
    d.x = toFloat(double(a.y) * b.z - double(a.z) * b.y);
    d.y = toFloat(double(a.z) * b.x - double(a.x) * b.z);
    d.z = toFloat(double(a.x) * b.y - double(a.y) * b.x);
}
