// The font is rasterised from DejaVu Sans Bold. Every glyph has a fixed,
// generous width, so each outline is first grown sideways by a twentieth of
// an em (heavier stems keep the wide letters from looking hollow), then
// stretched horizontally until its ink spans columns 1 to w - 1, and mapped
// vertically by a few anchors so that the x-height, the ascenders, the
// baseline and the descenders fall exactly on the rows the text is set on:
//
//   row 1   top of tall letters and digits      row 13  baseline (last ink row)
//   row 3   top of "t"                          row 16  bottom of the comma
//   row 5   top of the lower case               row 17  bottom of descenders
//
// Each target pixel takes the mean coverage of the area it maps to and is ink
// from one half on; where that leaves a required edge row or the last column
// bare, its best-covered pixel is inked. The dash is drawn, not rendered.
#include "tools/type/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/type/raster.h"

const char GlyphChars[GlyphCount + 1] = "abcdefghijklmnopqrstuvwxyz-,?#1234567890";
const uint8_t GlyphWidths[GlyphCount] = {
    17, 18, 14, 17, 17, 15, 17, 19, 8,  13, 19, 8,  26, 19, 17, 18, 17, 13, 16, 15,
    19, 17, 25, 19, 18, 17, 7,  7,  17, 12, 10, 18, 17, 21, 18, 18, 18, 18, 18, 18,
};

namespace {

// Rows as continuous coordinates: row r spans [r, r + 1).
constexpr double TallTop = 1.0, TeeTop = 3.0, LowerTop = 5.0;
constexpr double BaseEdge = 14.0, CommaEdge = 17.0, DescenderEdge = 18.0;

// Sideways growth of the outlines, in ems.
constexpr double GrowX = 0.05;
constexpr double InkLevel = 0.5;

bool isIn(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

bool hasDescender(char c) { return isIn(c, "gjpqy"); }

// The short bar on the baseline: the whole width, two rows up to the baseline.
Glyph barGlyph(int width)
{
    Glyph g{width, std::vector<uint8_t>(size_t(GlyphRows) * width, 0)};
    for (int r = 12; r <= 13; r++)
        for (int c = 1; c < width; c++)
            g.at(r, c) = 1;
    return g;
}

// Marks the best-covered pixel of a row or column when thresholding left it
// without ink, so that the glyph reaches the edge its metrics require.
void forceRow(Glyph& g, const std::vector<double>& cover, int row)
{
    int best = -1;
    for (int c = 1; c < g.width; c++) {
        if (g.at(row, c))
            return;
        if (best < 0 || cover[size_t(row) * g.width + c] > cover[size_t(row) * g.width + best])
            best = c;
    }
    if (best >= 0 && cover[size_t(row) * g.width + best] > 0)
        g.at(row, best) = 1;
}

void forceColumn(Glyph& g, const std::vector<double>& cover, int col)
{
    int best = -1;
    for (int r = 0; r < GlyphRows; r++) {
        if (g.at(r, col))
            return;
        if (best < 0 || cover[size_t(r) * g.width + col] > cover[size_t(best) * g.width + col])
            best = r;
    }
    if (best >= 0 && cover[size_t(best) * g.width + col] > 0)
        g.at(best, col) = 1;
}

} // namespace

GlyphSpan glyphSpan(char c)
{
    int bottom = hasDescender(c) ? 17 : c == ',' ? 16 : 13;
    if (c == 't')
        return {3, bottom};
    if (c == ',')
        return {-1, bottom};   // the comma's top is free
    if (c == '-')
        return {12, bottom};
    if (isIn(c, "bdfhijkl?#") || (c >= '0' && c <= '9'))
        return {1, bottom};
    return {5, bottom};
}

std::vector<Glyph> buildFont(const std::string& fontPath)
{
    Typeface face = openTypeface(fontPath);
    const double growX = GrowX * HiResEm;
    // The font's x-height, from the flat top of "x".
    const double xHeight = renderGlyph(face, 'x', growX, 0.0).inkTop;

    std::vector<Glyph> glyphs;
    for (int n = 0; n < GlyphCount; n++) {
        const char ch = GlyphChars[n];
        const int w = GlyphWidths[n];
        if (ch == '-') {
            glyphs.push_back(barGlyph(w));
            continue;
        }
        Coverage cov = renderGlyph(face, uint8_t(ch), growX, 0.0);
        const double T = cov.inkTop, B = cov.inkBottom;

        std::vector<Anchor> anchors;
        if (ch >= '0' && ch <= '9')
            anchors = {{TallTop, T}, {BaseEdge, B}};
        else if (ch == '?' || ch == '#')
            anchors = {{TallTop, T}, {BaseEdge, B}};
        else if (ch == ',')
            anchors = {{LowerTop, xHeight}, {BaseEdge, 0.0}, {CommaEdge, B}};
        else {
            double top = isIn(ch, "bdfhijkl") ? TallTop : ch == 't' ? TeeTop : LowerTop;
            if (top < LowerTop)
                anchors.push_back({top, T});
            anchors.push_back({LowerTop, top < LowerTop ? xHeight : T});
            if (hasDescender(ch)) {
                anchors.push_back({BaseEdge, 0.0});
                anchors.push_back({DescenderEdge, B});
            } else {
                anchors.push_back({BaseEdge, B});
            }
        }

        Glyph g{w, std::vector<uint8_t>(size_t(GlyphRows) * w, 0)};
        std::vector<double> cover(g.ink.size(), 0.0);
        const double scaleX = (cov.inkRight - cov.inkLeft) / double(w - 1);
        for (int r = 0; r < GlyphRows; r++) {
            const double yTop = rowToY(anchors, r), yBottom = rowToY(anchors, r + 1);
            for (int c = 1; c < w; c++) {
                const double x0 = cov.inkLeft + (c - 1) * scaleX, x1 = x0 + scaleX;
                double m = cov.mean(x0, x1, yBottom, yTop);
                cover[size_t(r) * w + c] = m;
                g.at(r, c) = m >= InkLevel ? 1 : 0;
            }
        }
        GlyphSpan span = glyphSpan(ch);
        if (span.top >= 0)
            forceRow(g, cover, span.top);
        forceRow(g, cover, span.bottom);
        forceColumn(g, cover, w - 1);
        glyphs.push_back(std::move(g));
    }
    closeTypeface(face);
    return glyphs;
}

bool checkFont(const std::vector<Glyph>& glyphs)
{
    bool ok = glyphs.size() == GlyphCount;
    for (size_t n = 0; ok && n < glyphs.size(); n++) {
        const Glyph& g = glyphs[n];
        const char ch = GlyphChars[n];
        if (g.width != GlyphWidths[n]) {
            std::fprintf(stderr, "glyph '%c': width %d, wanted %d\n", ch, g.width, GlyphWidths[n]);
            ok = false;
            continue;
        }
        int top = GlyphRows, bottom = -1;
        bool first = false, last = false;
        for (int r = 0; r < GlyphRows; r++)
            for (int c = 0; c < g.width; c++)
                if (g.at(r, c)) {
                    top = std::min(top, r);
                    bottom = std::max(bottom, r);
                    first = first || c == 0;
                    last = last || c == g.width - 1;
                }
        GlyphSpan span = glyphSpan(ch);
        if (first || !last || (span.top >= 0 && top != span.top) || bottom != span.bottom) {
            std::fprintf(stderr, "glyph '%c': rows %d..%d (wanted %d..%d), column 0 %s, last column %s\n", ch,
                         top, bottom, span.top, span.bottom, first ? "inked" : "empty", last ? "inked" : "empty");
            ok = false;
        }
    }
    return ok;
}

std::vector<uint8_t> packFont(const std::vector<Glyph>& glyphs)
{
    std::vector<uint8_t> out;
    for (const Glyph& g : glyphs) {
        out.push_back(uint8_t(g.width));
        out.insert(out.end(), g.ink.begin(), g.ink.end());
    }
    return out;
}

std::string encodeText(const std::string& plain)
{
    std::string out;
    for (char c : plain) {
        if (c == ' ' || (c >= 'a' && c <= 'z'))
            out += c;
        else if (const char* p = std::strchr(GlyphChars, c); c != 0 && p)
            out += char(0x61 + (p - GlyphChars));
        else {
            std::fprintf(stderr, "no glyph for '%c' in \"%s\"\n", c, plain.c_str());
            std::exit(1);
        }
    }
    return out;
}

int textWidth(const std::string& encoded)
{
    int w = 0;
    for (char c : encoded)
        w += c == ' ' ? 20 : GlyphWidths[uint8_t(c) - 0x61];
    return w;
}
