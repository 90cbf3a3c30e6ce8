// The spinning object and the fly-through: set-up events and layers.
#include "polygon/scenes.h"

#include <cstring>

#include "base/arith.h"
#include "data/data.h"
#include "startup/filters.h"
#include "startup/memory.h"
#include "timeline/routines.h"

// The shared state of the spinning object and the three flights; set up once by resetPolyScenes
// during static initialisation.
PolySceneState PolyScene;

namespace {

// Added to t on each tick, so one segment between two keys takes roughly a thousand ticks.
constexpr float FlightSpeed = 0.001f;

// Flight A: down into the square, round under the sky bridges, up out over
// the roofs and down again. Every list holds its first and last key twice,
// so a flight starts exactly on its first key.
constexpr int FlightAKeys = 13;
// Thirteen keys give the cursor positions 0 to 9, so ten segments.
const Vector3 positionKeysA[FlightAKeys] = {
    {1235, -105, 159}, {1235, -105, 159}, {573, 268, -863},  {-320, 322, -1547}, {-265, 305, -1179},
    {-33, 431, -731},  {141, 1344, -932}, {787, 1045, -925}, {958, 434, -590},   {35, -349, -501},
    {80, 350, -377},   {98, 1197, -257},  {98, 1197, -257}};
const Vector3 targetKeysA[FlightAKeys] = {
    {384, 744, -1128},  {384, 744, -1128},  {384, 689, -796},   {384, 733, -1422}, {138, 504, -1502},
    {-122, 198, -1422}, {-209, -220, -1090}, {-180, 171, -1090}, {-108, 837, -1090}, {587, 981, -1090},
    {389, 904, -503},   {389, 904, -503},   {389, 904, -503}};
// All thirteen rolls are zero.
const float rollKeysA[FlightAKeys] = {};

// Flights B and C: up the avenue into the square; they differ only in where
// they start (B far out in front of the city).
constexpr int FlightBKeys = 6;
// Six keys give cursor positions 0 to 2, so three segments.
const Vector3 positionKeysB[FlightBKeys] = {{1500, 1500, -5000}, {1500, 1500, -5000}, {1500, 1000, -1000},
                                            {500, 1000, -1000},  {0, 1500, -1000},    {0, 1500, -1000}};
const Vector3 positionKeysC[FlightBKeys] = {{1500, 1500, -2000}, {1500, 1500, -2000}, {1500, 1000, -1000},
                                            {500, 1000, -1000},  {0, 1500, -1000},    {0, 1500, -1000}};
// B and C share these targets and the rolls below.
const Vector3 targetKeysBC[FlightBKeys] = {{0, 0, 0},          {0, 0, 0},       {0, 0, 0},
                                           {500, 1500, -2000}, {500, 1000, 0}, {500, 1000, 0}};
const float rollKeysBC[FlightBKeys] = {};

// A flight starts at t = 0, moving FlightSpeed per tick, over the given key lists.
CameraFlight initialFlight(const Vector3* positions, const Vector3* targets, const float* rolls, int keys)
{
    return CameraFlight{0.0f, FlightSpeed, positions, targets, rolls, keys, 0, 0, 0};
}

// Catmull-Rom on one component, with every named step stored as a float.
inline float spline(float p0, float p1, float p2, float p3, float t)
{
    // Each intermediate value is rounded to float before the next step, so every build gives the
    // same path. At t = 0 the result is p1 and at t = 1 it is p2, since a + b + c works out to p2
    // - p1.
    const float t2 = toFloat(double(t) * t);
    const float t3 = toFloat(double(t2) * t);
    const float a = toFloat((double(p2) - p0) * 0.5);
    const float b = toFloat((double(p0) + p0 - double(p1) * 5.0 + double(p2) * 4.0 - p3) * 0.5);
    const float c = toFloat((double(p1) * 3.0 - p0 - double(p2) * 3.0 + p3) * 0.5);
    float r = toFloat(double(c) * t3);
    r = toFloat(double(b) * t2 + r);
    r = toFloat(double(a) * t + r + p1);
    return r;
}

// Only the time and the cursors are rewound; the speed and key lists set by resetPolyScenes stay.
void resetFlight(FlightId id)
{
    CameraFlight& f = PolyScene.flight[id];
    f.t = 0.0f;
    f.positionCursor = 0;
    f.targetCursor = 0;
    f.rollCursor = 0;
}

// 0 is the empty depth entry, so after this every pixel of the first face drawn passes the depth
// test.
void clearDepthBuffer() { std::memset(PolyEngine.depthBuffer, 0, DepthBufferBytes); }

// The frame is blacked out first because the mesh need not cover every pixel. The depth buffer
// must be cleared after the camera moves and before drawing.
void flightLayer(FlightId id, uint8_t* frame, uint32_t ticks)
{
    std::memset(frame, 0, FrameBytes);
    CameraFlight& f = PolyScene.flight[id];
    advanceFlight(f, ticks);
    placeFlightCamera(f);
    clearDepthBuffer();
    drawFlyThrough(frame);
}

} // namespace

// Clears all scene state, then gives each flight its key lists; the fly mesh and spin object are
// left for their setup events.
void resetPolyScenes()
{
    PolyScene = PolySceneState{};
    PolyScene.flight[FlightA] = initialFlight(positionKeysA, targetKeysA, rollKeysA, FlightAKeys);
    PolyScene.flight[FlightB] = initialFlight(positionKeysB, targetKeysBC, rollKeysBC, FlightBKeys);
    PolyScene.flight[FlightC] = initialFlight(positionKeysC, targetKeysBC, rollKeysBC, FlightBKeys);
}

namespace {
// Runs at static initialisation, after PolyScene above is constructed, so the flights hold their
// keys before any setup event calls resetFlight.
const bool scenesReady = (resetPolyScenes(), true);
}

// Reads four consecutive keys from p; the caller makes sure p[3] exists.
Vector3 catmullRom3(const Vector3* p, float t)
{
    return {spline(p[0].x, p[1].x, p[2].x, p[3].x, t), spline(p[0].y, p[1].y, p[2].y, p[3].y, t),
            spline(p[0].z, p[1].z, p[2].z, p[3].z, t)};
}

float catmullRom1(const float* p, float t) { return spline(p[0], p[1], p[2], p[3], t); }

// With keyCount 13, lastSegment is 9. On reaching t >= 1 the cursors move on and t restarts at
// exactly 0, dropping any overshoot. The roll cursor is never moved here, so rolls come from the
// first four roll keys.
void advanceFlight(CameraFlight& f, uint32_t ticks)
{
    // The show ends every flight within its last segment; should one run
    // past it, the camera comes to rest on the final key (t = 1 of the last
    // segment) instead of reading beyond the key lists.
    const int32_t lastSegment = f.keyCount - 4;
    for (uint32_t i = 0; i < ticks; i++) {
        f.t = toFloat(double(f.t) + f.speed);
        if (f.t >= 1.0f) {
            if (f.positionCursor < lastSegment) {
                f.positionCursor++;
                f.targetCursor++;
                f.t = 0.0f;
            } else {
                f.t = 1.0f;
            }
        }
    }
}

// Each cursor indexes the first of the four keys its spline reads.
void placeFlightCamera(const CameraFlight& f)
{
    PolyEngine.camera.position = catmullRom3(f.positionKeys + f.positionCursor, f.t);
    PolyEngine.camera.target = catmullRom3(f.targetKeys + f.targetCursor, f.t);
    PolyEngine.camera.roll = catmullRom1(f.rollKeys + f.rollCursor, f.t);
}

// The view matrix alone is passed to drawMesh, so the fly mesh's coordinates are used as world
// coordinates.
void drawFlyThrough(uint8_t* target)
{
    buildViewMatrix();
    drawMesh(PolyScene.flyMesh, PolyEngine.view, target);
}

// A new mesh block is taken from the heap on every call. The spin mesh has no texture data, so its
// coordinates come from the planar mapping.
void spinObjectSetup()
{
    SpinObjectState& s = PolyScene.spin;
    s.mesh = allocMesh(SpinVertexCount, SpinFaceCount);
    loadMesh(DataSpinMesh, s.mesh, false);
    planarMapFaces(s.mesh);
    s.ax = s.ay = s.az = 0.0f;
    // Angle increments applied once per tick.
    s.speedX = -0.001f;
    s.speedY = 0.004f;
    s.speedZ = 0.001f;
    // Zero velocity keeps the object fixed 800 units along z.
    s.position = {0.0f, 0.0f, 800.0f};
    s.velocity = {0.0f, 0.0f, 0.0f};
}

void spinObjectLayer(uint8_t* frame, uint32_t ticks)
{
    SpinObjectState& s = PolyScene.spin;
    // Angles and position are stepped once per tick, so the pose depends on the total ticks and
    // not on how they are split between frames.
    for (uint32_t i = 0; i < ticks; i++) {
        s.ax = toFloat(double(s.ax) + s.speedX);
        s.ay = toFloat(double(s.ay) + s.speedY);
        s.az = toFloat(double(s.az) + s.speedZ);
        s.position = {toFloat(double(s.position.x) + s.velocity.x), toFloat(double(s.position.y) + s.velocity.y),
                      toFloat(double(s.position.z) + s.velocity.z)};
    }
    matEuler(s.ax, s.ay, s.az, s.matrix);
    // Elements 12 to 14 of the rotation matrix carry the object's position into drawMesh's
    // transform.
    s.matrix.m[12] = s.position.x;
    s.matrix.m[13] = s.position.y;
    s.matrix.m[14] = s.position.z;

    std::memset(frame, 0, FrameBytes);
    clearDepthBuffer();
    drawMesh(s.mesh, s.matrix, frame);
}

void flyThroughSetup()
{
    PolyScene.flyMesh = allocMesh(FlyVertexCount, FlyFaceCount);
    loadMesh(DataFlyMesh, PolyScene.flyMesh, true);
    // The fly-through's frames go through the drift blur via post-filter slot 0.
    PostFilterSlots[0] = driftBlurFilter;
    resetFlight(FlightA);
}

void flightSetupB() { resetFlight(FlightB); }
void flightSetupC() { resetFlight(FlightC); }

void flightLayerA(uint8_t* frame, uint32_t ticks) { flightLayer(FlightA, frame, ticks); }
void flightLayerB(uint8_t* frame, uint32_t ticks) { flightLayer(FlightB, frame, ticks); }
void flightLayerC(uint8_t* frame, uint32_t ticks) { flightLayer(FlightC, frame, ticks); }
