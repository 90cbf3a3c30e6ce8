/*
 * Checks that layOutMemory carves its blocks from the heap in a fixed order, each directly after
 * the previous one, with only the texture's alignment gap between them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "startup/memory.h"

namespace {
// Converts any block pointer to a byte pointer so that offsets are compared in bytes.
uint8_t* bytes(const void* p) { return static_cast<uint8_t*>(const_cast<void*>(p)); }
}

TEST(MemoryLayout, BlocksInOrderWithOnlyTheAlignmentGap)
{
    heapReset();
    uint8_t* start = HeapTop;
    layOutMemory();
    // Sizes in order: player state 16384, the mix frame and three layer frames of 64000 each, and
    // the lens table 256000. They are followed by three grids of 4264, the texture of 65536 and
    // the blob sprite of 1024.
    EXPECT_EQ(PlayerStateBlock, start);
    EXPECT_EQ(MixFrame, start + 16384);
    // The four frames are contiguous, 64000 bytes apart.
    EXPECT_EQ(LayerFrames[0], MixFrame + 64000);
    EXPECT_EQ(LayerFrames[1], MixFrame + 2 * 64000);
    EXPECT_EQ(LayerFrames[2], MixFrame + 3 * 64000);
    EXPECT_EQ(bytes(LensTable), MixFrame + 4 * 64000);
    EXPECT_EQ(bytes(gridU), bytes(LensTable) + 256000);
    EXPECT_EQ(bytes(gridV), bytes(gridU) + 4264);
    EXPECT_EQ(bytes(gridLight), bytes(gridV) + 4264);
    // The plasma texture starts at the first multiple of 65536 after the grid.
    uint8_t* gridEnd = bytes(gridLight) + 4264;
    uintptr_t texture = reinterpret_cast<uintptr_t>(RaycastTexture);
    EXPECT_EQ(texture % 65536, 0u);
    EXPECT_GE(RaycastTexture, gridEnd);
    // The gap before the texture is less than 65536, so alignment never wastes a whole texture's
    // worth.
    EXPECT_LT(RaycastTexture, gridEnd + 65536);
    EXPECT_EQ(BlobSprite, RaycastTexture + 65536);
    EXPECT_EQ(HeapTop, BlobSprite + 1024);
    EXPECT_EQ(scratchFrame(), HeapTop);
}
