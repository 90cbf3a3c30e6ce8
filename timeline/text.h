// The text writer: one proportional font of 20-pixel glyphs; ink pulls each
// pixel halfway toward a blend colour.
#pragma once
#include <cstdint>

// One glyph of the font: its width (also its advance) and where its 20 rows
// of width bytes lie, as an offset from the start of the font data. The
// offset keeps an entry at 8 bytes, so the 40 entries fill exactly the 320
// bytes that the index takes from HeapTop.
struct GlyphEntry {
    uint32_t width;
    uint32_t bitmap;
};
static_assert(sizeof(GlyphEntry) == 8, "the glyph index is 40 entries in 320 bytes");

constexpr int GlyphCount = 40;
constexpr int GlyphRows = 20;
constexpr uint8_t FirstGlyphCode = 0x61;   // 'a'; codes 0x61..0x88 select glyphs 0..39
constexpr int SpaceAdvance = 20;

extern GlyphEntry* GlyphIndex;   // 40 entries, taken from HeapTop

// Takes 320 bytes from HeapTop and indexes the 40 glyph records of the font.
void buildGlyphIndex();
// The bitmap of an indexed glyph (GlyphRows rows of width bytes, non-zero = ink).
const uint8_t* glyphBitmap(const GlyphEntry& glyph);
// Draws a NUL-terminated text with its top-left corner at (x, y). A space
// advances 20 pixels; every other code must be 0x61..0x88. Nothing is clipped:
// the pen runs through the frame linearly.
void drawText(uint8_t* frame, int32_t x, int32_t y, int32_t colour, const char* text);

// Entry n (0..20) of the name table: the three names of the list, then the
// eighteen names of the three pages.
const char* nameTableEntry(int n);
