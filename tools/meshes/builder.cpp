/*
 * Collects a mesh's vertices and faces, then packs them into little-endian bytes: every vertex as
 * three 16-bit values, then three indices per face, then, if asked, six texture coordinates and a
 * slot per face. Any out-of-range value stops the tool through require. Face indices are checked
 * only in pack, so a face may name a vertex added after it.
 */
#include "builder.h"

#include <cstdio>
#include <cstdlib>

void require(bool condition, const std::string& message)
{
    if (!condition) {
        std::fprintf(stderr, "makemeshes: %s\n", message.c_str());
        std::exit(1);
    }
}

int MeshBuilder::vertex(int x, int y, int z)
{
    require(x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767 && z >= -32768 && z <= 32767,
            "vertex outside the 16-bit range");
    vertices.push_back({x, y, z});
    // The returned index is the vertex's position in vertices, which faces refer to.
    return int(vertices.size()) - 1;
}

void MeshBuilder::triangle(int a, int b, int c, int slot, const int* uv)
{
    BuildFace f{a, b, c, 0, 0, 0, 0, 0, 0, slot};
    if (uv) {
        f.ua = uv[0];
        f.va = uv[1];
        f.ub = uv[2];
        f.vb = uv[3];
        f.uc = uv[4];
        f.vc = uv[5];
    }
    faces.push_back(f);
}

void MeshBuilder::quad(int a, int b, int c, int d, int slot, const int* uv)
{
    if (uv) {
        const int first[6] = {uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]};
        // uv holds the corners a, b, c, d as pairs, so (a, c, d) takes uv[0..1] and uv[4..7].
        const int second[6] = {uv[0], uv[1], uv[4], uv[5], uv[6], uv[7]};
        triangle(a, b, c, slot, first);
        triangle(a, c, d, slot, second);
    } else {
        triangle(a, b, c, slot);
        triangle(a, c, d, slot);
    }
}

namespace {
void put16(std::vector<uint8_t>& out, int value)
{
    // Both int16 and uint16 fields pass this check; -1 is written as 0xFF 0xFF.
    require(value >= -32768 && value <= 65535, "value outside 16 bits");
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}
}

std::vector<uint8_t> MeshBuilder::pack(bool withTextureData) const
{
    std::vector<uint8_t> out;
    for (const BuildVertex& v : vertices) {
        put16(out, v.x);
        put16(out, v.y);
        put16(out, v.z);
    }
    const int n = int(vertices.size());
    for (const BuildFace& f : faces) {
        require(f.a >= 0 && f.b >= 0 && f.c >= 0 && f.a < n && f.b < n && f.c < n, "face index out of range");
        put16(out, f.a);
        put16(out, f.b);
        put16(out, f.c);
    }
    // This block follows all face indices and keeps the same face order.
    if (withTextureData) {
        for (const BuildFace& f : faces) {
            put16(out, f.ua);
            put16(out, f.va);
            put16(out, f.ub);
            put16(out, f.vb);
            put16(out, f.uc);
            put16(out, f.vc);
            put16(out, f.slot);
        }
    }
    return out;
}
