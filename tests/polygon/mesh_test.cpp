/*
 * Checks the polygon engine's start-up state and mesh memory: where start-up puts the depth
 * buffer, how allocMesh lays out one mesh block on the heap, how loadMesh expands the packed
 * 16-bit form, and how planar mapping fills texture coordinates. The engine tests use the
 * EngineTest fixture, which restores data and rebuilds memory and the engine before each test. The
 * last test runs the mesh builder tool and compares its output byte for byte with the stored mesh
 * files.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture.h"
#include "raycast/texture.h"

namespace {
void put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(EngineTest, SetUpTakesTheDepthBufferAndTextures)
{
    EXPECT_EQ(PolyEngine.clipRight, 320);
    EXPECT_EQ(PolyEngine.screenBytes, 64000);
    EXPECT_EQ(PolyEngine.camera.position.z, -5000.0f);
    EXPECT_EQ(PolyEngine.yScale, 0.84f);
    // The depth buffer sits right below the first slot texture.
    uint8_t* firstTexture = TextureSlotTable[0];
    for (uint8_t* t : TextureSlotTable)
        firstTexture = std::min(firstTexture, t);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(PolyEngine.depthBuffer) + DepthBufferBytes, firstTexture);
    EXPECT_EQ(PolyEngine.textureSlots, TextureSlotTable);
}

TEST_F(EngineTest, AllocMeshTakesOneUnalignedBlock)
{
    const struct {
        int32_t vertices, faces;
        size_t bytes;
    } cases[] = {{690, 584, 39940}, {158, 296, 15652}, {3, 1, 132}};
    for (const auto& c : cases) {
        uint8_t* before = HeapTop;
        Mesh* m = allocMesh(c.vertices, c.faces);
        EXPECT_EQ(size_t(HeapTop - before), c.bytes);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m), before);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(meshVertices(m)), before + 20);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(meshProjected(m)), before + 20 + 12 * c.vertices);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(meshFaces(m)), before + 20 + 24 * c.vertices);
    }
}

TEST_F(EngineTest, LoadMeshExpandsThePackedForm)
{
    std::vector<uint8_t> packed;
    const int verts[2][3] = {{-32768, 32767, -1}, {435, -443, 67}};
    for (const auto& v : verts)
        for (int c : v)
            put16(packed, c);
    // These are the face indices; 689 lies past the two vertices but is still converted.
    for (int i : {1, 0, 689, 0, 1, 1})
        put16(packed, i);
    // Seven values per face: six texture coordinates, then a slot number.
    for (int t : {-8, 2024, 0, 1, 2, 3, -1, 5, 6, 7, 8, 9, 10, 7})
        put16(packed, t);

    Mesh* m = allocMesh(2, 2);
    loadMesh(packed.data(), m, true);
    const Vector3* v = meshVertices(m);
    EXPECT_EQ(v[0].x, -32768.0f);
    EXPECT_EQ(v[0].y, 32767.0f);
    EXPECT_EQ(v[1].z, 67.0f);
    const MeshFace* f = meshFaces(m);
    // Indices become byte offsets into the vertex array, 12 bytes per vertex: 1 gives 12 and 689
    // gives 8268.
    EXPECT_EQ(f[0].a, 12u);
    EXPECT_EQ(f[0].c, 8268u);
    EXPECT_EQ(f[0].ua, -8.0f);
    EXPECT_EQ(f[0].va, 2024.0f);
    // Slot numbers are multiplied by 4: -1 gives -4 and 7 gives 28.
    EXPECT_EQ(f[0].slot, -4);
    EXPECT_EQ(f[1].slot, 28);
    EXPECT_EQ(f[1].vc, 10.0f);

    // Without texture data the coordinates stay as the block held them.
    Mesh* bare = allocMesh(2, 2);
    meshFaces(bare)[1].slot = 12345;
    loadMesh(packed.data(), bare, false);
    EXPECT_EQ(meshFaces(bare)[1].slot, 12345);
    // Indices are still turned into offsets when texture data is skipped.
    EXPECT_EQ(meshFaces(bare)[1].b, 12u);
}

TEST_F(EngineTest, PlanarMappingHalvesXAndY)
{
    Mesh* m = allocMesh(3, 2);
    meshVertices(m)[0] = {-435, 437, 67};
    meshVertices(m)[1] = {3, -5, 0};
    meshVertices(m)[2] = {0, 0, -67};
    // a, b and c are already byte offsets (vertices 0, 1 and 2), as loadMesh leaves them.
    meshFaces(m)[0] = {0, 12, 24, 0, 0, 0, 0, 0, 0, -4};
    meshFaces(m)[1] = {24, 12, 0, 0, 0, 0, 0, 0, 0, 0};
    planarMapFaces(m);
    const MeshFace* f = meshFaces(m);
    // u and v are half the vertex's x and y, so -435/2 = -217.5 and 437/2 = 218.5; z plays no
    // part.
    EXPECT_EQ(f[0].ua, -217.5f);
    EXPECT_EQ(f[0].va, 218.5f);
    EXPECT_EQ(f[0].ub, 1.5f);
    EXPECT_EQ(f[0].vb, -2.5f);
    EXPECT_EQ(f[1].uc, -217.5f);
    EXPECT_EQ(f[1].vc, 218.5f);
    // Every face's slot is set to 32, whatever it held before.
    EXPECT_EQ(f[0].slot, 32);
    EXPECT_EQ(f[1].slot, 32);
}

// The stored meshes are exactly what the mesh builder makes.
TEST(MeshData, BuilderReproducesTheStoredMeshes)
{
    const std::string folder = ::testing::TempDir() + "rain_meshes";
    // The tool is run from the build tree, and any nonzero exit status fails the test.
    const std::string command = "mkdir -p '" + folder + "' && '" RAIN_BINARY_DIR "/tools/meshes/makemeshes' '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"spin.mesh", "fly.mesh"}) {
        std::vector<uint8_t> built = readFile(folder + "/" + name);
        std::vector<uint8_t> stored = readFile(std::string(RAIN_SOURCE_DIR "/data/") + name);
        // A missing file reads as empty, and two empty files would compare equal, so emptiness is
        // checked first.
        EXPECT_FALSE(built.empty()) << name;
        EXPECT_TRUE(built == stored) << name << " differs from data/";
    }
}
