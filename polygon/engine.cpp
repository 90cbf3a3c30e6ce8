// Polygon engine set-up, mesh blocks and the packed mesh loader.
#include "polygon/engine.h"

#include <cstring>

#include "raycast/texture.h"
#include "startup/memory.h"

// The single engine record; every routine in the polygon code reads and writes this one instance.
PolyEngineState PolyEngine;

// Value-initialises the whole record, depth buffer pointer included; the heap block taken by
// initPolyEngine is not given back.
void resetPolyEngine() { PolyEngine = PolyEngineState{}; }

void initPolyEngine()
{
    PolyEngine.clipTop = 0;
    PolyEngine.clipLeft = 0;
    PolyEngine.clipRight = ScreenWidth;
    PolyEngine.clipBottom = ScreenHeight;
    PolyEngine.topOffset = 0;
    // The rasterizer stops drawing rows once their byte offset reaches this, so spans never run
    // past the frame's end.
    PolyEngine.screenBytes = int32_t(FrameBytes);

    // The buffer is taken from the heap uncleared; each scene zeroes it before drawing.
    PolyEngine.depthBuffer = reinterpret_cast<int32_t*>(heapTake(DepthBufferBytes));
    buildTextureSet();
    PolyEngine.textureSlots = TextureSlotTable;

    PolyEngine.camera.position = {1500.0f, 1500.0f, -5000.0f};
    PolyEngine.camera.target = {0.0f, 0.0f, 0.0f};
    PolyEngine.camera.roll = 0.0f;

    // The middle of the 320 x 200 frame, where the viewing axis meets the screen.
    PolyEngine.centerX = 160.0f;
    PolyEngine.centerY = 100.0f;
    PolyEngine.focal = 256.0f;
    PolyEngine.yScale = 0.84f;
}

// Worked layout: 10 vertices and 5 faces give vertexBytes 120, verticesAt 20, projectedAt 140,
// facesAt 260, and a block of 20 + 240 + 200 = 460 bytes.
Mesh* allocMesh(int32_t vertexCount, int32_t faceCount)
{
    // 12 bytes per Vector3, and the projected array uses the same size per entry.
    const uint32_t vertexBytes = uint32_t(vertexCount) * 12u;
    Mesh* m = reinterpret_cast<Mesh*>(heapTake(sizeof(Mesh) + 2 * size_t(vertexBytes) + 40 * size_t(faceCount)));
    m->vertexCount = vertexCount;
    m->faceCount = faceCount;
    m->verticesAt = sizeof(Mesh);
    m->projectedAt = m->verticesAt + vertexBytes;
    m->facesAt = m->projectedAt + vertexBytes;
    return m;
}

namespace {
// Little-endian 16-bit reads from the packed bytes.
inline int16_t readInt16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }
inline uint16_t readUint16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}

// The packed stream holds 6 bytes per vertex, then 6 per face, then, with texture data, 14 more
// per face. All are read in that order and nothing marks their ends, so the counts in the header
// must match the data.
void loadMesh(const uint8_t* packed, Mesh* mesh, bool hasTextureData)
{
    Vector3* vertices = meshVertices(mesh);
    for (int32_t i = 0; i < mesh->vertexCount; i++, packed += 6)
        vertices[i] = {float(readInt16(packed)), float(readInt16(packed + 2)), float(readInt16(packed + 4))};

    MeshFace* faces = meshFaces(mesh);
    for (int32_t i = 0; i < mesh->faceCount; i++, packed += 6) {
        // Indices become byte offsets (index 3 becomes 36), the form drawMesh uses to address both
        // the vertex and projected arrays.
        faces[i].a = uint32_t(readUint16(packed)) * 12u;
        faces[i].b = uint32_t(readUint16(packed + 2)) * 12u;
        faces[i].c = uint32_t(readUint16(packed + 4)) * 12u;
    }
    if (!hasTextureData)
        return;
    for (int32_t i = 0; i < mesh->faceCount; i++, packed += 14) {
        MeshFace& f = faces[i];
        f.ua = float(readInt16(packed));
        f.va = float(readInt16(packed + 2));
        f.ub = float(readInt16(packed + 4));
        f.vb = float(readInt16(packed + 6));
        f.uc = float(readInt16(packed + 8));
        f.vc = float(readInt16(packed + 10));
        // Stored times 4 like the header's slot field; a negative value survives the multiply and
        // still selects the fallback.
        f.slot = int32_t(readInt16(packed + 12)) * 4;
    }
}

void planarMapFaces(Mesh* mesh)
{
    const Vector3* vertices = meshVertices(mesh);
    MeshFace* faces = meshFaces(mesh);
    for (int32_t i = 0; i < mesh->faceCount; i++) {
        MeshFace& f = faces[i];
        // Dividing the stored byte offset by 12 recovers the vertex index.
        const Vector3& a = vertices[f.a / 12];
        const Vector3& b = vertices[f.b / 12];
        const Vector3& c = vertices[f.c / 12];
        // Only x and y are used, so a vertex at x = 100, y = -40 gets u = 50, v = -20, whatever
        // its depth.
        f.ua = toFloat(double(a.x) * PlanarScale);
        f.va = toFloat(double(a.y) * PlanarScale);
        f.ub = toFloat(double(b.x) * PlanarScale);
        f.vb = toFloat(double(b.y) * PlanarScale);
        f.uc = toFloat(double(c.x) * PlanarScale);
        f.vc = toFloat(double(c.y) * PlanarScale);
        f.slot = PlanarSlot * 4;
    }
}
