// Perspective-correct, depth-buffered triangle rasterizer.
//
// 1/depth, u/depth and v/depth are planes over the screen. Each row is
// sampled at the next whole row below its rounded start and each pixel at the
// next whole column, so the values used at pixel (c, r) are those of the
// planes at (c + 1, r + 1). Texture coordinates are exact (one division) at
// the start of every run of 16 pixels and stepped linearly in 16.16 fixed
// point in between; the depth value is stepped by one float addition per
// pixel over the whole span.
#include "polygon/engine.h"

#include <utility>

#include "base/arith.h"
#include "base/repeat.h"
#include "polygon/spans.h"
#include "startup/memory.h"

namespace {

// Starts the left edge at corner s with the given slope: its x and the three
// attributes, each stepping by dA/dy + slope * dA/dx per row.
void startLeftEdge(RasterState& s, float x, float y, float ooz, float uoz, float voz, float slope)
{
    const float p = prestep(y, roundNearest(y));
    s.leftX = toFloat(double(x) + double(p) * slope);
    s.leftStep = slope;
    s.oozStep = toFloat(double(s.oozDy) + double(slope) * s.oozDx);
    s.uozStep = toFloat(double(s.uozDy) + double(slope) * s.uozDx);
    s.vozStep = toFloat(double(s.vozDy) + double(slope) * s.vozDx);
    s.leftOoz = toFloat(double(ooz) + double(p) * s.oozStep);
    s.leftUoz = toFloat(double(uoz) + double(p) * s.uozStep);
    s.leftVoz = toFloat(double(voz) + double(p) * s.vozStep);
}

void startRightEdge(RasterState& s, float x, float y, float slope)
{
    const float p = prestep(y, roundNearest(y));
    s.rightX = toFloat(double(x) + double(p) * slope);
    s.rightStep = slope;
}

// Where the spans go, copied out of the engine state: the pixel stores are
// bytes, which may alias anything the compiler cannot see is local, so the
// span loop works on local copies of everything it reads.
struct SpanTarget {
    int64_t clipLeft, clipRight;
    uint8_t* target;
    int32_t* depthBuffer;
    const uint8_t* texture;
};

// One row: columns round(left x) .. round(right x) - 1 within the clip.
inline void drawSpan(const SpanTarget& e, RasterState& s)
{
    int64_t xl = roundNearest(s.leftX);
    int64_t xr = roundNearest(s.rightX);
    if (xr < e.clipLeft || xl >= e.clipRight)
        return;
    // The walk below takes runs of 16 pixels while pixels remain, and one
    // more, empty, when the count is a multiple of 16. Nothing from an empty
    // run is used, so it is only counted; a row with no pixels at all
    // (distant slivers have many) needs none of the set-up either.
    {
        const int64_t first = xl < e.clipLeft ? e.clipLeft : xl;
        const int64_t end = xr > e.clipRight ? e.clipRight : xr;
        if (end <= first) {
            s.runs += end == first;
            return;
        }
    }
    const float p = prestep(s.leftX, int32_t(xl));
    float ooz = toFloat(double(s.leftOoz) + double(p) * s.oozDx);
    float uoz = toFloat(double(s.leftUoz) + double(p) * s.uozDx);
    float voz = toFloat(double(s.leftVoz) + double(p) * s.vozDx);
    if (xl < e.clipLeft) {
        const double skip = double(e.clipLeft - xl);
        ooz = toFloat(double(ooz) + skip * s.oozDx);
        uoz = toFloat(double(uoz) + skip * s.uozDx);
        voz = toFloat(double(voz) + skip * s.vozDx);
        xl = e.clipLeft;
    }
    if (xr > e.clipRight)
        xr = e.clipRight;

    float z = ooz * float(DepthScale);   // exact product, one rounding, as in double
    double perOoz = FixedOne / ooz;
    int32_t u = exactCoordinate(uoz, perOoz);
    int32_t v = exactCoordinate(voz, perOoz);

    const int64_t row = s.rowOffset;
    uint8_t* pixel = e.target + row + xl;
    int32_t* entry = e.depthBuffer + row + xl;
    const uint8_t* texture = e.texture;
    const float zDx = s.zDx;
    uint32_t runs = 0;
    for (int64_t n = xr - xl; n >= 0; n -= RunLength) {
        runs++;
        if (n == 0)
            break;
        // Float sums: one rounding each, as a double sum rounded to float.
        ooz += s.oozRun;
        uoz += s.uozRun;
        voz += s.vozRun;
        perOoz = FixedOne / ooz;
        const int32_t uNext = exactCoordinate(uoz, perOoz);
        const int32_t vNext = exactCoordinate(voz, perOoz);
        const int32_t du = runStep(u, uNext);
        const int32_t dv = runStep(v, vNext);
        const int count = n < RunLength ? int(n) : RunLength;
        // u and v are stepped 8 bits up, their texel bytes on top: shifting
        // the wrapping sums up equals summing the shifted values.
        uint32_t uHigh = uint32_t(u) << 8, vHigh = uint32_t(v) << 8;
        const uint32_t duHigh = uint32_t(du) << 8, dvHigh = uint32_t(dv) << 8;
        // Counted up to 0 from below the run's end: one add and branch.
        pixel += count;
        entry += count;
        for (int64_t i = -int64_t(count); i != 0; i++) {
            drawPixel(pixel + i, entry + i, z, uHigh, vHigh, texture);
            z += zDx;   // a float sum, as the double-then-float sum would give
            uHigh += duHigh;
            vHigh += dvHigh;
        }
        u = uNext;
        v = vNext;
    }
    s.runs += runs;
}

} // namespace

void drawRowsPlain(int32_t r, int32_t end)
{
    const PolyEngineState& e = PolyEngine;
    RasterState& s = PolyEngine.raster;
    const SpanTarget target = {e.clipLeft, e.clipRight, e.target, e.depthBuffer, e.triangle.texture};
    const int64_t screenBytes = e.screenBytes;
    RasterState k = s;
    for (; r < end; r++) {
        if (k.rowOffset >= screenBytes)
            break;
        drawSpan(target, k);
        k.leftX += k.leftStep;
        k.rightX += k.rightStep;
        k.leftOoz += k.oozStep;
        k.leftUoz += k.uozStep;
        k.leftVoz += k.vozStep;
        k.rowOffset += ScreenWidth;
    }
    s = k;
}

#ifndef RAIN_TINY
namespace {
// Rows above the screen from which stepping over them all at once is quicker
// than row by row.
constexpr uint32_t ManyRows = 256;
}
#endif

void drawSpans(int32_t first, int32_t end)
{
    const PolyEngineState& e = PolyEngine;
    RasterState& s = PolyEngine.raster;
    int32_t r = first;
    // Rows above the screen are only stepped through. A face that reaches
    // close to the eye can start many thousands of rows up: the edge state
    // then steps over them all at once, to the values the row-by-row float
    // sums reach. A few rows are quicker stepped one by one.
    if (r < end && s.rowOffset < e.topOffset) {
        const int64_t above = (int64_t(e.topOffset) - s.rowOffset + ScreenWidth - 1) / ScreenWidth;
        const uint32_t rows = uint32_t(above < int64_t(end) - r ? above : int64_t(end) - r);
#ifndef RAIN_TINY   // the 64k build, built for size, steps every row
        if (rows > ManyRows) {
            s.leftX = repeatedSum(s.leftX, s.leftStep, rows);
            s.rightX = repeatedSum(s.rightX, s.rightStep, rows);
            s.leftOoz = repeatedSum(s.leftOoz, s.oozStep, rows);
            s.leftUoz = repeatedSum(s.leftUoz, s.uozStep, rows);
            s.leftVoz = repeatedSum(s.leftVoz, s.vozStep, rows);
        } else
#endif
        {
            float lx = s.leftX, rx = s.rightX, o = s.leftOoz, u = s.leftUoz, v = s.leftVoz;
            for (uint32_t i = 0; i < rows; i++) {
                // Single float sums give the same result as wider sums
                // rounded to float.
                lx += s.leftStep;
                rx += s.rightStep;
                o += s.oozStep;
                u += s.uozStep;
                v += s.vozStep;
            }
            s.leftX = lx;
            s.rightX = rx;
            s.leftOoz = o;
            s.leftUoz = u;
            s.leftVoz = v;
        }
        s.rowOffset += int64_t(rows) * ScreenWidth;
        r += int32_t(rows);
    }
#ifdef RAIN_SPANS_SSE2
    if (!e.plainSpans) {
        drawRows(r, end);
        return;
    }
#endif
    drawRowsPlain(r, end);
}

void rasterizeTriangle()
{
    const RasterTriangle& tri = PolyEngine.triangle;
    RasterState& s = PolyEngine.raster;

    int t = 0, m = 1, b = 2;
    if (tri.corner[t].y > tri.corner[b].y)
        std::swap(t, b);
    if (tri.corner[t].y > tri.corner[m].y)
        std::swap(t, m);
    if (tri.corner[m].y > tri.corner[b].y)
        std::swap(m, b);
    const RasterCorner& T = tri.corner[t];
    const RasterCorner& M = tri.corner[m];
    const RasterCorner& B = tri.corner[b];

    float ooz[3], uoz[3], voz[3];
    for (int k = 0; k < 3; k++) {
        ooz[k] = toFloat(1.0 / tri.corner[k].depth);
        uoz[k] = toFloat(double(tri.corner[k].u) * ooz[k]);
        voz[k] = toFloat(double(tri.corner[k].v) * ooz[k]);
    }

    const int32_t yt = roundNearest(T.y), ym = roundNearest(M.y), yb = roundNearest(B.y);
    if (yt == yb)
        return;
    // Wholly above the screen (rows yt .. yb - 1 all negative): nothing to
    // draw, so nothing to step through either.
    if (int64_t(yb) * ScreenWidth <= PolyEngine.topOffset)
        return;

    const float dxB = toFloat(double(B.x) - T.x), dyB = toFloat(double(B.y) - T.y);
    const float dxM = toFloat(double(M.x) - T.x), dyM = toFloat(double(M.y) - T.y);
    const float d = toFloat(double(dxB) * dyM - double(dxM) * dyB);
    if (d == 0.0f)
        return;
    const float q = toFloat(1.0 / d);

    auto gradients = [&](const float* a, float& ddx, float& ddy) {
        const double dAB = double(a[b]) - a[t];
        const double dAM = double(a[m]) - a[t];
        ddx = toFloat((dAB * dyM - dAM * dyB) * q);
        ddy = toFloat((dAM * dxB - dAB * dxM) * q);
    };
    gradients(ooz, s.oozDx, s.oozDy);
    gradients(uoz, s.uozDx, s.uozDy);
    gradients(voz, s.vozDx, s.vozDy);
    s.oozRun = toFloat(double(s.oozDx) * RunLength);
    s.uozRun = toFloat(double(s.uozDx) * RunLength);
    s.vozRun = toFloat(double(s.vozDx) * RunLength);
    s.zDx = toFloat(double(s.oozDx) * DepthScale);

    const float sTB = toFloat((double(B.x) - T.x) / (double(B.y) - T.y));
    float sTM = 0.0f, sMB = 0.0f;
    if (M.y > T.y)
        sTM = toFloat((double(M.x) - T.x) / (double(M.y) - T.y));
    if (B.y > M.y)
        sMB = toFloat((double(B.x) - M.x) / (double(B.y) - M.y));

    bool middleLeft = sTB > sTM;
    if (T.y == M.y)
        middleLeft = T.x > M.x;
    if (M.y == B.y)
        middleLeft = B.x > M.x;

    // Both halves step the one row address on from the top row.
    s.rowOffset = int64_t(yt) * ScreenWidth;
    if (!middleLeft) {
        startLeftEdge(s, T.x, T.y, ooz[t], uoz[t], voz[t], sTB);
        if (yt < ym) {
            startRightEdge(s, T.x, T.y, sTM);
            drawSpans(yt, ym);
        }
        if (ym < yb) {
            startRightEdge(s, M.x, M.y, sMB);
            drawSpans(ym, yb);
        }
    } else {
        startRightEdge(s, T.x, T.y, sTB);
        if (yt < ym) {
            startLeftEdge(s, T.x, T.y, ooz[t], uoz[t], voz[t], sTM);
            drawSpans(yt, ym);
        }
        if (ym < yb) {
            startLeftEdge(s, M.x, M.y, ooz[m], uoz[m], voz[m], sMB);
            drawSpans(ym, yb);
        }
    }
}
