// The show's proportional font: 40 glyphs of 20 rows, each stored as a width
// byte w followed by 20 rows of w bytes (0 or 1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int GlyphCount = 40;
constexpr int GlyphRows = 20;

// The characters in glyph order ('-' stands for the short bar on the baseline).
extern const char GlyphChars[GlyphCount + 1];
extern const uint8_t GlyphWidths[GlyphCount];

struct Glyph {
    int width = 0;
    std::vector<uint8_t> ink;   // GlyphRows x width, 0 or 1
    uint8_t& at(int row, int col) { return ink[size_t(row) * width + col]; }
    uint8_t at(int row, int col) const { return ink[size_t(row) * width + col]; }
};

// The rows a glyph's ink must start and end on.
struct GlyphSpan {
    int top;
    int bottom;
};
GlyphSpan glyphSpan(char c);

// Rasterises the glyphs from the given font file.
std::vector<Glyph> buildFont(const std::string& fontPath);
// Checks widths, the empty first column, ink in the last column and the rows
// of glyphSpan; prints what is wrong and returns false on a fault.
bool checkFont(const std::vector<Glyph>& glyphs);
std::vector<uint8_t> packFont(const std::vector<Glyph>& glyphs);

// Text in the show's character codes: a..z as themselves, '-' ',' '?' '#'
// as 0x7B..0x7E, the digits 1..9 as 0x7F..0x87 and 0 as 0x88.
std::string encodeText(const std::string& plain);
// Width in pixels of an encoded text (a space advances 20).
int textWidth(const std::string& encoded);
