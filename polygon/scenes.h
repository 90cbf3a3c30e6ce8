// The two polygon scenes: the spinning object and the fly-through with its
// three camera flights along Catmull-Rom splines.
#pragma once
#include <cstdint>

#include "polygon/engine.h"

constexpr int32_t SpinVertexCount = 158, SpinFaceCount = 296;
constexpr int32_t FlyVertexCount = 690, FlyFaceCount = 584;

// A camera path: position, target and roll keys walked four at a time.
struct CameraFlight {
    float t;       // within the current segment, 0 .. below 1
    float speed;   // per tick
    const Vector3* positionKeys;
    const Vector3* targetKeys;
    const float* rollKeys;
    int32_t keyCount;
    int32_t positionCursor;   // first key of the current segment
    int32_t targetCursor;
    int32_t rollCursor;
};

struct SpinObjectState {
    Mesh* mesh;
    float ax, ay, az;
    float speedX, speedY, speedZ;   // radians per tick
    Vector3 position;
    Vector3 velocity;   // per tick
    Matrix4x4 matrix;
};

enum FlightId { FlightA, FlightB, FlightC };

struct PolySceneState {
    SpinObjectState spin;
    Mesh* flyMesh;
    CameraFlight flight[3];
};
extern PolySceneState PolyScene;

// Back to program start: no meshes, the flights on their key lists at rest.
void resetPolyScenes();

Vector3 catmullRom3(const Vector3* p, float t);
float catmullRom1(const float* p, float t);

// Advances a flight by the given ticks and puts its spline point into
// PolyEngine.camera.
void advanceFlight(CameraFlight& flight, uint32_t ticks);
void placeFlightCamera(const CameraFlight& flight);
// View matrix from the camera, then the fly-through mesh into the target.
void drawFlyThrough(uint8_t* target);
