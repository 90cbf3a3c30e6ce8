// The text writer and the text layers.
//
// The font is 40 glyph records, each a width byte w and 20 rows of w bytes;
// a non-zero byte is ink. Ink does not replace a pixel but pulls it halfway
// toward the blend colour, so text brightens whatever lies under it.
#include "timeline/text.h"

#include <cstring>

#include "data/data.h"
#include "startup/memory.h"
#include "timeline/routines.h"

GlyphEntry* GlyphIndex;

void buildGlyphIndex()
{
    GlyphIndex = reinterpret_cast<GlyphEntry*>(heapTake(GlyphCount * sizeof(GlyphEntry)));
    uint32_t offset = 0;
    for (int g = 0; g < GlyphCount; g++) {
        const uint32_t w = DataFont[offset];
        GlyphIndex[g] = {w, offset + 1};
        offset += 1 + GlyphRows * w;
    }
}

const uint8_t* glyphBitmap(const GlyphEntry& glyph) { return DataFont + glyph.bitmap; }

void drawText(uint8_t* frame, int32_t x, int32_t y, int32_t colour, const char* text)
{
    uint32_t pen = uint32_t(y) * ScreenWidth + uint32_t(x);
    for (const uint8_t* c = reinterpret_cast<const uint8_t*>(text); *c; c++) {
        if (*c == ' ') {
            pen += SpaceAdvance;
            continue;
        }
        const GlyphEntry& glyph = GlyphIndex[*c - FirstGlyphCode];
        const uint32_t w = glyph.width;
        const uint8_t* bits = glyphBitmap(glyph);
        for (uint32_t r = 0; r < GlyphRows; r++) {
            uint8_t* row = frame + (pen + r * ScreenWidth);
            for (uint32_t i = 0; i < w; i++)
                if (bits[r * w + i])
                    row[i] = uint8_t((uint32_t(row[i]) + uint32_t(colour)) >> 1);
        }
        pen += w;
    }
}

const char* nameTableEntry(int n)
{
    const char* p = reinterpret_cast<const char*>(DataNames);
    for (; n > 0; n--)
        p += std::strlen(p) + 1;
    return p;
}

namespace {

constexpr int NameListCount = 3;
constexpr int NamesPerPage = 6;

// A page of six names at x = 10, 30 rows apart from row 20, in mid grey.
void drawNamePage(uint8_t* frame, int page)
{
    std::memset(frame, 0, FrameBytes);
    for (int k = 0; k < NamesPerPage; k++)
        drawText(frame, 10, 20 + 30 * k, 64, nameTableEntry(NameListCount + NamesPerPage * page + k));
}

} // namespace

void nameListLayer(uint8_t* frame, uint32_t)
{
    std::memset(frame, 0, FrameBytes);
    for (int k = 0; k < NameListCount; k++)
        drawText(frame, 20, 110 + 30 * k, 128, nameTableEntry(k));
}

void namePage1Layer(uint8_t* frame, uint32_t) { drawNamePage(frame, 0); }
void namePage2Layer(uint8_t* frame, uint32_t) { drawNamePage(frame, 1); }
void namePage3Layer(uint8_t* frame, uint32_t) { drawNamePage(frame, 2); }

void blankLayer(uint8_t* frame, uint32_t) { std::memset(frame, 0, FrameBytes); }

void titleWordLayer(uint8_t* frame, uint32_t)
{
    std::memset(frame, 0, FrameBytes);
    drawText(frame, 10, 110, 64, "rain");
}

void groupWordLayer(uint8_t* frame, uint32_t)
{
    std::memset(frame, 0, FrameBytes);
    drawText(frame, 10, 110, 64, "qrx");
}
