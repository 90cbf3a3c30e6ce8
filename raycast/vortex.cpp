/*
 * Runs the particle cloud. buildBlobSprite fills the shared blob, and createVortex takes the
 * particles from the heap and gives them random starts. drawVortex first steps every particle once
 * per tick, then transforms each one by the camera matrix, projects it and adds the scaled blob
 * into the frame. With count 0, as after resetVortex, step and draw touch no particles.
 */
#include "raycast/vortex.h"

#include <cmath>

#include "base/arith.h"
#include "base/mathlib.h"
#include "startup/memory.h"
#include "timeline/random.h"

VortexCloud Vortex;

void resetVortex() { Vortex = VortexCloud{}; }

void buildBlobSprite()
{
    for (int row = 0; row < BlobSide; row++) {
        for (int col = 0; col < BlobSide; col++) {
            int dy = row - 16, dx = col - 16;
            // The level is 64 - 4d for the rounded distance d from (16, 16): 64 at the centre, 32
            // at d = 8, and 0 from d = 16 outwards.
            int32_t d = roundToInt(std::sqrt(double(dy * dy + dx * dx)));
            int32_t v = 64 - 4 * d;
            BlobSprite[row * BlobSide + col] = static_cast<uint8_t>(v < 0 ? 0 : v);
        }
    }
}

void createVortex(uint32_t count)
{
    Vortex.count = count;
    Vortex.particles = reinterpret_cast<VortexParticle*>(heapTake(count * sizeof(VortexParticle)));
    for (uint32_t i = 0; i < count; i++) {
        VortexParticle& p = Vortex.particles[i];
        p.x = randomFloat(500, -250);
        p.cx = randomFloat(2000, -1000);
        p.y = randomFloat(200, 0);
        p.z = randomFloat(500, -250);
        p.cz = randomFloat(2000, -1000);
        // r and angle come from the x, z offset drawn before the orbit centre is added; stepVortex
        // rebuilds x and z from them together with cx and cz.
        p.r = toFloat(std::sqrt(double(p.x) * p.x + double(p.z) * p.z));
        p.angle = toFloat(mathAtan2(double(p.x), double(p.z)));
    }
}

void stepVortex()
{
    for (uint32_t i = 0; i < Vortex.count; i++) {
        VortexParticle& p = Vortex.particles[i];
        double a = p.angle;
        p.x = toFloat(double(p.r) * mathCos(a) + p.cx);
        p.z = toFloat(double(p.r) * mathSin(a) + p.cz);
        float q = toFloat(double(p.r) * p.r);
        // The angular step is 500 / r^2: r = 50 gives 0.2 radian per tick, while r = 0 gives an
        // infinite step and non-finite positions, which drawVortex skips.
        p.angle = toFloat(a + 500.0 / q);
    }
}

void drawVortex(uint32_t ticks, const Matrix4x4& m, uint8_t* target)
{
    for (uint32_t t = 0; t < ticks; t++)
        stepVortex();
    const float* e = m.m;
    for (uint32_t i = 0; i < Vortex.count; i++) {
        const VortexParticle& p = Vortex.particles[i];
        double x = p.x, y = p.y, z = p.z;
        // The row vector is multiplied by the matrix: rotation first, then the anchor held in the
        // translation row.
        float px = toFloat(x * e[0] + y * e[4] + z * e[8] + e[12]);
        float py = toFloat(x * e[1] + y * e[5] + z * e[9] + e[13]);
        float pz = toFloat(x * e[2] + y * e[6] + z * e[10] + e[14]);
        // s = 256 / pz is both the projection factor and the blob's scale: pz = 256 and px = 100
        // give s = 1 and sx = 100 * 0.84 + 160 = 244.
        double s = ProjectFocal / pz;
        float sx = toFloat(px * s * ProjectAspect + ProjectCentreX);
        float sy = toFloat(py * s + ProjectCentreY);
        // Particles that left the numbers (r = 0 orbits, the camera's plane)
        // are not drawn.
        if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz) || !std::isfinite(s) ||
            !std::isfinite(sx) || !std::isfinite(sy))
            continue;
        blitSpriteAdd(sx, sy, toFloat(s), BlobSide, BlobSide, BlobSprite, target);
    }
}

void blitSpriteAdd(float sx, float sy, float s, int w, int h, const uint8_t* sprite, uint8_t* target)
{
    // inv is the number of sprite texels per screen pixel.
    const float inv = toFloat(1.0 / s);
    const double ws = double(w) * s, hs = double(h) * s;
    const int32_t pw = roundToInt(ws), ph = roundToInt(hs);
    const float x0 = toFloat(sx - ws * 0.5);
    const float y0 = toFloat(sy - hs * 0.5);
    int32_t ix0 = roundToInt(x0), iy0 = roundToInt(y0);
    // Sub-pixel start, in sprite units, of the first pixel centre.
    float us = toFloat((ix0 + 0.5 - x0) * inv);
    float vs = toFloat((iy0 + 0.5 - y0) * inv);

    // A sprite lying wholly right of or below the screen, or ending at or before column or row 0,
    // draws nothing.
    if (ix0 >= ScreenWidth || iy0 >= ScreenHeight)
        return;
    int32_t ix1 = wrapAdd(ix0, pw);
    if (ix1 <= 0)
        return;
    int32_t iy1 = wrapAdd(iy0, ph);
    if (iy1 <= 0)
        return;
    if (ix0 < 0) {
        // Clipping at the left or top moves the start on by the number of skipped pixels times
        // inv.
        us = toFloat(us + double(wrapSub(0, ix0)) * inv);
        ix0 = 0;
    }
    if (iy0 < 0) {
        vs = toFloat(vs + double(wrapSub(0, iy0)) * inv);
        iy0 = 0;
    }
    if (ix1 > ScreenWidth)
        ix1 = ScreenWidth;
    if (iy1 > ScreenHeight)
        iy1 = ScreenHeight;

    const double one = double(1 << SpriteShift);
    const int32_t u0 = roundToInt(us * one);
    int32_t v = roundToInt(vs * one);
    // The steps are inv in 16.16: s = 2 gives 0.5 texel per pixel, stored as 32768.
    const int32_t du = roundToInt(inv * one), dv = du;
    const int32_t spriteBytes = w * h;

    // One row fewer than the clipped extent is drawn.
    for (int32_t iy = iy0; iy < iy1 - 1; iy++) {
        const int64_t rowBase = int64_t(v >> SpriteShift) * w;
        uint8_t* out = target + iy * ScreenWidth;
        int32_t u = u0;
        for (int32_t ix = ix0; ix < ix1; ix++) {
            // Reads past the sprite's bytes (a column or row index of 32 at
            // the far edge) count as empty texels.
            int64_t index = rowBase + (uint32_t(u) >> SpriteShift);
            uint8_t texel = (index >= 0 && index < spriteBytes) ? sprite[index] : 0;
            if (texel != 0)
                out[ix] = static_cast<uint8_t>(out[ix] + texel);
            u = wrapAdd(u, du);
        }
        v = wrapAdd(v, dv);
    }
}
