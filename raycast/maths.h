// Single-precision vector and matrix maths shared by every 3D effect.
//
// Matrices are row-major (entry (r, c) is m[4r + c]) and points are row
// vectors on the left: p' = p * M, translation in m12, m13, m14. In a product
// A * B the transformation A is applied first. Intermediate arithmetic runs in
// double; a value is rounded to float only where it is stored.
#pragma once

struct Vector3 {
    float x, y, z;
};

struct Matrix4x4 {
    float m[16];
};

void matIdentity(Matrix4x4& d);
// Identity with the translation row set to v.
void matTranslation(const Vector3& v, Matrix4x4& d);
// Rotations about one axis by an angle in radians.
void matRotateX(float angle, Matrix4x4& d);
void matRotateY(float angle, Matrix4x4& d);
void matRotateZ(float angle, Matrix4x4& d);
// c := a * b. c may be the same matrix as a or b.
void matMultiply(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& c);
// d := Rx(ax) * Ry(ay) * Rz(az): a point is turned about x, then y, then z.
void matEuler(float ax, float ay, float az, Matrix4x4& d);
// Scales v to unit length in place; v must not be the zero vector.
void vecNormalize(Vector3& v);
// d := a x b; d must be distinct from a and b.
void vecCross(const Vector3& a, const Vector3& b, Vector3& d);
