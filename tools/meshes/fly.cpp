// The fly-through scene: a city square with the towers round it, seen by
// three camera flights. World y grows downward: the street lies at y = 1939
// and the tallest roofs reach y = -53. The flights cross the square between
// the towers and climb out above the roofs, so every wall stands clear of
// their paths; the walls and the ground they pass close to are cut into
// narrow pieces, so that a piece dropped as it nears the eye is small.
#include <cstdlib>
#include <vector>

#include "builder.h"
#include "meshes.h"

namespace {

constexpr int Ground = 1939;
constexpr int MinX = -1723, MaxX = 2450, MinZ = -2922, MaxZ = 1296;
// Texture rows follow the height: the street is row 2024.
constexpr int RowOffset = 85;

struct Scene {
    MeshBuilder& mesh;

    // A vertical wall from (xa, za) to (xb, zb) between heights top and
    // bottom, cut into columns and rows. Seen from above (x right, z up) it
    // shows to the left of the walk from a to b.
    // Returns the id of its first top corner.
    int wall(int xa, int za, int xb, int zb, int top, int bottom, int columns, int rows, int slot)
    {
        std::vector<int> ids;
        for (int r = 0; r <= rows; r++)
            for (int i = 0; i <= columns; i++)
                ids.push_back(mesh.vertex(xa + (xb - xa) * i / columns, top + (bottom - top) * r / rows,
                                          za + (zb - za) * i / columns));
        const int length = std::abs(xb - xa) + std::abs(zb - za);
        const int w = columns + 1;
        for (int r = 0; r < rows; r++)
            for (int i = 0; i < columns; i++) {
                int u0 = length * i / columns, u1 = length * (i + 1) / columns;
                int vt = top + (bottom - top) * r / rows + RowOffset, vb = top + (bottom - top) * (r + 1) / rows + RowOffset;
                const int uv[8] = {u0, vt, u1, vt, u1, vb, u0, vb};
                mesh.quad(ids[r * w + i], ids[r * w + i + 1], ids[(r + 1) * w + i + 1], ids[(r + 1) * w + i], slot, uv);
            }
        return ids[0];
    }

    // A triangle shown on the side away from the point (ix, iy, iz) inside
    // the solid it bounds.
    void outwardTriangle(int a, int b, int c, int ix, int iy, int iz, int slot, const int* uv)
    {
        const BuildVertex &p = mesh.vertices[a], &q = mesh.vertices[b], &r = mesh.vertices[c];
        const double e1[3] = {double(q.x - p.x), double(q.y - p.y), double(q.z - p.z)};
        const double e2[3] = {double(r.x - p.x), double(r.y - p.y), double(r.z - p.z)};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double out = n[0] * (p.x - ix) + n[1] * (p.y - iy) + n[2] * (p.z - iz);
        if (out > 0) {
            mesh.triangle(a, b, c, slot, uv);
        } else {
            const int swapped[6] = {uv[0], uv[1], uv[4], uv[5], uv[2], uv[3]};
            mesh.triangle(a, c, b, slot, swapped);
        }
    }

    // A three-sided spire standing on a roof at height base, its point at
    // height tip; it takes the given base corners or makes its own.
    void spire(int cx, int cz, int radius, int base, int tip, int slot, const int* corners = nullptr)
    {
        static const int dx[3] = {0, 87, -87}, dz[3] = {100, -50, -50};   // unit triangle x 100
        int corner[3];
        for (int i = 0; i < 3; i++)
            corner[i] = corners ? corners[i] : mesh.vertex(cx + dx[i] * radius / 100, base, cz + dz[i] * radius / 100);
        const int apex = mesh.vertex(cx, tip, cz);
        const int w = radius * 173 / 100;
        for (int i = 0; i < 3; i++) {
            const int uv[6] = {0, base + RowOffset, w, base + RowOffset, w / 2, tip + RowOffset};
            outwardTriangle(corner[i], corner[(i + 1) % 3], apex, cx, (base + tip) / 2, cz, slot, uv);
        }
    }

    // A horizontal face seen from above (from smaller y).
    void roof(int x0, int x1, int z0, int z1, int y, int slot)
    {
        int a = mesh.vertex(x0, y, z0), b = mesh.vertex(x1, y, z0);
        int c = mesh.vertex(x1, y, z1), d = mesh.vertex(x0, y, z1);
        const int w = x1 - x0, h = z1 - z0;
        const int uv[8] = {0, 0, w, 0, w, h, 0, h};
        mesh.quad(a, b, c, d, slot, uv);
    }
};

struct Cut {
    int columns, rows;   // 0 columns: the wall is left out
};

// A tower from the street up to its roof. Walls that face the edge of the
// world or stand hidden behind a neighbour are left out.
struct Block {
    int x0, x1, z0, z1;
    int top;
    int slot;
    Cut south, east, north, west;
};

void building(Scene& s, const Block& b)
{
    if (b.south.columns)
        s.wall(b.x1, b.z0, b.x0, b.z0, b.top, Ground, b.south.columns, b.south.rows, b.slot);
    if (b.east.columns)
        s.wall(b.x1, b.z1, b.x1, b.z0, b.top, Ground, b.east.columns, b.east.rows, b.slot);
    if (b.north.columns)
        s.wall(b.x0, b.z1, b.x1, b.z1, b.top, Ground, b.north.columns, b.north.rows, b.slot);
    if (b.west.columns)
        s.wall(b.x0, b.z0, b.x0, b.z1, b.top, Ground, b.west.columns, b.west.rows, b.slot);
    s.roof(b.x0, b.x1, b.z0, b.z1, b.top, -1);
}

// A sky bridge along x between two towers: a beam from top to bottom, cut
// into segments, with its underside, both flanks and its deck.
void bridge(Scene& s, int x0, int x1, int z0, int z1, int top, int bottom, int segments, int sideSlot, int underSlot,
            int deckSlot)
{
    MeshBuilder& m = s.mesh;
    // Every segment is a girder of its own, with its own corners.
    std::vector<int> ts, tn, bs, bn;   // top/bottom, south/north edges
    for (int i = 0; i < 2 * segments; i++) {
        int x = x0 + (x1 - x0) * ((i + 1) / 2) / segments;
        ts.push_back(m.vertex(x, top, z0));
        tn.push_back(m.vertex(x, top, z1));
        bs.push_back(m.vertex(x, bottom, z0));
        bn.push_back(m.vertex(x, bottom, z1));
    }
    const int depth = z1 - z0;
    for (int k = 0; k < segments; k++) {
        const int i = 2 * k;
        int u0 = (x1 - x0) * k / segments % 256, u1 = u0 + (x1 - x0) / segments;
        int vt = top + RowOffset, vb = bottom + RowOffset;
        const int south[8] = {u1, vt, u0, vt, u0, vb, u1, vb};
        m.quad(ts[i + 1], ts[i], bs[i], bs[i + 1], sideSlot, south);
        const int north[8] = {u0, vt, u1, vt, u1, vb, u0, vb};
        m.quad(tn[i], tn[i + 1], bn[i + 1], bn[i], sideSlot, north);
        const int under[8] = {u0, 0, u0, depth, u1, depth, u1, 0};
        m.quad(bs[i], bn[i], bn[i + 1], bs[i + 1], underSlot, under);
        const int deck[8] = {u0, 0, u1, 0, u1, depth, u0, depth};
        m.quad(ts[i], ts[i + 1], tn[i + 1], tn[i], deckSlot, deck);
    }
}

void groundGrid(Scene& s, const std::vector<int>& xs, const std::vector<int>& zs, int slot)
{
    std::vector<int> ids;
    for (int z : zs)
        for (int x : xs)
            ids.push_back(s.mesh.vertex(x, Ground, z));
    const int nx = int(xs.size());
    for (size_t j = 0; j + 1 < zs.size(); j++)
        for (int i = 0; i + 1 < nx; i++) {
            // The paving starts 8 texels in, so that its joints fall off the
            // tile edges.
            int w = xs[i + 1] - xs[i] - 8, h = zs[j + 1] - zs[j] - 8;
            const int uv[8] = {-8, -8, w, -8, w, h, -8, h};
            s.mesh.quad(ids[j * nx + i], ids[j * nx + i + 1], ids[(j + 1) * nx + i + 1], ids[(j + 1) * nx + i], slot,
                        uv);
        }
}

} // namespace

void buildFlyMesh(MeshBuilder& mesh)
{
    Scene s{mesh};
    // The street: the square and the avenue in tiles, the lanes between the
    // towers in single strips.
    groundGrid(s, {-750, -275, 200, 675, 1150, 1550, 1800}, {-1950, -1542, -1133, -725, -317, 92, 500}, 1);
    groundGrid(s, {1150, 1550, 1950}, {MinZ, -2436, -1950}, 1);
    const int lanes[][4] = {
        {-1000, -900, MinZ, -1950}, {-250, -150, MinZ, -1950}, {500, 600, MinZ, -1950},
        {MinX, -750, -1950, -1850}, {MinX, -750, -1150, -1050}, {MinX, -750, -400, -300},
        {1800, MaxX, -1950, -1850}, {1800, MaxX, -1100, -1000}, {1800, MaxX, -300, -200}, {1800, MaxX, 400, 500},
        {-900, -800, 500, MaxZ},    {0, 100, 500, MaxZ},       {800, 900, 500, MaxZ},    {1600, 1700, 500, MaxZ},
    };
    for (const auto& l : lanes)
        groundGrid(s, {l[0], l[1]}, {l[2], l[3]}, 1);

    const Block blocks[] = {
        // South row, west of the avenue; its south faces meet the approach.
        {-1723, -1000, -2922, -1950, 400, 6, {2, 1}, {1, 1}, {2, 2}, {0, 0}},
        {-900, -250, -2922, -1950, -53, 2, {2, 1}, {1, 1}, {3, 2}, {1, 1}},
        {-150, 500, -2922, -1950, 250, 6, {2, 1}, {1, 1}, {3, 2}, {1, 1}},
        {600, 1150, -2922, -1950, 100, 0, {2, 2}, {4, 3}, {3, 2}, {1, 1}},
        // South-east, across the avenue.
        {1950, 2450, -2922, -1950, 150, 5, {4, 2}, {0, 0}, {2, 1}, {4, 3}},
        // West side of the square.
        {-1723, -750, -1850, -1150, 0, 3, {0, 0}, {3, 2}, {2, 1}, {0, 0}},
        {-1723, -750, -1050, -400, 300, 4, {1, 1}, {3, 2}, {1, 1}, {0, 0}},
        {-1723, -750, -300, 500, 650, 6, {1, 1}, {3, 2}, {0, 0}, {0, 0}},
        // East side.
        {1800, 2450, -1850, -1100, 200, 2, {1, 1}, {0, 0}, {1, 1}, {3, 2}},
        {1800, 2450, -1000, -300, -20, 3, {1, 1}, {0, 0}, {1, 1}, {3, 2}},
        {1800, 2450, -200, 400, 500, 3, {1, 1}, {0, 0}, {1, 1}, {1, 1}},
        // North row, seen only from above and afar.
        {-1723, -900, 500, 1296, 350, -1, {1, 1}, {1, 1}, {0, 0}, {0, 0}},
        {-800, 0, 500, 1296, 100, -1, {3, 1}, {1, 1}, {0, 0}, {1, 1}},
        {100, 800, 500, 1296, -40, -1, {3, 1}, {1, 1}, {0, 0}, {1, 1}},
        {900, 1600, 500, 1296, 300, -1, {3, 1}, {1, 1}, {0, 0}, {1, 1}},
        {1700, 2450, 500, 1296, 600, -1, {3, 1}, {0, 0}, {0, 0}, {1, 1}},
    };
    for (const Block& b : blocks)
        building(s, b);
    // The obelisk in the square: a three-sided shaft with its own point.
    {
        const int cx = 900, cz = -1450, r = 130, top = 420;
        const int x[3] = {cx, cx + r * 87 / 100, cx - r * 87 / 100}, z[3] = {cz + r, cz - r / 2, cz - r / 2};
        // Clockwise seen from above, so that each wall faces out.
        int corners[3];
        for (int i = 0; i < 3; i++)
            corners[i] = s.wall(x[i], z[i], x[(i + 1) % 3], z[(i + 1) % 3], top, Ground, 1, 3, 6);
        s.spire(cx, cz, r, top, 160, 7, corners);
    }
    // Spires on three of the towers.
    s.spire(175, -2436, 220, 250, -40, 5);
    s.spire(875, -2436, 200, 100, -30, 0);
    s.spire(2125, -1475, 220, 200, 0, 2);
    // Sky bridges between the west and the east towers, high over the square.
    bridge(s, -750, 1800, -1720, -1440, -53, 90, 6, -1, -1, -1);
    bridge(s, -750, 1800, -1340, -1060, -30, 110, 6, -1, -1, -1);
    bridge(s, -750, 1800, -950, -750, -10, 130, 6, -1, -1, -1);
}
