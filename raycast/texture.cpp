/*
 * Makes the texture slots from the stored 32 x 32 tiles and from a diamond-square plasma.
 * darkenTile rewrites a tile in place, so the order of calls in buildTextureSet decides which
 * slots get darkened tiles. The plasma draws from its own generator, seeded on each call.
 */
#include "raycast/texture.h"

#include <cstring>

#include "data/data.h"
#include "base/arith.h"
#include "startup/memory.h"

uint8_t* TextureSlotTable[9];

void expandTile(const uint8_t* tile, uint8_t* texture)
{
    for (int ty = 0; ty < TileSide; ty++) {
        for (int tx = 0; tx < TileSide; tx++) {
            uint8_t value = static_cast<uint8_t>(tile[ty * TileSide + tx] << 2);
            for (int r = 0; r < 8; r++)
                std::memset(texture + (8 * ty + r) * 256 + 8 * tx, value, 8);
        }
    }
}

void darkenTile(uint8_t* tile)
{
    for (size_t i = 0; i < TileBytes; i++)
        tile[i] = static_cast<uint8_t>((2 * tile[i]) / 3);
}

namespace {

// The plasma's private linear congruential sequence.
struct PlasmaRandom {
    uint32_t state;
    int32_t draw()
    {
        state = state * 22695477u + 1u;
        return static_cast<int32_t>(state) >> 16;
    }
};

// Masking wraps coordinates, so x + step = 256 reads column 0 and x - half < 0 reads from the far
// side.
inline uint8_t& texel(uint8_t* t, int x, int y) { return t[((y & 255) << 8) | (x & 255)]; }

// Sets a texel from the sum of four neighbours plus weighted noise, clamped to
// 0..mask.
inline uint8_t setPoint(int32_t sum, int32_t r, int32_t weight, int32_t amplitude, int32_t mask)
{
    int32_t noise = wrapMul(wrapMul(weight, r), amplitude) >> 17;
    // This is the average of the four neighbours, rounded to nearest: a sum of 100 with no noise
    // gives (100 + 2) >> 2 = 25.
    int32_t v = wrapAdd(wrapAdd(sum, noise), 2) >> 2;
    if (v < 0)
        v = 0;
    if (v >= mask)
        v = mask;
    return static_cast<uint8_t>(v);
}

} // namespace

void generatePlasma(uint32_t seed, int32_t amplitude, int32_t bits, uint8_t* texture)
{
    PlasmaRandom rnd{seed};
    const int32_t mask = (1 << bits) - 1;
    uint8_t* t = texture;
    // There is only one seed texel: in the first pass step is 256, so all four corners wrap to (0,
    // 0).
    texel(t, 0, 0) = static_cast<uint8_t>(rnd.draw() & mask);

    int32_t a = amplitude;
    for (int step = 256, half = 128; half >= 1; step = half, half /= 2) {
        for (int y = 0; y < 256; y += step) {
            for (int x = 0; x < 256; x += step) {
                int32_t s = texel(t, x, y) + texel(t, x + step, y) + texel(t, x + step, y + step) +
                            texel(t, x, y + step);
                // Diamond step: the cell's centre comes from its four corners, with noise weight
                // 3.
                texel(t, x + half, y + half) = setPoint(s, rnd.draw(), 3, a, mask);
            }
        }
        for (int y = 0; y < 256; y += step) {
            for (int x = 0; x < 256; x += step) {
                int32_t left = texel(t, x, y) + texel(t, x, y + step) + texel(t, x + half, y + half) +
                               texel(t, x - half, y + half);
                // Square step: an edge midpoint comes from its two ends, this cell's centre and
                // the neighbouring cell's centre across that edge, with noise weight 2.
                texel(t, x, y + half) = setPoint(left, rnd.draw(), 2, a, mask);
                int32_t top = texel(t, x, y) + texel(t, x + step, y) + texel(t, x + half, y + half) +
                              texel(t, x + half, y - half);
                texel(t, x + half, y) = setPoint(top, rnd.draw(), 2, a, mask);
            }
        }
        a >>= 1;
    }
}

void buildTextureSet()
{
    for (uint8_t*& slot : TextureSlotTable)
        slot = heapTake(Texture256Bytes);

    uint8_t* tile[5];
    for (int i = 0; i < 5; i++)
        tile[i] = DataTiles + i * TileBytes;

    expandTile(tile[0], TextureSlotTable[0]);
    // Tile 0 is darkened after slot 0 and before slot 1, and tile 1 after slots 3 and 6 and before
    // slot 5; moving these calls changes which slots get the darker tiles.
    darkenTile(tile[0]);
    expandTile(tile[0], TextureSlotTable[1]);
    expandTile(tile[2], TextureSlotTable[2]);
    expandTile(tile[1], TextureSlotTable[3]);
    expandTile(tile[4], TextureSlotTable[4]);
    expandTile(tile[1], TextureSlotTable[6]);
    darkenTile(tile[1]);
    expandTile(tile[1], TextureSlotTable[5]);
    expandTile(tile[3], TextureSlotTable[7]);
    generatePlasma(0x84AA21, 700, PlasmaBits, TextureSlotTable[8]);
}
