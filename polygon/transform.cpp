// Look-at camera, vertex transform and projection, face culling.
#include "polygon/engine.h"

#include <cmath>

#include "base/arith.h"

void buildViewMatrix()
{
    PolyEngineState& e = PolyEngine;
    matRotateZ(e.camera.roll, e.rollMatrix);

    Vector3& f = e.forward;
    f = {toFloat(double(e.camera.target.x) - e.camera.position.x), toFloat(double(e.camera.target.y) - e.camera.position.y),
         toFloat(double(e.camera.target.z) - e.camera.position.z)};
    vecNormalize(f);

    // Looking straight up or down, the usual up hint is parallel to the view:
    // take the x axis instead, pointing against the view's vertical sense.
    Vector3 hint = {0.0f, 1.0f, 0.0f};
    if (f.x == 0.0f && f.z == 0.0f)
        hint = {-f.y, 0.0f, 0.0f};
    vecCross(hint, f, e.right);
    vecNormalize(e.right);
    vecCross(e.right, f, e.up);
    vecNormalize(e.up);

    Matrix4x4& r = e.orientation;
    matIdentity(r);
    r.m[0] = e.right.x;
    r.m[4] = e.right.y;
    r.m[8] = e.right.z;
    r.m[1] = -e.up.x;
    r.m[5] = -e.up.y;
    r.m[9] = -e.up.z;
    r.m[2] = f.x;
    r.m[6] = f.y;
    r.m[10] = f.z;

    const Vector3 back = {-e.camera.position.x, -e.camera.position.y, -e.camera.position.z};
    matTranslation(back, e.translation);
    matMultiply(e.translation, r, e.view);
    matMultiply(e.view, e.rollMatrix, e.view);
}

namespace {

inline const ProjectedVertex& corner(const ProjectedVertex* projected, uint32_t offset)
{
    return projected[offset / 12];
}

// A face is kept only when its corner runs a -> b -> c anticlockwise on the
// screen (y grows downward): w positive means clockwise. Zero area passes.
// A NaN winding (a corner at infinity or not a number) is skipped whatever
// its sign bit, which processors set differently.
inline bool facesAway(const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c)
{
    const float e1x = toFloat(double(b.x) - a.x), e1y = toFloat(double(b.y) - a.y);
    const float e2x = toFloat(double(c.x) - a.x), e2y = toFloat(double(c.y) - a.y);
    const float w = toFloat(double(e1x) * e2y - double(e1y) * e2x);
    return !(w <= 0.0f);
}

// Every corner must lie beyond depth 0.5 (rounded, ties to even, above 0).
inline bool tooNear(const ProjectedVertex& v) { return roundToInt(v.depth) <= 0; }

} // namespace

void drawMesh(Mesh* mesh, const Matrix4x4& m, uint8_t* target)
{
    PolyEngineState& e = PolyEngine;
    e.target = target;

    const Vector3* vertices = meshVertices(mesh);
    ProjectedVertex* projected = meshProjected(mesh);
    const float* M = m.m;
    for (int32_t i = 0; i < mesh->vertexCount; i++) {
        const Vector3& p = vertices[i];
        const float x = toFloat(double(p.x) * M[0] + double(p.y) * M[4] + double(p.z) * M[8] + M[12]);
        const float y = toFloat(double(p.x) * M[1] + double(p.y) * M[5] + double(p.z) * M[9] + M[13]);
        const float z = toFloat(double(p.x) * M[2] + double(p.y) * M[6] + double(p.z) * M[10] + M[14]);
        const float k = toFloat(double(e.focal) / z);
        projected[i].depth = z;
        projected[i].x = toFloat(double(x) * k + e.centerX);
        projected[i].y = toFloat(double(y) * k * e.yScale + e.centerY);
    }

    const MeshFace* faces = meshFaces(mesh);
    RasterTriangle& tri = e.triangle;
    for (int32_t i = 0; i < mesh->faceCount; i++) {
        const MeshFace& f = faces[i];
        const ProjectedVertex& a = corner(projected, f.a);
        const ProjectedVertex& b = corner(projected, f.b);
        const ProjectedVertex& c = corner(projected, f.c);
        if (facesAway(a, b, c))
            continue;
        if (tooNear(a) || tooNear(b) || tooNear(c))
            continue;

        tri.corner[0] = {a.x, a.y, a.depth, 10.0f, 10.0f};
        tri.corner[1] = {b.x, b.y, b.depth, 10.0f, 100.0f};
        tri.corner[2] = {c.x, c.y, c.depth, 100.0f, 100.0f};
        tri.texture = e.textureSlots[FallbackSlot];
        if (f.slot >= 0) {
            tri.texture = e.textureSlots[f.slot / 4];
            tri.corner[0].u = f.ua;
            tri.corner[0].v = f.va;
            tri.corner[1].u = f.ub;
            tri.corner[1].v = f.vb;
            tri.corner[2].u = f.uc;
            tri.corner[2].v = f.vc;
        }
        rasterizeTriangle();
    }
}
