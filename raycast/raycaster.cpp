/*
 * Casts one ray per grid point against a plane or against the cylinder around the world z axis.
 * Each hit's 8.8 texture coordinates and light are stored in gridU, gridV and gridLight at index j
 * * GridColumns + i. interpolateGrid reads only those arrays, so a cast must run before it in each
 * frame, and entries that no ray hit keep their older values. Each 8 x 8 block steps its edges
 * down its rows and steps across each row, sampling the texture and scaling it by light.
 */
#include "raycast/raycaster.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/arith.h"
#include "base/mathlib.h"
#include "startup/memory.h"

namespace {

// World direction of the ray through grid point (i, j): the camera-space
// direction (x, y, f) through the matrix's 3 x 3 part taken as a column
// operation (the inverse of the rotation that carries world into camera).
inline Vector3 gridRay(const Matrix4x4& m, int i, int j)
{
    // Grid point (i, j) stands for pixel (8i, 8j) measured from the screen centre (160, 100): i =
    // 20, j = 0 gives x = 0, y = -100, and i = 40 gives x = 160, which is column 320.
    double x = -160 + 8 * i, y = -100 + 8 * j, f = FocalLength;
    const float* e = m.m;
    return {toFloat(e[0] * x + e[1] * y + e[2] * f),
            toFloat(e[4] * x + e[5] * y + e[6] * f),
            toFloat(e[8] * x + e[9] * y + e[10] * f)};
}

// Light for a hit at distance dist: FullLight less falloff per unit, never
// below 0 (a non-finite distance converts to a negative value, hence 0).
inline int32_t lightAt(double dist, double falloff)
{
    // Example: with the plane falloff of 10, a hit 1000 units away gets 65280 - 10000 = 55280,
    // about 215.9 in 8.8; light reaches 0 at 6528 units for planes and at 3264 for the tunnel.
    int32_t light = roundToInt(FullLight - falloff * dist);
    return light < 0 ? 0 : light;
}

inline double distance(const Vector3& p, const Vector3& c)
{
    double dx = double(p.x) - c.x, dy = double(p.y) - c.y, dz = double(p.z) - c.z;
    return std::sqrt(dy * dy + dx * dx + dz * dz);
}

constexpr double PlaneTexelsPerUnit = 0.1;
constexpr double PlaneFalloff = 10.0;
constexpr double TunnelTexelsPerUnit = 0.2;
constexpr double TunnelFalloff = 20.0;
constexpr double TunnelAngleScale = 81.48733086305042;   // 256 / pi
constexpr double FixedOne = 256.0;

} // namespace

void castPlane(const PlaneEquation& plane, const Vector3& c, const Matrix4x4& m)
{
    // n . C + d does not depend on the ray, so the numerator of t = -(n . C + d) / (n . D) is
    // worked out once per cast.
    const float num = toFloat(
        -(double(plane.ny) * c.y + double(plane.nx) * c.x + double(plane.nz) * c.z + plane.d));
    for (int j = 0; j < GridRows; j++) {
        for (int i = 0; i < GridColumns; i++) {
            Vector3 d = gridRay(m, i, j);
            double den = double(plane.nx) * d.x + double(plane.ny) * d.y + double(plane.nz) * d.z;
            float t = toFloat(num / den);
            if (!(t <= 0.0f))
                continue;   // in front of the camera along +D, or not a number
            Vector3 p = {toFloat(c.x + double(t) * d.x),
                         toFloat(c.y + double(t) * d.y),
                         toFloat(c.z + double(t) * d.z)};
            int k = j * GridColumns + i;
            // Floor coordinates come from world x and z at 0.1 texel per unit in 8.8: x = 100
            // gives 100 * 0.1 * 256 = 2560, which is texel 10.0.
            gridU[k] = roundToInt(p.x * PlaneTexelsPerUnit * FixedOne);
            gridV[k] = roundToInt(p.z * PlaneTexelsPerUnit * FixedOne);
            gridLight[k] = lightAt(distance(p, c), PlaneFalloff);
        }
    }
}

void castCylinder(float radius, const Vector3& c, const Matrix4x4& m)
{
    // Putting P = C + tD into x^2 + y^2 = r^2 gives a t^2 + b t + cc = 0 using only the x and y
    // parts; cc is the same for every ray.
    const float cc = toFloat((double(c.y) * c.y + double(c.x) * c.x) - double(radius) * radius);
    for (int j = 0; j < GridRows; j++) {
        for (int i = 0; i < GridColumns; i++) {
            Vector3 d = gridRay(m, i, j);
            float a = toFloat(double(d.x) * d.x + double(d.y) * d.y);
            float b = toFloat(2.0 * (double(c.x) * d.x + double(c.y) * d.y));
            float disc = toFloat(double(b) * b - 4.0 * a * cc);
            if (disc < 0.0f)
                continue;
            double sq = std::sqrt(double(disc));
            double q = 1.0 / (2.0 * a);
            float t1 = toFloat((-double(b) - sq) * q);
            float t2 = toFloat((sq - b) * q);
            float t;
            // With a > 0, t1 <= t2. A camera inside the tunnel has cc < 0, so t1 < 0 < t2 and the
            // far root t2 is used.
            if (t1 < 0.0f)
                t = t2;
            else if (t2 < 0.0f)
                t = t1;
            else
                t = t1 < t2 ? t1 : t2;
            Vector3 p = {toFloat(c.x + double(t) * d.x),
                         toFloat(c.y + double(t) * d.y),
                         toFloat(c.z + double(t) * d.z)};
            int k = j * GridColumns + i;
            gridU[k] = roundToInt(std::fabs(double(p.z)) * TunnelTexelsPerUnit * FixedOne);
            // |atan2| in 0..pi times 256 / pi spans 0..256 texels, so the texture goes once round
            // the tunnel, mirrored between the two halves; pi / 2 gives 128.0, stored as 32768.
            gridV[k] = roundToInt(std::fabs(mathAtan2(double(p.x), double(p.y))) * TunnelAngleScale * FixedOne);
            gridLight[k] = lightAt(distance(p, c), TunnelFalloff);
        }
    }
}

void interpolateGrid(const uint8_t* texture, uint8_t* target)
{
    for (int by = 0; by < GridRows - 1; by++) {
        for (int bx = 0; bx < GridColumns - 1; bx++) {
            const int tl = by * GridColumns + bx, tr = tl + 1;
            const int bl = tl + GridColumns, br = bl + 1;
            // Left and right edges of the block and their per-row steps.
            int32_t lu = gridU[tl], lv = gridV[tl], ll = gridLight[tl];
            int32_t ru = gridU[tr], rv = gridV[tr], rl = gridLight[tr];
            // Per-row steps of the left and right edges: the difference to the corner below,
            // divided by 8 with an arithmetic shift, which rounds towards minus infinity.
            const int32_t slu = wrapSub(gridU[bl], lu) >> GridBlockShift;
            const int32_t slv = wrapSub(gridV[bl], lv) >> GridBlockShift;
            const int32_t sll = wrapSub(gridLight[bl], ll) >> GridBlockShift;
            const int32_t sru = wrapSub(gridU[br], ru) >> GridBlockShift;
            const int32_t srv = wrapSub(gridV[br], rv) >> GridBlockShift;
            const int32_t srl = wrapSub(gridLight[br], rl) >> GridBlockShift;
            // bx runs over 0..39 and by over 0..24, so the 40 x 25 blocks of 8 x 8 pixels cover
            // the 320 x 200 frame.
            uint8_t* row = target + (8 * by) * ScreenWidth + 8 * bx;
            for (int r = 0; r < 8; r++, row += ScreenWidth) {
                const int32_t du = wrapSub(ru, lu) >> GridBlockShift;
                const int32_t dv = wrapSub(rv, lv) >> GridBlockShift;
                const int32_t dl = wrapSub(rl, ll) >> GridBlockShift;
                int32_t u = lu, v = lv;
#if defined(__SSE2__)
                // The byte kept is bits 8..15 of (light >> 8) * texel, which
                // only the low 16 bits of light >> 8 can reach: eight 16-bit
                // products give the row exactly.
                alignas(16) uint16_t texels[8];
                for (int x = 0; x < 8; x++) {
                    // The integer part of v already sits in bits 8..15, so masking with 0xFF00
                    // gives the row offset directly; the integer part of u masked to 0..255 gives
                    // the column, and both wrap modulo 256.
                    texels[x] = texture[(v & 0xFF00) + ((u >> FixedShift) & 0xFF)];
                    u = wrapAdd(u, du);
                    v = wrapAdd(v, dv);
                }
                const int32_t l1 = wrapAdd(ll, dl), l2 = wrapAdd(l1, dl), l3 = wrapAdd(l2, dl);
                const __m128i lights0 = _mm_set_epi32(l3, l2, l1, ll);
                const __m128i lights1 = _mm_add_epi32(lights0, _mm_set1_epi32(wrapMul(dl, 4)));
                // Bits 8..23 of each light, sign-extended so the packing
                // below keeps them as they are.
                const __m128i low0 = _mm_srai_epi32(_mm_slli_epi32(lights0, 8), 16);
                const __m128i low1 = _mm_srai_epi32(_mm_slli_epi32(lights1, 8), 16);
                const __m128i products = _mm_mullo_epi16(_mm_packs_epi32(low0, low1),
                                                         _mm_load_si128(reinterpret_cast<const __m128i*>(texels)));
                // After the shift each product is 0..255, so the unsigned pack does not clamp, and
                // the low eight bytes are the row's pixels.
                const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(products, 8), _mm_setzero_si128());
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row), bytes);
#else
                int32_t l = ll;
                for (int x = 0; x < 8; x++) {
                    int32_t texel = texture[(v & 0xFF00) + ((u >> FixedShift) & 0xFF)];
                    // Example: light 0x8000 (128.0) with texel 63 gives (128 * 63) >> 8 = 31.
                    row[x] = static_cast<uint8_t>(((l >> FixedShift) * texel) >> FixedShift);
                    u = wrapAdd(u, du);
                    v = wrapAdd(v, dv);
                    l = wrapAdd(l, dl);
                }
#endif
                lu = wrapAdd(lu, slu);
                lv = wrapAdd(lv, slv);
                ll = wrapAdd(ll, sll);
                ru = wrapAdd(ru, sru);
                rv = wrapAdd(rv, srv);
                rl = wrapAdd(rl, srl);
            }
        }
    }
}
