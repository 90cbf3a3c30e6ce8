// The polygon engine: textured triangle meshes drawn into a frame with a
// per-pixel depth test.
//
// One global record, PolyEngine, holds the depth buffer, the clip rectangle,
// the projection constants, the camera and the scratch of the view matrix,
// the triangle being handed to the rasterizer and the rasterizer's gradients
// and edge state. Meshes live in blocks taken whole from HeapTop.
#pragma once
#include <cstdint>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raycast/maths.h"
#include "base/arith.h"

constexpr int32_t DepthBufferBytes = 320 * 200 * 4;
// Depth-buffer entries hold DepthScale / depth; larger means nearer, 0 empty.
constexpr double DepthScale = 1000000000.0;
// Texture coordinates are stepped in 16.16 fixed point.
constexpr int FixedShift = 16;
constexpr double FixedOne = 65536.0;
// Pixels between two exact perspective divisions.
constexpr int RunShift = 4;
constexpr int RunLength = 1 << RunShift;
// Texel scale of the planar mapping (u = x * 0.5, v = y * 0.5).
constexpr float PlanarScale = 0.5f;
// The texture of faces that name none, and its fixed corner coordinates.
constexpr int FallbackSlot = 4;
// The texture of planar-mapped meshes.
constexpr int PlanarSlot = 8;

struct Camera {
    Vector3 position;
    Vector3 target;
    float roll;   // radians, about the viewing axis
};

// Screen x, screen y and camera-space depth; the same size as a Vector3, so
// one byte offset (index * 12) addresses a vertex in both arrays.
struct ProjectedVertex {
    float x, y, depth;
};

struct MeshFace {
    uint32_t a, b, c;   // vertex index * 12
    float ua, va, ub, vb, uc, vc;
    int32_t slot;   // texture slot * 4; negative: no texture (fallback)
};
static_assert(sizeof(MeshFace) == 40);
static_assert(sizeof(ProjectedVertex) == sizeof(Vector3));

// The header of a mesh block: 20 bytes, followed directly by the vertex
// array, the projected array and the face array. The three array references
// are byte offsets from the start of the header, so the header keeps its
// 20-byte size whatever the width of a machine address.
struct Mesh {
    int32_t vertexCount;
    int32_t faceCount;
    uint32_t verticesAt;
    uint32_t projectedAt;
    uint32_t facesAt;
};
static_assert(sizeof(Mesh) == 20);

inline Vector3* meshVertices(Mesh* m) { return reinterpret_cast<Vector3*>(reinterpret_cast<uint8_t*>(m) + m->verticesAt); }
inline ProjectedVertex* meshProjected(Mesh* m)
{
    return reinterpret_cast<ProjectedVertex*>(reinterpret_cast<uint8_t*>(m) + m->projectedAt);
}
inline MeshFace* meshFaces(Mesh* m) { return reinterpret_cast<MeshFace*>(reinterpret_cast<uint8_t*>(m) + m->facesAt); }

// One triangle for the rasterizer: corner 0 is the face's vertex a, 1 is b,
// 2 is c.
struct RasterCorner {
    float x, y, depth, u, v;
};
struct RasterTriangle {
    RasterCorner corner[3];
    const uint8_t* texture;   // 256 x 256 texels, (row << 8) | column
};

// Gradients of one triangle and the state of its two edges, shared by the
// two halves of the triangle.
struct RasterState {
    // d/dx and d/dy of 1/depth, u/depth and v/depth.
    float oozDx, uozDx, vozDx;
    float oozDy, uozDy, vozDy;
    // The d/dx gradients times the run length.
    float oozRun, uozRun, vozRun;
    // Depth-buffer value step per pixel.
    float zDx;
    // Edges: x and x per row; the left edge carries the attributes.
    float leftX, leftStep;
    float rightX, rightStep;
    float leftOoz, leftUoz, leftVoz;
    float oozStep, uozStep, vozStep;
    // Byte offset of the current row in the target (320 per row); the depth
    // buffer row is the same offset in entries. Kept wide so that rows far
    // above or below the screen never wrap round onto it.
    int64_t rowOffset;
    // Runs of up to 16 pixels started (each costs one division); statistics
    // for tests and benchmarks.
    uint32_t runs;
};

struct PolyEngineState {
    int32_t* depthBuffer;   // 320 x 200 entries
    int32_t clipLeft, clipRight;
    int32_t clipTop, clipBottom;
    // The rasterizer's writable byte range of the target.
    int32_t topOffset, screenBytes;
    float centerX, centerY;
    float focal;
    float yScale;
    Camera camera;
    uint8_t** textureSlots;
    uint8_t* target;
    // View matrix scratch, rebuilt by every buildViewMatrix.
    Matrix4x4 rollMatrix, orientation, translation, view;
    Vector3 forward, right, up;
    RasterTriangle triangle;
    RasterState raster;
    // Draw with the plain span stage even where a faster one is built (they
    // give the same pixels; tests compare them).
    bool plainSpans;
};
extern PolyEngineState PolyEngine;

// Start-up: clip rectangle, depth buffer from HeapTop, the texture set,
// camera and projection constants.
void initPolyEngine();
// Back to the zero state of program start (for tests).
void resetPolyEngine();

// Takes 20 + 24 * vertexCount + 40 * faceCount bytes from HeapTop, unaligned,
// and fills the header. The arrays are left as they are.
Mesh* allocMesh(int32_t vertexCount, int32_t faceCount);
// Expands a packed mesh (little-endian int16 vertices, uint16 faces and,
// with hasTextureData, int16 texture corners and slot per face).
void loadMesh(const uint8_t* packed, Mesh* mesh, bool hasTextureData);
// Texture coordinates from the object's x and y (u = x / 2, v = y / 2), slot 8.
void planarMapFaces(Mesh* mesh);

// Look-at view matrix from PolyEngine.camera into PolyEngine.view.
void buildViewMatrix();
// Transforms and projects every vertex with m, then draws the faces that run
// anticlockwise on the screen and lie wholly beyond depth 0.5.
void drawMesh(Mesh* mesh, const Matrix4x4& m, uint8_t* target);

// Draws PolyEngine.triangle into PolyEngine.target with the depth test.
void rasterizeTriangle();
// Draws rows first .. end - 1 with the edge state as it stands.
void drawSpans(int32_t first, int32_t end);

// Texel offset of 16.16 coordinates, both wrapping modulo 256.
inline uint32_t texelOffset(int32_t u, int32_t v)
{
    return ((uint32_t(v) >> FixedShift & 255u) << 8) | (uint32_t(u) >> FixedShift & 255u);
}
// Per-pixel step over one run: the difference divided by 16, rounding down.
inline int32_t runStep(int32_t from, int32_t to)
{
    return static_cast<int32_t>(uint32_t(to) - uint32_t(from)) >> RunShift;
}
// roundToInt for the rasterizer's inner loops. On x86-64 it is one
// conversion in the current rounding mode (nearest, ties to even), which gives
// the most negative int32 for NaN, infinities and results outside the int32
// range, as roundToInt does; elsewhere roundToInt itself, which needs no
// library call either.
inline int32_t roundNearest(double x)
{
#if defined(__x86_64__) && defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return roundToInt(x);
#endif
}
// The same for a float, which widens to double exactly: on x86-64 one
// conversion from single precision.
inline int32_t roundNearest(float x)
{
#if defined(__x86_64__) && defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return roundNearest(double(x));
#endif
}
