// The two ray-cast scenes (a textured floor with optional ceiling and vortex,
// and the inside of a tunnel) and the camera events the script fires.
// Cameras move by constant per-tick velocities, added once per tick.
#pragma once
#include <cstdint>

#include "raycast/maths.h"
#include "raycast/raycaster.h"
#include "timeline/routines.h"   // the scenes' layers and events

struct PlaneSceneRecord {
    Vector3 position;   // camera C
    Vector3 velocity;   // V, world units per tick
    float ax, ay, az;   // camera angles, radians
    float sx, sy, sz;   // angular speeds, radians per tick
    int32_t planesEnabled = 1;
    int32_t ceilingEnabled;
    int32_t vortexEnabled;
    Vector3 anchor;          // vortex anchor A, relative to the camera
    Vector3 anchorVelocity;  // W, per tick
};
extern PlaneSceneRecord PlaneScene;

struct TunnelSceneRecord {
    Vector3 position;   // camera C; only z moves
    float vz;           // forward speed, units per tick
    float ax, ay, az;
    float sx, sy, sz;
};
extern TunnelSceneRecord TunnelScene;

constexpr PlaneEquation FloorPlane = {0.0f, 1.0f, 0.0f, 500.0f};     // y = -500
constexpr PlaneEquation CeilingPlane = {0.0f, -1.0f, 0.0f, 500.0f};  // y = +500
constexpr float TunnelRadius = 256.0f;

// Back to the program-start values (tests).
void resetPlaneScene();
void resetTunnelScene();

