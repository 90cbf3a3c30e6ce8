/*
 * Tests the bitmap text: the glyph index built over the font data, the shape rules of each glyph,
 * and how drawText blends ink and advances the pen. It also checks that captions and the name
 * table fit the 320-column frame and that the text layers repaint their whole frame. The Text
 * fixture resets the heap, lays out memory and builds the glyph index before each test, giving
 * each test a black frame. The type-builder test runs only when the build defines RAIN_MAKETYPE.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "startup/memory.h"
#include "timeline/routines.h"
#include "timeline/text.h"
#include "timeline/timeline.h"

namespace {

// Glyph g is drawn by the byte 0x61 + g, so letters use their own codes and the last fourteen
// glyphs are selected by bytes 0x7B to 0x88.
const char GlyphChars[] = "abcdefghijklmnopqrstuvwxyz-,?#1234567890";
const uint32_t Widths[GlyphCount] = {
    17, 18, 14, 17, 17, 15, 17, 19, 8,  13, 19, 8,  26, 19, 17, 18, 17, 13, 16, 15,
    19, 17, 25, 19, 18, 17, 7,  7,  17, 12, 10, 18, 17, 21, 18, 18, 18, 18, 18, 18,
};

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapReset();
        layOutMemory();
        buildGlyphIndex();
        frame.assign(FrameBytes, 0);
    }
    std::vector<uint8_t> frame;
};

int textWidth(const char* text)
{
    int w = 0;
    for (const uint8_t* c = reinterpret_cast<const uint8_t*>(text); *c; c++)
        w += *c == ' ' ? 20 : int(GlyphIndex[*c - 0x61].width);
    return w;
}

// Rightmost column holding ink of colour over black, or -1.
int lastInkColumn(const std::vector<uint8_t>& f)
{
    int last = -1;
    for (size_t i = 0; i < f.size(); i++)
        if (f[i])
            last = std::max(last, int(i % 320));
    return last;
}

} // namespace

TEST_F(Text, GlyphIndexTakes320BytesAndWalksTheWholeFont)
{
    heapReset();
    layOutMemory();
    // Forty entries in 320 bytes means 8 bytes per glyph.
    const size_t before = heapUsed();
    buildGlyphIndex();
    EXPECT_EQ(heapUsed() - before, 320u);
    uint32_t offset = 0;
    for (int g = 0; g < GlyphCount; g++) {
        EXPECT_EQ(GlyphIndex[g].width, Widths[g]) << GlyphChars[g];
        EXPECT_EQ(glyphBitmap(GlyphIndex[g]), DataFont + offset + 1) << GlyphChars[g];
        // Each glyph in the font takes one byte, then 20 rows of width bytes; the bitmap starts
        // after that byte, and the walk must end exactly at the font's end.
        offset += 1 + 20 * GlyphIndex[g].width;
    }
    EXPECT_EQ(offset, dataSize(DataFont, DataFontEnd));
}

TEST_F(Text, GlyphsFollowTheFontMetrics)
{
    for (int g = 0; g < GlyphCount; g++) {
        const char ch = GlyphChars[g];
        const uint32_t w = GlyphIndex[g].width;
        const uint8_t* bits = glyphBitmap(GlyphIndex[g]);
        int top = 20, bottom = -1;
        // Glyphs carry no ink in their first column but some in their last, so that column 0 acts
        // as the gap between letters.
        bool firstColumn = false, lastColumn = false;
        for (int r = 0; r < 20; r++)
            for (uint32_t c = 0; c < w; c++)
                if (bits[r * w + c]) {
                    EXPECT_EQ(bits[r * w + c], 1) << ch;
                    top = std::min(top, r);
                    bottom = std::max(bottom, r);
                    firstColumn = firstColumn || c == 0;
                    lastColumn = lastColumn || c == w - 1;
                }
        EXPECT_FALSE(firstColumn) << ch;
        EXPECT_TRUE(lastColumn) << ch;
        const bool descender = std::strchr("gjpqy", ch) != nullptr;
        // The lowest ink is row 13 for most glyphs, 16 for the comma and 17 for descenders; the
        // comma and hyphen have no fixed top.
        EXPECT_EQ(bottom, descender ? 17 : ch == ',' ? 16 : 13) << ch;
        if (ch == ',' || ch == '-')
            continue;
        const bool tall = std::strchr("bdfhijkl?#1234567890", ch) != nullptr;
        EXPECT_EQ(top, tall ? 1 : ch == 't' ? 3 : 5) << ch;
    }
}

TEST_F(Text, EveryGlyphInksExactlyItsBitmap)
{
    for (int g = 0; g < GlyphCount; g++) {
        std::fill(frame.begin(), frame.end(), 0);
        const char text[2] = {char(0x61 + g), 0};
        drawText(frame.data(), 30, 40, 64, text);
        const uint32_t w = GlyphIndex[g].width;
        const uint8_t* bits = glyphBitmap(GlyphIndex[g]);
        int wrong = 0;
        for (int i = 0; i < int(FrameBytes); i++) {
            const int r = i / 320 - 40, c = i % 320 - 30;
            const bool ink = r >= 0 && r < 20 && c >= 0 && c < int(w) && bits[r * w + c] != 0;
            // Ink of colour 64 over black gives 32 at glyph position (30, 40); every other byte
            // must stay 0.
            wrong += frame[i] != (ink ? 32 : 0);
        }
        EXPECT_EQ(wrong, 0) << GlyphChars[g];
    }
}

TEST_F(Text, InkPullsPixelsHalfwayTowardTheColour)
{
    std::fill(frame.begin(), frame.end(), 63);
    // Over 63 with colour 128, ink gives (63 + 128) / 2 = 95.
    drawText(frame.data(), 10, 170, 128, "m");
    const uint8_t* bits = glyphBitmap(GlyphIndex['m' - 0x61]);
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 26; c++)
            EXPECT_EQ(frame[(170 + r) * 320 + 10 + c], bits[r * 26 + c] ? 95 : 63);
    // Twice over the same place: 95 with 128 gives 111 (truncated).
    drawText(frame.data(), 10, 170, 128, "m");
    EXPECT_EQ(frame[(170 + 13) * 320 + 12], 111);
}

TEST_F(Text, PenAdvancesByGlyphWidthsAndSpaces)
{
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, int>> pieces;   // single glyphs and their x
    };
    const Case cases[] = {
        {"ab", {{"a", 10}, {"b", 27}}},
        {"a b", {{"a", 10}, {"b", 47}}},
        {" i", {{"i", 30}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> expected(FrameBytes, 0);
        for (auto [glyph, x] : c.pieces)
            drawText(expected.data(), x, 50, 128, glyph);
        std::fill(frame.begin(), frame.end(), 0);
        drawText(frame.data(), 10, 50, 128, c.text);
        EXPECT_EQ(frame, expected) << c.text;
    }
    // A single space draws nothing.
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = uint8_t(i * 7);
    std::vector<uint8_t> before = frame;
    drawText(frame.data(), 10, 170, 128, " ");
    EXPECT_EQ(frame, before);
}

TEST_F(Text, CaptionsFitAndTheWidestEndsAtColumn294)
{
    // The last ink column is the start plus the width minus one, so the limit of 295 keeps every
    // caption's ink at or left of column 294.
    EXPECT_EQ(10 + textWidth("harbourfest seven") - 1, 294);
    drawText(frame.data(), 10, 170, 128, "harbourfest seven");
    EXPECT_EQ(lastInkColumn(frame), 294);
    for (int n = 0; n < CaptionCount; n++)
        EXPECT_LE(10 + textWidth(CaptionTable[n]), 295) << CaptionTable[n];
}

TEST_F(Text, NameTableHoldsTheListAndThreeSortedPages)
{
    const char* end = reinterpret_cast<const char*>(DataNamesEnd);
    std::string previous;
    // Entries 0 to 2 are the list, start with byte 0x7B and may be 20 + width wide. Entries 19 and
    // 20 start with byte 0x7E. From entry 4 on, each sorts after the one before.
    for (int n = 0; n < 21; n++) {
        const char* name = nameTableEntry(n);
        ASSERT_LT(name, end) << n;
        const std::string s = name;
        ASSERT_FALSE(s.empty()) << n;
        for (unsigned char c : s)
            EXPECT_TRUE(c == ' ' || (c >= 0x61 && c <= 0x88)) << n;
        const bool list = n < 3;
        EXPECT_LE((list ? 20 : 10) + textWidth(name), 319) << n;
        EXPECT_EQ(uint8_t(s[0]) == 0x7B, list) << n;
        EXPECT_EQ(uint8_t(s[0]) == 0x7E, n >= 19) << n;
        if (n > 3) {
            EXPECT_LT(previous, s) << n;
        }
        previous = s;
    }
    // The last entry's terminator must be the final byte of the name data.
    EXPECT_EQ(nameTableEntry(20) + std::strlen(nameTableEntry(20)) + 1, end);
}

TEST_F(Text, TextLayersClearTheirWholeFrame)
{
    // Over a cleared frame ink is colour / 2; over the old 200 it would be brighter.
    struct Case {
        LayerFn layer;
        uint8_t brightest;
    };
    // Brightest is half the ink colour, so nameListLayer draws with colour 128 and the others with
    // 64; blankLayer only clears.
    const Case cases[] = {
        {nameListLayer, 64},  {namePage1Layer, 32}, {namePage2Layer, 32}, {namePage3Layer, 32},
        {blankLayer, 0},      {titleWordLayer, 32}, {groupWordLayer, 32},
    };
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 200);
        c.layer(frame.data(), 5);
        EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), c.brightest);
    }
    // The title word sits at (10, 110): its "r" starts the ink there.
    titleWordLayer(frame.data(), 0);
    std::vector<uint8_t> expected(FrameBytes, 0);
    drawText(expected.data(), 10, 110, 64, "rain");
    EXPECT_EQ(frame, expected);
}

#ifdef RAIN_MAKETYPE
TEST(TypeBuilder, ReproducesTheCommittedData)
{
    char dir[] = "/tmp/maketype-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = dir;
    ASSERT_EQ(std::system((std::string("\"") + RAIN_MAKETYPE + "\" " + out).c_str()), 0);
    for (const char* name : {"font.bin", "names.bin", "logo.bin", "banner.bin"}) {
        auto read = [](const std::string& path) {
            std::vector<uint8_t> bytes;
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                int c;
                while ((c = std::fgetc(f)) != EOF)
                    bytes.push_back(uint8_t(c));
                std::fclose(f);
            }
            return bytes;
        };
        const std::vector<uint8_t> made = read(out + "/" + name);
        EXPECT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == read(std::string(RAIN_SOURCE_DIR) + "/data/" + name)) << name;
        std::remove((out + "/" + name).c_str());
    }
    rmdir(dir);
}
#endif
