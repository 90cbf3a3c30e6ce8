/*
 * Builds a table that gives each screen pixel a lens-bent texel offset into a 256 by 256 texture,
 * then draws each frame by looking every pixel up through it. The table is built from an eye
 * distance; each frame moves an offset around a circle by the shared angle in LensState.
 * buildLensTable must fill LensTable before lensLayer reads it.
 */
#include "raycast/lens.h"

#include <cmath>

#include "base/arith.h"
#include "base/mathlib.h"
#include "startup/memory.h"
#include "timeline/routines.h"

LensStateRecord LensState;

void resetLens() { LensState = LensStateRecord{}; }

void buildLensTable(float eye)
{
    // Factors that map the top-left corner pixel to texel (0, 0).
    const double e2 = double(eye) * eye;
    const double cornerX = -160.0, cornerY = -100.0;
    const double r0 = std::sqrt(cornerX * cornerX + cornerY * cornerY + e2);
    // Worked example: for x = -160 at the corner, r equals r0, so x * kx / r is -128, and adding
    // 128 gives texel 0.
    const float kx = toFloat((-128.0 * r0) / cornerX);
    const float ky = toFloat((-128.0 * r0) / cornerY);

    uint32_t* entry = LensTable;
    float y = -100.0f;
    for (int row = 0; row < ScreenHeight; row++, y += 1.0f) {
        float x = -160.0f;
        for (int col = 0; col < ScreenWidth; col++, x += 1.0f) {
            double r = std::sqrt(double(x) * x + double(y) * y + e2);
            // The mask wraps coordinates that fall outside the texture back into 0 .. 255.
            uint32_t u = uint32_t(roundToInt(x * double(kx) / r + 128.0)) & 255;
            uint32_t v = uint32_t(roundToInt(y * double(ky) / r + 128.0)) & 255;
            *entry++ = (v << 8) | u;
        }
    }
}

void remapLens(const uint8_t* texture, const uint32_t* table, int32_t ox, int32_t oy, uint8_t* target)
{
    const uint32_t offset = ((uint32_t(oy) & 255) << 8) + (uint32_t(ox) & 255);
    for (size_t i = 0; i < FrameBytes; i++)
        target[i] = texture[(table[i] + offset) & 0xFFFF];
}

void lensLayer(uint8_t* frame, uint32_t ticks)
{
    // The angle gets one float sum per tick rather than one product, so the result depends only on
    // the total ticks.
    for (uint32_t t = 0; t < ticks; t++)
        LensState.angle += LensSpeed;
    const double a = LensState.angle;
    const int32_t ox = roundToInt(mathCos(a) * LensOrbit);
    const int32_t oy = roundToInt(mathSin(a) * LensOrbit);
    remapLens(RaycastTexture, LensTable, ox, oy, frame);
}
