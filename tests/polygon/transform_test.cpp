/*
 * Tests the mesh drawing path: projection, winding culling, the near-depth cut, the texture
 * fallback and the look-at view matrix. OneFace draws a single triangle with the identity matrix,
 * so its corners are already camera-space. It clears the frame and depth buffer first and counts
 * the nonzero depth entries, which gives the number of pixels drawn. Each test reads the results
 * back from the mesh's projected vertices or from PolyEngine.
 */
#include <cmath>

#include "fixture.h"
#include "raycast/texture.h"

namespace {

// A one-face mesh with the given camera-space corners, drawn with the
// identity matrix; returns the number of pixels drawn.
struct OneFace {
    // Three vertices and one face.
    Mesh* mesh = allocMesh(3, 1);

    void set(const Vector3& a, const Vector3& b, const Vector3& c, int32_t slot = -4)
    {
        Vector3* v = meshVertices(mesh);
        v[0] = a;
        v[1] = b;
        v[2] = c;
        MeshFace& f = meshFaces(mesh)[0];
        // The six values 1 to 6 become the corner u, v pairs when the slot selects a texture; slot
        // 28 gives TextureSlotTable[7], while the default -4 falls back.
        f = {0, 12, 24, 1, 2, 3, 4, 5, 6, slot};
    }

    int draw()
    {
        Matrix4x4 identity;
        matIdentity(identity);
        // Both buffers are cleared so the count only reflects this draw.
        std::memset(LayerFrames[0], 0, FrameBytes);
        std::memset(PolyEngine.depthBuffer, 0, DepthBufferBytes);
        drawMesh(mesh, identity, LayerFrames[0]);
        int n = 0;
        for (int i = 0; i < 64000; i++)
            n += PolyEngine.depthBuffer[i] != 0;
        return n;
    }
};

// Summed in double so the orthonormality checks are not limited by float rounding.
double dot(const Vector3& a, const Vector3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

} // namespace

TEST_F(EngineTest, ProjectsWithFocalLengthAndPixelAspect)
{
    OneFace face;
    // At depth 256, offsets of 100 and 50 project to 260 and 142, which fits a focal length of 256
    // and a vertical scale of 0.84.
    face.set({100, 50, 256}, {0, 0, 256}, {0, 10, 256});
    face.draw();
    const ProjectedVertex& p = meshProjected(face.mesh)[0];
    EXPECT_EQ(p.x, 260.0f);
    EXPECT_EQ(p.y, 142.0f);
    EXPECT_EQ(p.depth, 256.0f);
}

TEST_F(EngineTest, OnlyAnticlockwiseFacesAreDrawn)
{
    OneFace face;
    // On the screen: a right, then down (y grows downward): clockwise.
    face.set({0, 0, 256}, {40, 0, 256}, {0, 40, 256});
    EXPECT_EQ(face.draw(), 0);
    // Swapping the last two corners reverses the winding, so the triangle is drawn.
    face.set({0, 0, 256}, {0, 40, 256}, {40, 0, 256});
    EXPECT_GT(face.draw(), 500);
}

TEST_F(EngineTest, FacesWithAnUndefinedWindingAreSkipped)
{
    // The sign bit of a NaN depends on the processor: both must give the same.
    OneFace face;
    // A NaN of either sign or an infinity in one coordinate leaves the winding undefined, so
    // nothing is drawn.
    for (float bad : {std::nanf(""), -std::nanf(""), INFINITY}) {
        face.set({bad, 0, 256}, {0, 40, 256}, {40, 0, 256});
        EXPECT_EQ(face.draw(), 0) << bad;
    }
}

TEST_F(EngineTest, FacesNearerThanHalfAUnitAreDropped)
{
    OneFace face;
    const struct {
        float depth;
        bool drawn;
    } cases[] = {{0.5f, false}, {0.51f, true}, {0.0f, false}, {-3.0f, false}};
    for (const auto& c : cases) {
        face.set({0, 0, c.depth}, {-10, 10, 20}, {10, 10, 20});
        EXPECT_EQ(face.draw() > 0, c.drawn) << c.depth;
    }
}

TEST_F(EngineTest, FacesWithoutTextureUseTheFallback)
{
    OneFace face;
    face.set({0, 0, 256}, {0, 40, 256}, {40, 0, 256}, -4);
    ASSERT_GT(face.draw(), 0);
    // t is a reference, so it also shows the second draw below.
    const RasterTriangle& t = PolyEngine.triangle;
    EXPECT_EQ(t.texture, TextureSlotTable[4]);
    // The fallback corners are (10, 10), (10, 100) and (100, 100), used in place of the face's own
    // pairs.
    const float fallback[6] = {10, 10, 10, 100, 100, 100};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(t.corner[k].u, fallback[2 * k]);
        EXPECT_EQ(t.corner[k].v, fallback[2 * k + 1]);
    }
    face.set({0, 0, 256}, {0, 40, 256}, {40, 0, 256}, 28);
    face.draw();
    EXPECT_EQ(t.texture, TextureSlotTable[7]);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(t.corner[k].u, float(2 * k + 1));
        EXPECT_EQ(t.corner[k].v, float(2 * k + 2));
    }
}

TEST_F(EngineTest, ViewMatrixIsAnOrthonormalLookAt)
{
    const struct {
        Vector3 position, target;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 10}},         {{0, 0, 0}, {0, 500, 0}},          {{30, 700, -5}, {30, -20, -5}},
        {{1500, 1500, -5000}, {0, 0, 0}}, {{-320, 322, -1547}, {384, 733, -1422}},
    };
    // The cases include looking straight along +y, where the up hint must change.
    for (const auto& c : cases) {
        PolyEngine.camera = {c.position, c.target, 0.0f};
        buildViewMatrix();
        const PolyEngineState& e = PolyEngine;
        EXPECT_NEAR(dot(e.right, e.right), 1.0, 1e-6);
        EXPECT_NEAR(dot(e.up, e.up), 1.0, 1e-6);
        EXPECT_NEAR(dot(e.right, e.forward), 0.0, 1e-6);
        EXPECT_NEAR(dot(e.up, e.forward), 0.0, 1e-6);
        EXPECT_NEAR(dot(e.right, e.up), 0.0, 1e-6);
        // The target lands straight ahead at its distance.
        const float* m = e.view.m;
        const Vector3& p = c.target;
        const double dist = std::sqrt(double(p.x - c.position.x) * (p.x - c.position.x) +
                                      double(p.y - c.position.y) * (p.y - c.position.y) +
                                      double(p.z - c.position.z) * (p.z - c.position.z));
        // The view matrix is applied with x using m[0], m[4], m[8] and translation m[12]; the
        // target must map to (0, 0, dist), within a tolerance scaled by the distance.
        EXPECT_NEAR(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], 0.0, dist * 1e-5);
        EXPECT_NEAR(p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13], 0.0, dist * 1e-5);
        EXPECT_NEAR(p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14], dist, dist * 1e-5);
    }
    // Looking along +z: right is +x, camera y equals world y.
    PolyEngine.camera = {{0, 0, 0}, {0, 0, 10}, 0.0f};
    buildViewMatrix();
    EXPECT_EQ(PolyEngine.right.x, 1.0f);
    // Up is -y because screen y grows downward.
    EXPECT_EQ(PolyEngine.up.y, -1.0f);
    // Looking straight down +y the hint becomes (-1, 0, 0).
    PolyEngine.camera = {{0, 0, 0}, {0, 500, 0}, 0.0f};
    buildViewMatrix();
    EXPECT_EQ(PolyEngine.right.z, -1.0f);
    EXPECT_EQ(PolyEngine.up.x, 1.0f);
}

TEST_F(EngineTest, RollTurnsTheViewAboutItsAxis)
{
    // A roll of about a quarter turn.
    PolyEngine.camera = {{0, 0, 0}, {0, 0, 10}, 1.5707963f};
    buildViewMatrix();
    // A point to the right of the axis ends up below it (screen y down).
    const float* m = PolyEngine.view.m;
    // The point (100, 0, 10) maps to about (0, 100).
    EXPECT_NEAR(100 * m[0] + 10 * m[8] + m[12], 0.0, 1e-3);
    EXPECT_NEAR(100 * m[1] + 10 * m[9] + m[13], 100.0, 1e-3);
}
