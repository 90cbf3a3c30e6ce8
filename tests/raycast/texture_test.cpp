/*
 * Pins down the texture builders. The plasma generator is checked by its first row, extremes and
 * sum for two seeds. Tile expansion and darkening are checked on hand-picked pixels.
 * buildTextureSet is checked by which source fills each of its nine heap slots. That last test
 * lays out memory itself and restores data before and after, because building the set darkens tile
 * data in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <vector>

#include "data/data.h"
#include "raycast/texture.h"
#include "startup/memory.h"

namespace {

// Expected fingerprint of one plasma; smallest is -1 where the minimum is not checked.
struct PlasmaCase {
    uint32_t seed;
    int32_t amplitude;
    std::vector<int> firstRow;
    int smallest, largest;
    uint64_t sum;
};

} // namespace

TEST(Plasma, MatchesKnownTextures)
{
    const PlasmaCase cases[] = {
        {0x1E228, 500, {28, 28, 28, 29, 28, 29, 30, 30, 29, 31, 32, 33}, -1, 54, 1592839},
        {0x84AA21, 700, {39, 37, 36, 35, 34, 34, 34, 33}, 0, 63, 1797148},
    };
    std::vector<uint8_t> tex(Texture256Bytes);
    for (const PlasmaCase& c : cases) {
        SCOPED_TRACE(c.seed);
        // Whatever the block held before must not matter.
        std::fill(tex.begin(), tex.end(), uint8_t(0xA5));
        generatePlasma(c.seed, c.amplitude, 6, tex.data());
        for (size_t i = 0; i < c.firstRow.size(); i++)
            EXPECT_EQ(tex[i], c.firstRow[i]) << "texel " << i;
        EXPECT_EQ(*std::max_element(tex.begin(), tex.end()), c.largest);
        if (c.smallest >= 0) {
            EXPECT_EQ(*std::min_element(tex.begin(), tex.end()), c.smallest);
        }
        EXPECT_EQ(std::accumulate(tex.begin(), tex.end(), uint64_t(0)), c.sum);
    }
}

TEST(Tiles, ExpandKeepsLowBitsAndDarkeningTable)
{
    // A tile is 32 x 32 bytes: index 32 is row 1, column 0, and 33 * 31 = 1023 is the last pixel.
    std::vector<uint8_t> tile(TileBytes, 0);
    tile[0] = 0;
    tile[1] = 63;
    tile[32] = 64;
    tile[33 * 31] = 11;
    std::vector<uint8_t> tex(Texture256Bytes, 0x5A);
    // Expansion keeps the low six bits and multiplies by 4: 63 becomes 252, 64 becomes 0 and 11
    // becomes 44.
    expandTile(tile.data(), tex.data());
    // Each tile pixel becomes a flat 8 x 8 square.
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 8; c++) {
            EXPECT_EQ(tex[r * 256 + c], 0);
            EXPECT_EQ(tex[r * 256 + 8 + c], 252);
            EXPECT_EQ(tex[(8 + r) * 256 + c], 0);   // 64 wraps to 0
            EXPECT_EQ(tex[(248 + r) * 256 + 248 + c], 44);
        }
    }
    // The corner of the square for tile pixel (1, 1) is 0, so neighbouring squares do not bleed
    // into it.
    EXPECT_EQ(tex[8 * 256 + 8], 0);

    const uint8_t levels[] = {0, 1, 2, 3, 11, 63, 255};
    // Each expected level is 2v/3 rounded down: 11 gives 7 and 255 gives 170.
    const uint8_t darker[] = {0, 0, 1, 2, 7, 42, 170};
    std::vector<uint8_t> t(TileBytes, 0);
    for (size_t i = 0; i < std::size(levels); i++)
        t[i * 100] = levels[i];
    darkenTile(t.data());
    for (size_t i = 0; i < std::size(levels); i++)
        EXPECT_EQ(t[i * 100], darker[i]) << int(levels[i]);
}

TEST(Tiles, TextureSetSlots)
{
    restoreData();
    heapReset();
    layOutMemory();
    // Tiles 0 and 1 are copied first, because building the set leaves tile 0 darkened in
    // DataTiles.
    std::vector<uint8_t> t0(DataTiles, DataTiles + TileBytes);
    std::vector<uint8_t> t1(DataTiles + TileBytes, DataTiles + 2 * TileBytes);
    uint8_t* before = HeapTop;
    buildTextureSet();
    // Nine 256 x 256 textures come from the heap, and no two slot addresses lie closer than one
    // texture.
    EXPECT_EQ(HeapTop - before, ptrdiff_t(9 * Texture256Bytes));
    for (int i = 0; i < 9; i++)
        for (int j = i + 1; j < 9; j++)
            EXPECT_GE(std::abs(TextureSlotTable[i] - TextureSlotTable[j]), ptrdiff_t(Texture256Bytes));

    std::vector<uint8_t> expected(Texture256Bytes);
    auto slotIs = [&](int slot) {
        return std::equal(expected.begin(), expected.end(), TextureSlotTable[slot]);
    };
    // Slots 0 and 1 hold tile 0 plain and darkened. Slots 3 and 6 both hold plain tile 1, and slot
    // 5 holds darkened tile 1. Slots 2, 4 and 7 hold tiles 2, 4 and 3, and slot 8 holds a plasma.
    expandTile(t0.data(), expected.data());
    EXPECT_TRUE(slotIs(0));
    darkenTile(t0.data());
    expandTile(t0.data(), expected.data());
    EXPECT_TRUE(slotIs(1));
    EXPECT_TRUE(std::equal(t0.begin(), t0.end(), DataTiles));   // T0 stays darkened
    expandTile(DataTiles + 2 * TileBytes, expected.data());
    EXPECT_TRUE(slotIs(2));
    expandTile(t1.data(), expected.data());
    EXPECT_TRUE(slotIs(3));
    EXPECT_TRUE(slotIs(6));
    darkenTile(t1.data());
    expandTile(t1.data(), expected.data());
    EXPECT_TRUE(slotIs(5));
    expandTile(DataTiles + 4 * TileBytes, expected.data());
    EXPECT_TRUE(slotIs(4));
    expandTile(DataTiles + 3 * TileBytes, expected.data());
    EXPECT_TRUE(slotIs(7));
    generatePlasma(0x84AA21, 700, 6, expected.data());
    EXPECT_TRUE(slotIs(8));
    restoreData();
}
