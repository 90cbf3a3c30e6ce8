// Grey-level textures: 256 x 256 bytes, texel (u, v) at byte (v << 8) | u,
// coordinates wrapping modulo 256 wherever a texture is read. They are made
// at run time from the 32 x 32 tiles in the program's data or by a seeded
// wrap-around plasma generator.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t Texture256Bytes = 65536;
constexpr int TileSide = 32;
constexpr size_t TileBytes = 1024;
constexpr int TextureSlotCount = 9;

// The polygon engine's nine textures (slots 0..8), each its own 64 KB block.
extern uint8_t* TextureSlotTable[9];

// Enlarges a 32 x 32 tile: each level b becomes a flat 8 x 8 square of texel
// value (b * 4) mod 256.
void expandTile(const uint8_t* tile, uint8_t* texture);
// Darkens a tile in place: every level b becomes floor(2b / 3).
void darkenTile(uint8_t* tile);
// Fills a texture with a wrap-around diamond-square fractal, values
// 0 .. 2^bits - 1. Depends only on the arguments, not on the block's content.
void generatePlasma(uint32_t seed, int32_t amplitude, int32_t bits, uint8_t* texture);
// Takes nine blocks from HeapTop and fills TextureSlotTable from the stored
// tiles (darkening T0 and T1 in place) and one plasma.
void buildTextureSet();

// The ray-cast effects' plasma (RaycastTexture) parameters.
constexpr uint32_t RaycastPlasmaSeed = 0x1E228;
constexpr int32_t RaycastPlasmaAmplitude = 500;
constexpr int32_t PlasmaBits = 6;
