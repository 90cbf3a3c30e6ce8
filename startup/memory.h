// The one block of working memory and its fixed layout.
//
// All large memory comes from a bump allocator, HeapTop, over one block taken
// at start. Nothing is ever freed. The memory just above HeapTop doubles as a
// scratch frame (the face layer's doubled image, the shake filter's output).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
constexpr size_t FrameBytes = 64000;

// Size of the block behind HeapTop: the start-up layout (about 1.1 MB with the
// 64 KB alignment gap), the texture set and depth buffer (about 850 KB), the
// meshes taken during the show (about 110 KB) and a scratch frame above them,
// with ample room to spare.
constexpr size_t HeapBytes = 4u << 20;
constexpr size_t PlayerStateBytes = 16384;

extern uint8_t* HeapTop;

// Resets the block: HeapTop back to its start, every byte zero.
void heapReset();
// Takes n bytes from HeapTop and returns their address. Should the show ever
// need more than the block holds it stops with a message rather than write
// past the end.
uint8_t* heapTake(size_t n);
// Rounds HeapTop up to the next multiple of the given power of two.
void heapAlign(size_t alignment);
// The free memory above HeapTop, used as a scratch frame; always has room for
// a whole frame.
uint8_t* scratchFrame();
size_t heapUsed();

// The blocks of the start-up layout, in the order they are taken.
extern uint8_t* PlayerStateBlock;
extern uint8_t* MixFrame;
extern uint8_t* LayerFrames[3];
extern uint32_t* LensTable;
extern int32_t* gridU;
extern int32_t* gridV;
extern int32_t* gridLight;
extern uint8_t* RaycastTexture;
extern uint8_t* BlobSprite;

// Takes the start-up blocks from HeapTop in their fixed order (the player's
// state, the four frames, the lens table, the ray grid, the 64 KB-aligned
// plasma texture, the blob sprite).
void layOutMemory();
