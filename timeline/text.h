// The text writer: one proportional font of 20-pixel glyphs; ink pulls each
// pixel halfway toward a blend colour.
#pragma once
#include <cstdint>

struct GlyphEntry {
    uint32_t width;
    const uint8_t* bitmap;   // 20 rows of width bytes
};
extern GlyphEntry* GlyphIndex;   // 40 entries, taken from HeapTop

void buildGlyphIndex();
void drawText(uint8_t* frame, int32_t x, int32_t y, int32_t colour, const char* text);
