// The sphere lens layer: RaycastTexture seen through a fixed per-pixel
// distortion (LensTable, built once at start-up) while the texture slides
// round a circle of 300 texels.
#pragma once
#include <cstdint>

struct LensStateRecord {
    float angle;   // radians, grows by LensSpeed per tick while the layer runs
};
extern LensStateRecord LensState;

constexpr float LensSpeed = 0.005f;
constexpr double LensOrbit = 300.0;
constexpr float LensEyeDistance = 128.0f;

// Back to the program-start angle (tests).
void resetLens();
// Fills LensTable: one texture offset v * 256 + u per screen pixel, the x and
// y of each pixel's unit view direction from an eye at distance eye.
void buildLensTable(float eye);
// Copies texels: target[i] = texture[(table[i] + offset) mod 65536] with
// offset = (oy & 255) * 256 + (ox & 255). The sum carries from the column into
// the row, so a column past 255 samples the next texture row.
void remapLens(const uint8_t* texture, const uint32_t* table, int32_t ox, int32_t oy, uint8_t* target);
void lensLayer(uint8_t* frame, uint32_t ticks);
