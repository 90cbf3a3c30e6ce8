// The particle vortex: 500 additive soft blobs, each circling its own vertical
// axis at 500 / r^2 radians per tick. The plane scene creates it in an event
// and draws it over its picture while its vortex flag is set.
#pragma once
#include <cstdint>

#include "raycast/maths.h"

struct VortexParticle {
    float x, y, z;     // current position (y fixed after creation)
    float r;           // orbit radius
    float angle;       // orbit angle, radians
    float cx, cz;      // centre of the orbit
};

struct VortexCloud {
    uint32_t count;
    VortexParticle* particles;   // taken from HeapTop by createVortex
};
extern VortexCloud Vortex;

constexpr int BlobSide = 32;
constexpr int VortexParticleCount = 500;
// Projection shared with the polygon engine: centre, focal factor and the
// horizontal aspect factor.
constexpr double ProjectCentreX = 160.0, ProjectCentreY = 100.0;
// The aspect factor is the polygon engine's stored float 0.84.
constexpr double ProjectFocal = 256.0, ProjectAspect = double(0.84f);
constexpr int SpriteShift = 16;   // 16.16 sprite coordinates

// Back to no cloud (tests).
void resetVortex();
// Fills BlobSprite with the 32 x 32 soft blob.
void buildBlobSprite();
// Takes count particles from HeapTop and draws their starting values from the
// shared random sequence.
void createVortex(uint32_t count);
// Advances every particle by one tick.
void stepVortex();
// Steps the cloud ticks times, then adds every particle, transformed by m
// (whose translation row holds the anchor), into target.
void drawVortex(uint32_t ticks, const Matrix4x4& m, uint8_t* target);
// Adds a w x h sprite scaled by s and centred on (sx, sy) into target, clipped
// to the screen. Sums wrap modulo 256; zero texels are skipped.
void blitSpriteAdd(float sx, float sy, float s, int w, int h, const uint8_t* sprite, uint8_t* target);
