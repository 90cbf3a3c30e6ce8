// The span stage on x86-64 with SSE2: the same pixels and entries as the plain
// one in raster.cpp, four pixels at a time.
//
// Every value is worked out by the same operations in the same order, only
// several of them side by side in the lanes of one register: each lane of a
// packed float or double operation rounds exactly as the single one does, and
// the packed conversions round to nearest like the single ones, giving the
// most negative int32 where those do.
//
// A triangle half first finds its spans: the left edge (x and the three
// attributes over depth) is one vector, stepped by one packed sum per row.
// Then, for all its spans at once, the exact texture coordinates at both ends
// of the first run (two divisions in one) and z of the first four pixels; the
// boundaries of later runs come a run ahead of their use. The pixels go four
// at a time: z of the four pixels in the lanes, each lane stepping on by the
// four float sums the pixel-by-pixel walk would make, and u, v stepped as
// 16.16 integers, 8 bits up so that their texel bytes are on top.
//
// The web page builds it too, through emscripten's SSE2 headers, which put
// each operation on WebAssembly SIMD. Only the rounding conversions differ
// there (see below).
#include "polygon/spans.h"

#ifdef RAIN_SPANS_SSE2

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "startup/memory.h"

namespace {

// The rounding conversions, as SSE2 makes them: to nearest, ties to even, and
// the most negative int32 for NaN, infinities and values outside the int32
// range. WebAssembly's own conversions saturate instead and take NaN to 0
// (emscripten's SSE2 headers convert lane by lane through the C library): there
// the floats are rounded to nearest first, then converted, and the lanes not
// below 2^31 (NaN among them) set to the most negative int32 afterwards (those
// below -2^31 already saturate to it); the doubles take roundToInt's way, with
// no conversion at all.
#if defined(__wasm_simd128__)
// Four floats to int32.
inline __m128i roundFloats(__m128 x)
{
    const v128_t r = wasm_f32x4_nearest(x);
    return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(r), wasm_i32x4_splat(INT32_MIN),
                               wasm_f32x4_lt(r, wasm_f32x4_splat(2147483648.0f)));
}
// Two doubles to int32 in lanes 0 and 1; lanes 2 and 3 are 0. As roundToInt
// does it: x plus 1.5 * 2^52 holds x rounded in the low 32 bits, for the x
// that round into the int32 range.
inline __m128i roundDoubles(__m128d x)
{
    const v128_t sum = wasm_f64x2_add(x, wasm_f64x2_splat(6755399441055744.0));
    const v128_t inside = wasm_v128_and(wasm_f64x2_ge(x, wasm_f64x2_splat(-2147483648.5)),
                                        wasm_f64x2_lt(x, wasm_f64x2_splat(2147483647.5)));
    const v128_t r = wasm_v128_bitselect(sum, wasm_i64x2_splat(INT32_MIN), inside);
    return wasm_i32x4_shuffle(r, wasm_i32x4_splat(0), 0, 2, 4, 4);
}
// Lane 0 to int32.
inline int32_t roundFirst(__m128 x) { return roundNearest(_mm_cvtss_f32(x)); }
#else
inline __m128i roundFloats(__m128 x) { return _mm_cvtps_epi32(x); }
inline __m128i roundDoubles(__m128d x) { return _mm_cvtpd_epi32(x); }
inline int32_t roundFirst(__m128 x) { return _mm_cvtss_si32(x); }
#endif

// What every row of a triangle half reads, copied out of the engine state
// (the pixel stores are bytes, which may alias anything not local).
struct Rows {
    int64_t clipLeft, clipRight, screenBytes;
    uint8_t* target;
    int32_t* depthBuffer;
    const uint8_t* texture;
    __m128d dxLow, dxHigh;   // d/dx of 1/depth and u/depth; of v/depth and 0
    __m128 runStep;          // the same times the run length, as floats, and 0
    float zDx;
};

// The attributes over depth in lanes 0 to 2 of a, each stepped t columns on:
// a + t * dA/dx in double, rounded to float once.
inline __m128 stepColumns(__m128 a, double t, const Rows& k)
{
    const __m128d tt = _mm_set1_pd(t);
    const __m128d low = _mm_add_pd(_mm_cvtps_pd(a), _mm_mul_pd(tt, k.dxLow));
    const __m128d high = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_mul_pd(tt, k.dxHigh));
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// Two run boundaries of a span, from the attributes over depth at the first
// (lanes 0 to 2 of a) and at the second (of next): one division and two
// conversions for each. Gives u, v of the first and u, v of the second.
inline __m128i boundaryPair(__m128 a, __m128 next)
{
    const __m128 oozUoz = _mm_unpacklo_ps(a, next);   // ooz, ooz', uoz, uoz'
    const __m128 voz = _mm_unpackhi_ps(a, next);      // voz, voz', -, -
    const __m128d perOoz = _mm_div_pd(_mm_set1_pd(FixedOne), _mm_cvtps_pd(oozUoz));
    const __m128i u = roundDoubles(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(oozUoz, oozUoz)), perOoz));
    const __m128i v = roundDoubles(_mm_mul_pd(_mm_cvtps_pd(voz), perOoz));
    return _mm_unpacklo_epi32(u, v);
}

// u and v of four neighbouring pixels, 8 bits up: x holds u, v of the first
// and u, v of the second, y those of the third and fourth.
struct UVLanes {
    __m128i x, y;
};

// The u, v lanes of a run's first four pixels from the boundaries where it
// starts and ends (u, v in the low two lanes of each), u + i du and v + i dv
// for pixel i; and the step to the next four.
inline UVLanes startRun(__m128i from, __m128i to, __m128i& step)
{
    // du, dv: the differences over 16, rounded down.
    const __m128i d = _mm_srai_epi32(_mm_sub_epi32(to, from), RunShift);
    const __m128i x = _mm_slli_epi32(_mm_unpacklo_epi64(from, _mm_add_epi32(from, d)), 8);
    const __m128i dd = _mm_slli_epi32(_mm_unpacklo_epi64(d, d), 8);
    const __m128i dd2 = _mm_add_epi32(dd, dd);
    step = _mm_add_epi32(dd2, dd2);
    return {x, _mm_add_epi32(x, dd2)};
}

// Texel offsets of four pixels, (v byte << 8) | u byte in 16-bit lane i for
// pixel i: the bytes on top of u, v of each pixel side by side.
inline __m128i texelOffsets(UVLanes uv)
{
    const __m128i bytes = _mm_packs_epi32(_mm_srli_epi32(uv.x, 24), _mm_srli_epi32(uv.y, 24));
    return _mm_packus_epi16(bytes, bytes);
}

// The four texel offsets as the 16-bit fields of one integer, pixel 0
// lowest: taken out in one move and split with integer shifts, which keeps
// the vector shuffle unit (busy with the packing) free.
inline uint64_t fourOffsets(UVLanes uv) { return uint64_t(_mm_cvtsi128_si64(texelOffsets(uv))); }

// The four texels as the bytes of one word, pixel 0 lowest.
inline uint32_t fourTexels(const uint8_t* texture, UVLanes uv)
{
    const uint64_t o = fourOffsets(uv);
    return uint32_t(texture[o & 0xFFFF]) | uint32_t(texture[o >> 16 & 0xFFFF]) << 8 |
           uint32_t(texture[o >> 32 & 0xFFFF]) << 16 | uint32_t(texture[o >> 48]) << 24;
}

// The first count pixels of four one by one, through depthPasses.
inline void drawLanes(uint8_t* pixel, int32_t* entry, __m128 zs, __m128i x, __m128i y, const uint8_t* texture,
                      int count)
{
    alignas(16) float z[4];
    alignas(16) uint32_t uv[8];
    _mm_store_ps(z, zs);
    _mm_store_si128(reinterpret_cast<__m128i*>(uv), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(uv + 4), y);
    for (int i = 0; i < count; i++)
        drawPixel(pixel + i, entry + i, z[i], uv[2 * i], uv[2 * i + 1], texture);
}

// Byte masks of four pixels from a four-bit lane mask.
constexpr uint32_t LaneBytes[16] = {
    0x00000000u, 0x000000FFu, 0x0000FF00u, 0x0000FFFFu, 0x00FF0000u, 0x00FF00FFu, 0x00FFFF00u, 0x00FFFFFFu,
    0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FFFFu, 0xFFFF0000u, 0xFFFF00FFu, 0xFFFFFF00u, 0xFFFFFFFFu};
// Lanes 0 .. count - 1 set.
alignas(16) constexpr int32_t FirstLanes[5][4] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};

// The depth test of depthPasses for the first count (1 to 4) of four pixels
// at once, and their texels. A lane whose z rounds to a non-negative r above
// its entry passes and writes r; one whose r lies below its entry fails
// (e >= r + 1 > z). Ties (e equal to r) and negative r (NaN, infinities, z
// beyond the int32 range) send the pixels through depthPasses one by one.
// All four pixels and entries are read and written back, those past count
// unchanged.
inline void drawFew(uint8_t* pixel, int32_t* entry, __m128 z, UVLanes uv, const uint8_t* texture, int count)
{
    const __m128i r = roundFloats(z);
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
    const __m128i inside = _mm_load_si128(reinterpret_cast<const __m128i*>(FirstLanes[count]));
    const __m128i negative = _mm_srai_epi32(r, 31);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_or_si128(negative, _mm_cmpeq_epi32(r, e)), inside))) != 0) {
        drawLanes(pixel, entry, z, uv.x, uv.y, texture, count);
        return;
    }
    const __m128i pass = _mm_and_si128(_mm_andnot_si128(negative, _mm_cmpgt_epi32(r, e)), inside);
    const int lanes = _mm_movemask_ps(_mm_castsi128_ps(pass));
    if (lanes == 0)
        return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), _mm_or_si128(_mm_and_si128(pass, r), _mm_andnot_si128(pass, e)));
    uint32_t old;
    std::memcpy(&old, pixel, 4);
    const uint32_t texels = (fourTexels(texture, uv) & LaneBytes[lanes]) | (old & ~LaneBytes[lanes]);
    std::memcpy(pixel, &texels, 4);
}

// Four pixels of a span. Most often all four pass (r above the entry, none
// negative) or all four fail (the entry above r); anything else goes through
// drawFew.
inline void drawFour(uint8_t* pixel, int32_t* entry, __m128 z, UVLanes uv, const uint8_t* texture)
{
    const __m128i r = roundFloats(z);
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
    const int above = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(r, e)));
    const int negative = _mm_movemask_ps(_mm_castsi128_ps(r));
    if (above == 15 && negative == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), r);
        const uint64_t o = fourOffsets(uv);
        pixel[0] = texture[o & 0xFFFF];
        pixel[1] = texture[o >> 16 & 0xFFFF];
        pixel[2] = texture[o >> 32 & 0xFFFF];
        pixel[3] = texture[o >> 48];
    } else if (negative != 0 || _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(e, r))) != 15) {
        drawFew(pixel, entry, z, uv, texture, 4);
    }
}

// Where a span starts: the attributes over depth at its first pixel (lanes
// 0 to 2 of a), its offset in the target and its length (at least 1).
struct SpanStart {
    __m128 a;
    int64_t at;
    int64_t n;
};

// Rows of one triangle half: their spans are found first, then drawn.
constexpr int SpansAtOnce = ScreenHeight;

// The pixels of the spans of one triangle half.
void drawSpanPixels(const Rows& k, const SpanStart* spans, int count)
{
    // Local copies, out of reach of the byte stores.
    const uint8_t* texture = k.texture;
    uint8_t* const target = k.target;
    int32_t* const depthBuffer = k.depthBuffer;
    const int64_t screenBytes = k.screenBytes;
    const float zDx = k.zDx;
    const __m128 zStep = _mm_set1_ps(zDx);
    const __m128 runStep = k.runStep;
    // For every span, the first run's boundaries and z of its first four
    // pixels, worked out ahead: these chains of division and conversion do
    // not wait on the pixels.
    alignas(16) __m128i firsts[SpansAtOnce];
    alignas(16) __m128 zs[SpansAtOnce];
    for (int j = 0; j < count; j++) {
        const __m128 a = spans[j].a;
        firsts[j] = boundaryPair(a, _mm_add_ps(a, runStep));
        const float z0 = _mm_cvtss_f32(a) * float(DepthScale);   // exact product, one rounding, as in double
        const float z1 = z0 + zDx, z2 = z1 + zDx, z3 = z2 + zDx;
        zs[j] = _mm_setr_ps(z0, z1, z2, z3);
    }
    for (int j = 0; j < count; j++) {
        const SpanStart* span = spans + j;
        const int n = int(span->n);
        uint8_t* pixel = target + span->at;
        int32_t* entry = depthBuffer + span->at;
        __m128 z = zs[j];
        // Whole fours up to the last, which has 1 to 4 pixels, starting a new
        // run every fourth four. The last four is read and written back whole
        // when the pixels and entries after the span lie within the writable
        // range.
        //
        // Run r goes from boundary r to boundary r + 1. The boundaries come
        // in pairs (2p, 2p + 1), from the attributes over depth stepped on by
        // the run gradients (float sums); an odd run starts in one pair and
        // ends in the next. Each pair after the first is worked out as the
        // run before the one that needs it starts, so that its division is
        // done by then.
        __m128i pair = firsts[j], later = pair;
        __m128 a = _mm_add_ps(span->a, runStep);   // at the last boundary worked out
        auto workOutLater = [&] {
            const __m128 even = _mm_add_ps(a, runStep);
            a = _mm_add_ps(even, runStep);
            later = boundaryPair(even, a);
        };
        if (n > RunLength)
            workOutLater();
        bool oddRun = false;
        __m128i step;
        UVLanes uv = startRun(pair, _mm_srli_si128(pair, 8), step);
        uint8_t* const lastFour = pixel + ((n - 1) & ~3);
        uint8_t* runEnd = pixel + RunLength;
        while (pixel != lastFour) {
            drawFour(pixel, entry, z, uv, texture);
            z = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(z, zStep), zStep), zStep), zStep);
            uv.x = _mm_add_epi32(uv.x, step);
            uv.y = _mm_add_epi32(uv.y, step);
            pixel += 4;
            entry += 4;
            if (pixel == runEnd) {
                runEnd += RunLength;
                oddRun = !oddRun;
                if (oddRun) {
                    uv = startRun(_mm_srli_si128(pair, 8), later, step);
                } else {
                    pair = later;
                    uv = startRun(pair, _mm_srli_si128(pair, 8), step);
                    if (lastFour - runEnd >= 0)
                        workOutLater();
                }
            }
        }
        const int rest = n - int((n - 1) & ~3);
        if (span->at + n + 3 <= screenBytes)
            drawFew(pixel, entry, z, uv, texture, rest);
        else
            drawLanes(pixel, entry, z, uv.x, uv.y, texture, rest);
    }
}

} // namespace

void drawRows(int32_t r, int32_t end)
{
    const PolyEngineState& e = PolyEngine;
    RasterState& s = PolyEngine.raster;
    Rows k;
    k.clipLeft = e.clipLeft;
    k.clipRight = e.clipRight;
    k.screenBytes = e.screenBytes;
    k.target = e.target;
    k.depthBuffer = e.depthBuffer;
    k.texture = e.triangle.texture;
    k.dxLow = _mm_setr_pd(s.oozDx, s.uozDx);
    k.dxHigh = _mm_setr_pd(s.vozDx, 0.0);
    k.runStep = _mm_setr_ps(s.oozRun, s.uozRun, s.vozRun, 0.0f);
    k.zDx = s.zDx;
    // The left edge: x and the three attributes over depth in lanes 0 to 3,
    // stepped by lane-by-lane float sums.
    __m128 left = _mm_setr_ps(s.leftX, s.leftOoz, s.leftUoz, s.leftVoz);
    const __m128 leftStep = _mm_setr_ps(s.leftStep, s.oozStep, s.uozStep, s.vozStep);
    float rightX = s.rightX;
    int64_t row = s.rowOffset;
    uint32_t runs = s.runs;
    SpanStart spans[SpansAtOnce];
    int count = 0;
    for (; r < end && row < k.screenBytes; r++) {
        // Columns round(left x) .. round(right x) - 1 within the clip. The
        // walk of the plain span stage takes runs of 16 pixels while pixels
        // remain, and one more, empty, when the count is a multiple of 16 (or
        // zero); a row wholly outside the clip takes none.
        int64_t xl = roundFirst(left);
        int64_t xr = roundNearest(rightX);
        if (xr >= k.clipLeft && xl < k.clipRight) {
            const int64_t first = xl < k.clipLeft ? k.clipLeft : xl;
            const int64_t last = xr > k.clipRight ? k.clipRight : xr;
            if (last > first) {
                const float p = prestep(_mm_cvtss_f32(left), int32_t(xl));
                __m128 a = stepColumns(_mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(left), 4)), p, k);
                if (xl < k.clipLeft)
                    a = stepColumns(a, double(k.clipLeft - xl), k);
                spans[count++] = {a, row + first, last - first};
                runs += uint32_t((last - first) >> RunShift) + 1;
                if (count == SpansAtOnce) {
                    drawSpanPixels(k, spans, count);
                    count = 0;
                }
            } else {
                runs += last == first;
            }
        }
        left = _mm_add_ps(left, leftStep);
        rightX += s.rightStep;
        row += ScreenWidth;
    }
    drawSpanPixels(k, spans, count);
    alignas(16) float l[4];
    _mm_store_ps(l, left);
    s.leftX = l[0];
    s.leftOoz = l[1];
    s.leftUoz = l[2];
    s.leftVoz = l[3];
    s.rightX = rightX;
    s.rowOffset = row;
    s.runs = runs;
}

#endif
