/*
 * Keeps the two scene records and runs their layers. Each layer adds the per-tick velocities and
 * angular speeds once per elapsed tick, turns the angles into a camera matrix with matEuler, casts
 * rays into the grid and interpolates the grid into the frame. The event functions only set
 * positions, speeds and flags, which the next layer call then uses.
 */
#include "raycast/scenes.h"

#include <cstring>

#include "data/data.h"
#include "raycast/texture.h"
#include "raycast/vortex.h"
#include "startup/memory.h"
#include "timeline/routines.h"

PlaneSceneRecord PlaneScene{};
TunnelSceneRecord TunnelScene{};

void resetPlaneScene() { PlaneScene = PlaneSceneRecord{}; }

void resetTunnelScene() { TunnelScene = TunnelSceneRecord{}; }

namespace {
inline void addTo(Vector3& a, const Vector3& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}
} // namespace

void planeSceneLayer(uint8_t* frame, uint32_t ticks)
{
    PlaneSceneRecord& s = PlaneScene;
    // Clearing the grid gives points whose rays hit neither plane texel 0 and light 0, so blocks
    // at those corners fade towards black.
    std::memset(gridU, 0, GridPoints * sizeof(int32_t));
    std::memset(gridV, 0, GridPoints * sizeof(int32_t));
    std::memset(gridLight, 0, GridPoints * sizeof(int32_t));
    // Stepping once per tick ties motion to elapsed ticks rather than to frames; with ticks = 0
    // nothing moves.
    for (uint32_t t = 0; t < ticks; t++) {
        addTo(s.position, s.velocity);
        s.ax += s.sx;
        s.ay += s.sy;
        s.az += s.sz;
        addTo(s.anchor, s.anchorVelocity);
    }
    Matrix4x4 m;
    matEuler(s.ax, s.ay, s.az, m);
    if (s.planesEnabled != 0) {
        castPlane(FloorPlane, s.position, m);
        // The ceiling cast runs second, so where both planes give t <= 0 for a ray, the ceiling's
        // values win.
        if (s.ceilingEnabled == 1)
            castPlane(CeilingPlane, s.position, m);
        interpolateGrid(RaycastTexture, frame);
    } else {
        std::memset(frame, 0, FrameBytes);
    }
    if (s.vortexEnabled != 0) {
        // The cloud turns with the camera but sits at the anchor, relative to it.
        m.m[12] = s.anchor.x;
        m.m[13] = s.anchor.y;
        m.m[14] = s.anchor.z;
        // drawVortex steps the cloud the same ticks times, which keeps it in pace with the camera.
        drawVortex(ticks, m, frame);
    }
}

void tunnelSceneLayer(uint8_t* frame, uint32_t ticks)
{
    TunnelSceneRecord& s = TunnelScene;
    for (uint32_t t = 0; t < ticks; t++) {
        s.position.z += s.vz;
        s.ax += s.sx;
        s.ay += s.sy;
        s.az += s.sz;
    }
    Matrix4x4 m;
    matEuler(s.ax, s.ay, s.az, m);
    // The grid is not cleared: a ray that misses keeps last frame's values.
    castCylinder(TunnelRadius, s.position, m);
    interpolateGrid(RaycastTexture, frame);
}

void planeSceneReset()
{
    generatePlasma(RaycastPlasmaSeed, RaycastPlasmaAmplitude, PlasmaBits, RaycastTexture);
    // The six small pictures are stored in levels 0..15; bring them to the
    // palette's 0..63 scale (every run scales again).
    for (uint8_t* p = DataPictures; p < DataPictures + PictureCount * PictureWidth * PictureHeight; p++)
        *p = static_cast<uint8_t>(*p << 2);
    PlaneScene.position = {0.0f, 0.0f, 0.0f};
    // The camera moves 40 units per tick along -z.
    PlaneScene.velocity = {0.0f, 0.0f, -40.0f};
    PlaneScene.ax = 0.5f;
    PlaneScene.ay = 0.0f;
    PlaneScene.az = 0.0f;
    PlaneScene.sx = PlaneScene.sy = PlaneScene.sz = 0.0f;
    PlaneScene.vortexEnabled = 0;
}

void vortexBegin()
{
    // Each call takes a fresh particle block from the heap.
    createVortex(VortexParticleCount);
    PlaneScene.anchor = {0.0f, 0.0f, -500.0f};
    PlaneScene.anchorVelocity = {0.0f, 0.0f, 1.0f};
    PlaneScene.vortexEnabled = 1;
}

void planeSceneDrift()
{
    PlaneScene.position = {0.0f, 0.0f, 0.0f};
    // Only the x and y of the velocity are set; z keeps its earlier value, such as the -40 set by
    // planeSceneReset.
    PlaneScene.velocity.x = 1.0f;
    PlaneScene.velocity.y = 1.0f;
    PlaneScene.sx = 0.0f;
    PlaneScene.sy = -0.001f;
    PlaneScene.sz = 0.0f;
    PlaneScene.anchorVelocity = {0.0f, 0.0f, 0.0f};
}

void vortexSolo()
{
    PlaneScene.position = {0.0f, 0.0f, 0.0f};
    PlaneScene.velocity = {0.0f, 0.0f, 0.0f};
    PlaneScene.ax = 0.5f;
    PlaneScene.ay = 0.0f;
    PlaneScene.az = 0.0f;
    PlaneScene.sx = PlaneScene.sy = PlaneScene.sz = 0.0f;
    PlaneScene.anchor = {0.0f, 0.0f, -100.0f};
    PlaneScene.anchorVelocity = {0.0f, 0.0f, 0.0f};
    PlaneScene.ceilingEnabled = 0;
    PlaneScene.vortexEnabled = 1;
    // With planes off, the layer clears the frame and the vortex is drawn on black.
    PlaneScene.planesEnabled = 0;
}

void planeSceneSpin()
{
    PlaneScene.position = {0.0f, 0.0f, 0.0f};
    PlaneScene.velocity = {0.0f, 0.0f, 0.0f};
    PlaneScene.sx = -0.0001f;
    PlaneScene.sy = 0.002f;
    PlaneScene.sz = -0.005f;
    PlaneScene.ceilingEnabled = 1;
    PlaneScene.vortexEnabled = 0;
    PlaneScene.planesEnabled = 1;
}

void tunnelReset()
{
    TunnelScene.position = {0.0f, 0.0f, 0.0f};
    // The tunnel camera moves only along z, at 20 units per tick.
    TunnelScene.vz = 20.0f;
    TunnelScene.ax = TunnelScene.ay = TunnelScene.az = 0.0f;
    TunnelScene.sx = TunnelScene.sy = TunnelScene.sz = 0.0f;
}

void tunnelRoll()
{
    TunnelScene.sx = 0.003f;
    TunnelScene.sy = 0.0f;
    TunnelScene.sz = 0.001f;
}
