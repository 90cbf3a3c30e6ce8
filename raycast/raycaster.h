// Grid ray-caster and block interpolator.
//
// Rays are cast only through a coarse grid of 41 x 26 points, one at every
// 8th pixel (the last column and row lie one block beyond the screen's right
// and bottom edges). Each cast writes texture coordinates and light for the
// grid points whose ray meets the surface, in 8.8 fixed point, into the ray
// grid (gridU, gridV, gridLight, laid out at start-up). The interpolator then
// fills every 8 x 8 block of the frame affinely from its four corners.
#pragma once
#include <cstdint>

#include "raycast/maths.h"

constexpr int GridColumns = 41;
constexpr int GridRows = 26;
constexpr int GridPoints = GridColumns * GridRows;
constexpr int GridBlockShift = 3;     // 8 x 8 pixel blocks
constexpr int FixedShift = 8;         // 8.8 texture coordinates and light
constexpr float FocalLength = 277.0f;
constexpr int32_t FullLight = 65280;  // 255.0 in 8.8

// A plane n . P + d = 0.
struct PlaneEquation {
    float nx, ny, nz, d;
};

// Casts the grid rays against a plane from camera position c with camera
// matrix m. A grid point is hit when the ray parameter t is <= 0: the scene is
// seen along -D. Points not hit keep their entries.
void castPlane(const PlaneEquation& plane, const Vector3& c, const Matrix4x4& m);
// Casts the grid rays against the cylinder x^2 + y^2 = radius^2 around the
// world z axis. Points whose ray misses keep their entries.
void castCylinder(float radius, const Vector3& c, const Matrix4x4& m);
// Fills all 64000 pixels of target from the ray grid and a 256 x 256 texture.
void interpolateGrid(const uint8_t* texture, uint8_t* target);
