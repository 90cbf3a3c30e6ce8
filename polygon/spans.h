// The rasterizer's span stage, shared by its plain and its x86-64 SSE2
// implementation: the depth test, the exact texture coordinates at the ends of
// runs, and one pixel.
#pragma once
#include <cstdint>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/arith.h"
#include "polygon/engine.h"

// The span stage's SSE2 implementation (span_sse2.cpp) serves x86-64 builds,
// except the 64k program, which is built for size, and the web page, where
// emscripten's SSE2 headers put it on WebAssembly SIMD; everywhere else the
// plain one in raster.cpp does (and, on request, everywhere:
// PolyEngine.plainSpans). Both give the same pixels and entries.
#if ((defined(__x86_64__) || defined(__wasm_simd128__)) && defined(__SSE2__)) && !defined(RAIN_TINY)
#define RAIN_SPANS_SSE2 1
#endif

// Depth-buffer value of a pixel that passed the depth test, from z as a
// double. Corners lie beyond depth 0.5, which bounds the value at
// 2,000,000,000 there, but a sampling point just outside the triangle can see
// a larger one: such values saturate at the int32 maximum instead of wrapping
// to the most negative entry. A pixel that passed the test has z above an
// int32 entry, so z is no NaN and above -2^31; below the saturation, z plus
// 1.5 * 2^52 holds z rounded to the nearest integer, ties to even, in the low
// 32 bits of its significand (see roundToInt). On x86-64 one conversion in
// the current rounding mode (nearest, ties to even, as the adding trick also
// assumes) does the rounding. It gives the
// most negative 64-bit value for z at or beyond 2^63 and for infinity, which
// the unsigned comparison saturates with everything above the maximum. No
// passing z is negative: the buffer is cleared to 0 for every frame, and a
// passing z lies above an entry, so no entry is ever negative either.
inline int32_t depthEntry(double z)
{
#if defined(__x86_64__) && defined(__SSE2__)
    const uint64_t r = uint64_t(_mm_cvtsd_si64(_mm_set_sd(z)));
    return static_cast<int32_t>(r > 2147483647u ? 2147483647u : r);
#else
    if (!(z < 2147483647.5))
        return 2147483647;
    return lowWord(z + 6755399441055744.0);
#endif
}

// The depth test of entry e against z, and the entry a passing pixel writes:
// double(e) < z and depthEntry(z). On x86-64 the common case is decided in
// integers. The 32-bit conversion gives r, z rounded to the nearest integer
// (ties to even, the current mode), or the most negative int32 for a NaN, an
// infinity or a z outside the int32 range. A non-negative r is therefore z
// rounded, the value depthEntry writes; and e < r means
// e <= r - 1 < r - 0.5 <= z, so the pixel passes. Everything else (failing
// pixels, ties where e equals r, saturation) takes the test in double as
// written.
inline bool depthPasses(int32_t e, float z, int32_t& written)
{
#if defined(__x86_64__) && defined(__SSE2__)
    const int32_t r = _mm_cvtss_si32(_mm_set_ss(z));
    if (e < r && r >= 0) {
        written = int32_t(r);
        return true;
    }
#endif
    const double zd = z;
    if (double(e) < zd) {
        written = depthEntry(zd);
        return true;
    }
    return false;
}

// Texel byte of 16.16 coordinates u and v, each held 8 bits up so that its
// texel byte is on top.
inline uint8_t texelAt(const uint8_t* texture, uint32_t uHigh, uint32_t vHigh)
{
    return texture[((vHigh >> 16) & 0xFF00u) | (uHigh >> 24)];
}

// One pixel: the depth test, then the texel.
inline void drawPixel(uint8_t* pixel, int32_t* entry, float z, uint32_t uHigh, uint32_t vHigh, const uint8_t* texture)
{
    int32_t written;
    if (depthPasses(*entry, z, written)) {
        *pixel = texelAt(texture, uHigh, vHigh);
        *entry = written;
    }
}

// Exact 16.16 texture coordinate from an attribute over depth.
inline int32_t exactCoordinate(float aoz, double perOoz) { return roundNearest(double(aoz) * perOoz); }

// Prestep from a coordinate to the next whole row or column after its
// rounded value.
inline float prestep(float value, int32_t rounded) { return toFloat(1.0 - (double(value) - rounded)); }

// Draw the rows first .. end - 1 of the triangle whose edge state stands in
// PolyEngine.raster, starting on or below the top of the writable range, and
// leave the state on the row after the last one drawn: the plain stage
// (raster.cpp), and the SSE2 one (span_sse2.cpp) where it is built.
void drawRowsPlain(int32_t first, int32_t end);
#ifdef RAIN_SPANS_SSE2
void drawRows(int32_t first, int32_t end);
#endif
