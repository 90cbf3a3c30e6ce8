// makemeshes <output folder>: builds the spinning object and the fly-through
// scene, checks them against the counts, sizes and bounds the show expects,
// and writes spin.mesh and fly.mesh.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "builder.h"
#include "meshes.h"

namespace {

// Expected extremes of the vertex coordinates; checkBounds demands an exact match on every axis,
// not just containment.
struct Bounds {
    int minX, maxX, minY, maxY, minZ, maxZ;
};

void checkBounds(const MeshBuilder& m, const Bounds& b, const char* name)
{
    // Starts each minimum at the top of the 16-bit range and each maximum at the bottom, so the
    // first vertex replaces them all. With no vertices the extremes stay inverted and the check
    // fails.
    Bounds got{32767, -32768, 32767, -32768, 32767, -32768};
    for (const BuildVertex& v : m.vertices) {
        got.minX = std::min(got.minX, v.x);
        got.maxX = std::max(got.maxX, v.x);
        got.minY = std::min(got.minY, v.y);
        got.maxY = std::max(got.maxY, v.y);
        got.minZ = std::min(got.minZ, v.z);
        got.maxZ = std::max(got.maxZ, v.z);
    }
    char text[200];
    std::snprintf(text, sizeof text, "%s spans x %d..%d, y %d..%d, z %d..%d", name, got.minX, got.maxX, got.minY,
                  got.maxY, got.minZ, got.maxZ);
    // All six extremes must equal the wanted ones. A mesh that fits inside the bounds but does not
    // touch one of them is rejected as well.
    require(got.minX == b.minX && got.maxX == b.maxX && got.minY == b.minY && got.maxY == b.maxY &&
                got.minZ == b.minZ && got.maxZ == b.maxZ,
            text);
}

void checkCounts(const MeshBuilder& m, size_t vertices, size_t faces, const char* name)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s has %zu vertices and %zu faces, wants %zu and %zu", name, m.vertices.size(),
                  m.faces.size(), vertices, faces);
    // Counts are exact, so adding or removing a single vertex or face in a builder stops the build
    // here.
    require(m.vertices.size() == vertices && m.faces.size() == faces, text);
}

// Every edge a -> b of a closed, consistently wound surface is met once the
// other way round, and the enclosed volume is positive when the faces point
// outward.
void checkClosedOutward(const MeshBuilder& m)
{
    // Counts each directed edge a -> b over all faces. The loop below then needs each count to be
    // 1 and the reverse edge to be present with a count of 1.
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (const BuildFace& f : m.faces) {
        edges[{f.a, f.b}]++;
        edges[{f.b, f.c}]++;
        edges[{f.c, f.a}]++;
        const BuildVertex &a = m.vertices[f.a], &b = m.vertices[f.b], &c = m.vertices[f.c];
        // Scalar triple product a · (b × c). Summed over a closed surface, it gives six times the
        // signed enclosed volume, independent of where the origin is.
        volume += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                  double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                  double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    for (const auto& [e, n] : edges) {
        auto back = edges.find({e.second, e.first});
        require(n == 1 && back != edges.end() && back->second == 1, "spinning object is not a closed surface");
    }
    require(volume > 0, "spinning object faces inward");
}

std::map<int, int> slotCounts(const MeshBuilder& m)
{
    std::map<int, int> slots;
    for (const BuildFace& f : m.faces)
        slots[f.slot]++;
    return slots;
}

void checkTexture(const MeshBuilder& m)
{
    int lo = 32767, hi = -32768;
    for (const BuildFace& f : m.faces) {
        // Faces with a negative slot carry no texture, so their coordinates do not count toward
        // the span.
        if (f.slot < 0)
            continue;
        for (int t : {f.ua, f.va, f.ub, f.vb, f.uc, f.vc}) {
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    }
    char text[300];
    std::snprintf(text, sizeof text, "texture coordinates span %d..%d, want -8..2024", lo, hi);
    require(lo == -8 && hi == 2024, text);
    // Faces per slot, with -1 for untextured faces. The counts add up to 584, the face count that
    // main demands of the fly-through scene.
    const std::map<int, int> wanted = {{-1, 218}, {0, 49}, {1, 108}, {2, 39}, {3, 38},
                                       {4, 16},   {5, 47}, {6, 66},  {7, 3}};
    std::string got;
    // Builds the actual counts as " slot:count" pairs, so a failure message shows the whole table.
    for (const auto& [s, n] : slotCounts(m))
        got += " " + std::to_string(s) + ":" + std::to_string(n);
    require(slotCounts(m) == wanted, "slot counts are" + got);
}

void write(const std::string& path, const std::vector<uint8_t>& bytes, size_t size)
{
    // The size is checked before the file is opened, so a pack of the wrong size never reaches the
    // disk.
    require(bytes.size() == size, path + " has the wrong size");
    FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "cannot write " + path);
    require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "cannot write " + path);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    // --draft pads an unfinished scene to its counts and reports instead of
    // checking (for designing the scene with meshpreview).
    const bool draft = argc == 3 && std::string(argv[1]) == "--draft";
    // Accepts either a folder alone or --draft followed by a folder. The folder is always the last
    // argument.
    if (argc != 2 && !draft) {
        std::fprintf(stderr, "usage: makemeshes [--draft] <output folder>\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];

    MeshBuilder spin;
    buildSpinMesh(spin);
    checkCounts(spin, 158, 296, "spinning object");
    checkBounds(spin, {-435, 435, -443, 437, -67, 67}, "spinning object");
    checkClosedOutward(spin);
    // The spinning object is checked and written before the draft branch, so --draft also produces
    // spin.mesh.
    write(folder + "/spin.mesh", spin.pack(false), 2724);

    MeshBuilder fly;
    buildFlyMesh(fly);
    if (draft) {
        std::printf("fly: %zu vertices, %zu faces;", fly.vertices.size(), fly.faces.size());
        for (const auto& [s, n] : slotCounts(fly))
            std::printf(" %d:%d", s, n);
        std::printf("\n");
        // Pads with vertices at the origin and faces that repeat vertex 0 until the fixed counts
        // are reached, so the pack comes out at the 15820 bytes that write requires. The bounds
        // and texture checks are skipped.
        while (fly.vertices.size() < 690)
            fly.vertex(0, 0, 0);
        while (fly.faces.size() < 584)
            fly.triangle(0, 0, 0);
        write(folder + "/fly.mesh", fly.pack(true), 15820);
        return 0;
    }
    // Counts, bounds and texture are checked in that order, and the first failing require stops
    // the run before fly.mesh is written.
    checkCounts(fly, 690, 584, "fly-through scene");
    checkBounds(fly, {-1723, 2450, -53, 1939, -2922, 1296}, "fly-through scene");
    checkTexture(fly);
    write(folder + "/fly.mesh", fly.pack(true), 15820);
    return 0;
}
