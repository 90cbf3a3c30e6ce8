// Small maths kit for the picture builder: vectors, signed distance
// primitives, hashing and value noise. Everything is plain double arithmetic
// evaluated in a fixed order, so the pictures come out the same on every run.
#pragma once
#include <cmath>
#include <cstdint>

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 operator/(Vec3 a, Vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) { return a * (1.0 / length(a)); }
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 reflect(Vec3 d, Vec3 n) { return d - n * (2.0 * dot(d, n)); }

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
inline double clampTo(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Rotation about the vertical axis (yaw) and the horizontal axis (pitch).
inline Vec3 rotateY(Vec3 p, double a)
{
    double c = std::cos(a), s = std::sin(a);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
inline Vec3 rotateX(Vec3 p, double a)
{
    double c = std::cos(a), s = std::sin(a);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}

// --- signed distance primitives ---

inline double sdSphere(Vec3 p, Vec3 c, double r) { return length(p - c) - r; }

// Close bound for an ellipsoid with radii r about c.
inline double sdEllipsoid(Vec3 p, Vec3 c, Vec3 r)
{
    Vec3 q = p - c;
    double k0 = length(q / r);
    double k1 = length(q / (r * r));
    if (k1 == 0.0)
        return -(r.x < r.y ? (r.x < r.z ? r.x : r.z) : (r.y < r.z ? r.y : r.z));
    return k0 * (k0 - 1.0) / k1;
}

// Capsule from a to b with radii ra at a and rb at b (linear taper).
inline double sdCapsule(Vec3 p, Vec3 a, Vec3 b, double ra, double rb)
{
    Vec3 pa = p - a, ba = b - a;
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - mix(ra, rb, h);
}

inline double sdBox(Vec3 p, Vec3 c, Vec3 half)
{
    Vec3 q = p - c;
    double qx = std::fabs(q.x) - half.x, qy = std::fabs(q.y) - half.y, qz = std::fabs(q.z) - half.z;
    double ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0, oz = qz > 0 ? qz : 0;
    double outside = std::sqrt(ox * ox + oy * oy + oz * oz);
    double m = qx > qy ? (qx > qz ? qx : qz) : (qy > qz ? qy : qz);
    return outside + (m < 0 ? m : 0);
}

// Polynomial smooth union and subtraction with blend width k.
inline double smin(double a, double b, double k)
{
    double h = clamp01(0.5 + 0.5 * (b - a) / k);
    return mix(b, a, h) - k * h * (1.0 - h);
}
inline double ssub(double d, double cut, double k) { return -smin(-d, cut, k); }

// --- hashing and noise ---
// (Always inlined: the pictures call them millions of times, also in a
// build made for size.)

[[gnu::always_inline]] inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
[[gnu::always_inline]] inline uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return hash32(uint32_t(x) * 0x8da6b343U ^ hash32(uint32_t(y) * 0xd8163841U ^ hash32(uint32_t(z) * 0xcb1ab31fU ^ seed)));
}
// Uniform value in [0, 1) from integer lattice coordinates.
[[gnu::always_inline]] inline double hashUnit(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return double(hash3(x, y, z, seed) >> 8) * (1.0 / 16777216.0);
}

// Smooth value noise in [0, 1].
inline double valueNoise2(double x, double y, uint32_t seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    double a = hashUnit(ix, iy, 0, seed), b = hashUnit(ix + 1, iy, 0, seed);
    double c = hashUnit(ix, iy + 1, 0, seed), d = hashUnit(ix + 1, iy + 1, 0, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

inline double fbm2(double x, double y, int octaves, uint32_t seed)
{
    double sum = 0.0, amp = 0.5, norm = 0.0;
    for (int i = 0; i < octaves; i++) {
        sum += amp * valueNoise2(x, y, seed + uint32_t(i) * 101U);
        norm += amp;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
        amp *= 0.5;
    }
    return sum / norm;
}
