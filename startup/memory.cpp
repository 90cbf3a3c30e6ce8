/*
 * Hands out working memory from one static 64 KB-aligned block by bumping HeapTop; every take
 * passes through heapCheck, and layOutMemory carves the start-up blocks in a fixed order, so their
 * addresses follow only from that order.
 */
#include "startup/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// 64 KB alignment slack on top of the block itself, so that the aligned
// texture never depends on where the allocator placed the block.
alignas(65536) uint8_t heapBlock[HeapBytes];
}

uint8_t* HeapTop = heapBlock;
uint8_t* PlayerStateBlock;
uint8_t* MixFrame;
uint8_t* LayerFrames[3];
uint32_t* LensTable;
int32_t* gridU;
int32_t* gridV;
int32_t* gridLight;
uint8_t* RaycastTexture;
uint8_t* BlobSprite;

void heapReset()
{
    HeapTop = heapBlock;
    std::memset(heapBlock, 0, sizeof heapBlock);
}

static void heapCheck(size_t wanted)
{
    size_t used = size_t(HeapTop - heapBlock);
    // The first test keeps the unsigned subtraction from wrapping; the second refuses any take
    // that would leave less than one frame free, which keeps scratchFrame usable.
    if (wanted > sizeof heapBlock - used || sizeof heapBlock - used - wanted < FrameBytes) {
        std::fprintf(stderr, "rain: out of working memory (%zu of %zu bytes used, %zu more wanted)\n",
                     used, sizeof heapBlock, wanted);
        std::exit(3);
    }
}

uint8_t* heapTake(size_t n)
{
    heapCheck(n);
    uint8_t* p = HeapTop;
    HeapTop += n;
    return p;
}

void heapAlign(size_t alignment)
{
    size_t used = size_t(HeapTop - heapBlock);
    // Rounds up by masking, so alignment must be a power of two: after the layout's first blocks,
    // used is 541176, which rounds to 589824, a gap of 48648 bytes.
    size_t aligned = (used + alignment - 1) & ~(alignment - 1);
    heapTake(aligned - used);
}

// The scratch frame moves with HeapTop, so the next heapTake hands out these same bytes.
uint8_t* scratchFrame() { return HeapTop; }

size_t heapUsed() { return size_t(HeapTop - heapBlock); }

void layOutMemory()
{
    PlayerStateBlock = heapTake(PlayerStateBytes);
    MixFrame = heapTake(FrameBytes);
    for (uint8_t*& f : LayerFrames)
        f = heapTake(FrameBytes);
    LensTable = reinterpret_cast<uint32_t*>(heapTake(320 * 200 * 4));
    gridU = reinterpret_cast<int32_t*>(heapTake(41 * 26 * 4));
    gridV = reinterpret_cast<int32_t*>(heapTake(41 * 26 * 4));
    gridLight = reinterpret_cast<int32_t*>(heapTake(41 * 26 * 4));
    heapAlign(65536);
    RaycastTexture = heapTake(65536);
    BlobSprite = heapTake(1024);
}
