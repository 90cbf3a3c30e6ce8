// maketiles: draws the five 32 x 32 texture tiles of the polygon engine's
// texture set and writes them, T0 first, as 5 x 1024 bytes.
//
//   maketiles <tiles.bin> [preview.pgm]
//
// The tiles are grey levels on the palette's 0..63 scale, kept low (1..11)
// because the texture set multiplies them by 4 and the fly-through shades
// nothing else. Everything is integer arithmetic, so the output is the same
// on every machine.
//
//   T0  floor tiles: an 8 x 8 bevelled slab repeated 4 x 4
//   T1  riveted steel plates, 2 x 2 panels of 16 x 16
//   T2  wall panels: two tall bevelled panels with a vent grille
//   T3  brick wall, staggered courses of 16 x 8 bricks
//   T4  diamond tread plate in the two levels 4 and 5 (the fallback texture)
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int Side = 32;
using Tile = uint8_t[Side][Side];

// A small integer hash for surface grain.
uint32_t grain(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// A bevelled rectangle: light top and left edges, dark bottom and right edges.
void bevel(Tile& t, int x0, int y0, int w, int h, uint8_t light, uint8_t dark)
{
    for (int x = x0; x < x0 + w; x++) {
        t[y0][x] = light;
        t[y0 + h - 1][x] = dark;
    }
    for (int y = y0; y < y0 + h; y++) {
        t[y][x0] = light;
        t[y][x0 + w - 1] = dark;
    }
    // The corners where a light and a dark edge meet take the middle level.
    uint8_t mid = uint8_t((light + dark) / 2);
    t[y0][x0 + w - 1] = mid;
    t[y0 + h - 1][x0] = mid;
}

void rivet(Tile& t, int x, int y)
{
    t[y][x] = 11;
    t[y][x + 1] = 8;
    t[y + 1][x] = 8;
    t[y + 1][x + 1] = 4;
}

// T0: 8 x 8 slab with a groove on its top and left side, repeated 4 x 4.
void floorTiles(Tile& t)
{
    static const uint8_t motif[8][8] = {
        {2, 2, 2, 2, 2, 2, 2, 2},
        {2, 9, 9, 9, 9, 9, 9, 6},
        {2, 9, 7, 7, 7, 7, 6, 5},
        {2, 9, 7, 8, 7, 7, 6, 5},
        {2, 9, 7, 7, 7, 7, 6, 5},
        {2, 9, 7, 7, 7, 8, 6, 5},
        {2, 9, 6, 6, 6, 6, 6, 5},
        {2, 6, 5, 5, 5, 5, 5, 4},
    };
    for (int y = 0; y < Side; y++)
        for (int x = 0; x < Side; x++)
            t[y][x] = motif[y % 8][x % 8];
}

// T1: four 16 x 16 steel plates with seams, bevels and a rivet in each corner.
void rivetedPlates(Tile& t)
{
    for (int y = 0; y < Side; y++)
        for (int x = 0; x < Side; x++)
            t[y][x] = uint8_t(6 + (grain(x, y, 1) % 3 == 0 ? 1 : 0));
    for (int py = 0; py < Side; py += 16) {
        for (int px = 0; px < Side; px += 16) {
            for (int i = 0; i < 16; i++) {
                t[py][px + i] = 1;     // seam
                t[py + i][px] = 1;
            }
            bevel(t, px + 1, py + 1, 15, 15, 10, 3);
            rivet(t, px + 3, py + 3);
            rivet(t, px + 12, py + 3);
            rivet(t, px + 3, py + 12);
            rivet(t, px + 12, py + 12);
        }
    }
}

// T2: two tall wall panels, each with an inset and a grille of vent slots.
void wallPanels(Tile& t)
{
    for (int y = 0; y < Side; y++)
        for (int x = 0; x < Side; x++)
            t[y][x] = 2;   // the gap between panels
    for (int px = 0; px < Side; px += 16) {
        for (int y = 1; y < Side; y++)
            for (int x = px + 1; x < px + 16; x++)
                t[y][x] = uint8_t(7 + (grain(x, y, 2) % 5 == 0 ? 1 : 0));
        bevel(t, px + 1, 1, 15, 31, 11, 4);
        // Recessed inset: dark upper and left inner edge, light lower and right.
        bevel(t, px + 4, 4, 9, 12, 4, 9);
        for (int y = 5; y < 15; y++)
            for (int x = px + 5; x < px + 12; x++)
                t[y][x] = 6;
        // Vent slots below the inset.
        for (int y = 19; y < 29; y += 3) {
            for (int x = px + 4; x < px + 13; x++) {
                t[y][x] = 1;
                t[y + 1][x] = 9;
            }
        }
    }
}

// T3: staggered courses of 16 x 8 bricks with mortar joints.
void bricks(Tile& t)
{
    for (int y = 0; y < Side; y++) {
        int course = y / 8;
        int offset = (course % 2) * 8;
        for (int x = 0; x < Side; x++) {
            int bx = (x + offset) % 16;
            int by = y % 8;
            int brick = ((x + offset) / 16) % 2 + 2 * course;
            uint8_t v;
            if (bx == 0 || by == 7)
                v = 3;                                     // mortar
            else if (by == 0)
                v = 9;                                     // lit upper edge
            else if (by == 6 || bx == 15)
                v = 5;                                     // shaded lower and right edge
            else
                v = uint8_t(6 + brick % 3 / 2 + (grain(x, y, 3) % 7 == 0 ? 1 : 0));
            t[y][x] = v;
        }
    }
}

// T4: diamond tread plate in the two levels 4 and 5.
void treadPlate(Tile& t)
{
    for (int y = 0; y < Side; y++) {
        for (int x = 0; x < Side; x++) {
            // Raised bars run diagonally, alternating direction on a checkerboard
            // of 8 x 8 cells.
            int cx = x % 8, cy = y % 8;
            bool flip = ((x / 8) + (y / 8)) % 2 != 0;
            int d = flip ? (cx + cy) : (cx - cy + 7);
            bool bar = d >= 6 && d <= 8;
            t[y][x] = bar ? 5 : 4;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: maketiles <tiles.bin> [preview.pgm]\n");
        return 2;
    }
    static Tile tiles[5] = {};
    floorTiles(tiles[0]);
    rivetedPlates(tiles[1]);
    wallPanels(tiles[2]);
    bricks(tiles[3]);
    treadPlate(tiles[4]);

    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(tiles, sizeof tiles, 1, out) == 1;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "maketiles: cannot write %s\n", argv[1]);
        return 1;
    }

    if (argc == 3) {
        // Preview: the five tiles side by side, each repeated 2 x 2 and
        // enlarged 4 times, levels stretched to the full grey range.
        constexpr int Zoom = 4, Repeat = 2, Gap = 8;
        constexpr int Cell = Side * Repeat * Zoom;
        constexpr int W = 5 * Cell + 4 * Gap, H = Cell;
        std::vector<uint8_t> image(size_t(W) * H, 0);
        for (int n = 0; n < 5; n++)
            for (int y = 0; y < H; y++)
                for (int x = 0; x < Cell; x++)
                    image[size_t(y) * W + n * (Cell + Gap) + x] =
                        uint8_t(tiles[n][(y / Zoom) % Side][(x / Zoom) % Side] * 23);
        FILE* pgm = std::fopen(argv[2], "wb");
        if (!pgm) {
            std::perror(argv[2]);
            return 1;
        }
        std::fprintf(pgm, "P5\n%d %d\n255\n", W, H);
        std::fwrite(image.data(), image.size(), 1, pgm);
        std::fclose(pgm);
    }
    return 0;
}
