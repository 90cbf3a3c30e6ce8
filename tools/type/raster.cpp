/*
 * Renders glyphs and whole words through FreeType into Coverage images at HiResEm pixels per em,
 * and samples those images back onto small grids. openTypeface must come first and closeTypeface
 * last. Between them, renderGlyph loads one character, optionally grows its outline, renders it
 * and finds its ink box. renderWord moves a pen along the word, adding kerning and tracking, and
 * merges each glyph into one image. Every FreeType failure prints a message and exits the process.
 */
#include "tools/type/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include FT_OUTLINE_H

double Coverage::at(double x, double y) const
{
    int i = int(std::floor(x)) - left;
    // Rows count downward from top: with top = 10 and y = 9.3, floor gives 9, so j = 0, the top
    // row.
    int j = top - 1 - int(std::floor(y));
    if (i < 0 || j < 0 || i >= width || j >= height)
        return 0.0;
    return value[size_t(j) * width + i] / 255.0;
}

double Coverage::mean(double x0, double x1, double y0, double y1) const
{
    // Pixel centres (left + i + 0.5, top - j - 0.5) inside the rectangle.
    int i0 = int(std::ceil(x0 - left - 0.5)), i1 = int(std::ceil(x1 - left - 0.5));
    // A row's centre top - j - 0.5 lies below y1 when j >= floor(top - 0.5 - y1) + 1, and at or
    // above y0 up to j1, which is exclusive.
    int j0 = int(std::floor(top - 0.5 - y1)) + 1, j1 = int(std::floor(top - 0.5 - y0)) + 1;
    // A rectangle too small to hold any pixel centre is sampled at the nearest pixel instead.
    if (i1 <= i0 || j1 <= j0)
        return at(0.5 * (x0 + x1), 0.5 * (y0 + y1));
    double sum = 0;
    for (int j = j0; j < j1; j++) {
        if (j < 0 || j >= height)
            continue;
        for (int i = i0; i < i1; i++)
            if (i >= 0 && i < width)
                sum += value[size_t(j) * width + i];
    }
    // The divisor counts centres that fall outside the image too, so they weigh in as zero
    // coverage.
    return sum / (255.0 * double(i1 - i0) * double(j1 - j0));
}

void Coverage::merge(const Coverage& other, int dx)
{
    if (other.width == 0 || other.height == 0)
        return;
    // An empty receiver simply takes the other image, moved by dx.
    if (width == 0 || height == 0) {
        *this = other;
        left += dx;
        return;
    }
    int nl = std::min(left, other.left + dx);
    int nr = std::max(left + width, other.left + dx + other.width);
    int nt = std::max(top, other.top);
    // Y points up, so the new bottom is the lower of the two bottoms.
    int nb = std::min(top - height, other.top - other.height);
    Coverage out;
    out.left = nl;
    out.top = nt;
    out.width = nr - nl;
    out.height = nt - nb;
    out.value.assign(size_t(out.width) * out.height, 0);
    auto add = [&](const Coverage& c, int shift) {
        for (int j = 0; j < c.height; j++)
            for (int i = 0; i < c.width; i++) {
                size_t k = size_t(j + (nt - c.top)) * out.width + size_t(i + c.left + shift - nl);
                // Where the two images overlap, the values add up and are clamped at 255.
                out.value[k] = uint8_t(std::min(255, out.value[k] + c.value[size_t(j) * c.width + i]));
            }
    };
    add(*this, 0);
    add(other, dx);
    *this = std::move(out);
}

void Coverage::findInk()
{
    // If no pixel is nonzero, maxI stays at -1 and the image is marked empty.
    int minI = width, maxI = -1, minJ = height, maxJ = -1;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            if (value[size_t(j) * width + i]) {
                minI = std::min(minI, i);
                maxI = std::max(maxI, i);
                minJ = std::min(minJ, j);
                maxJ = std::max(maxJ, j);
            }
    empty = maxI < 0;
    if (empty)
        return;
    inkLeft = left + minI;
    inkRight = left + maxI + 1;
    inkTop = top - minJ;
    // These are pixel edges in continuous coordinates: with top = 10 and maxJ = 2, the ink ends at
    // y = 7.
    inkBottom = top - maxJ - 1;
}

Typeface openTypeface(const std::string& path)
{
    Typeface t;
    if (FT_Init_FreeType(&t.library)) {
        std::fprintf(stderr, "cannot start FreeType\n");
        std::exit(1);
    }
    if (FT_New_Face(t.library, path.c_str(), 0, &t.face)) {
        std::fprintf(stderr, "cannot open font %s\n", path.c_str());
        std::exit(1);
    }
    // A width of 0 means the width follows the height.
    FT_Set_Pixel_Sizes(t.face, 0, HiResEm);
    return t;
}

void closeTypeface(Typeface& t)
{
    FT_Done_Face(t.face);
    FT_Done_FreeType(t.library);
    t = {};
}

Coverage renderGlyph(const Typeface& t, uint32_t code, double emboldenX, double emboldenY, double* advance)
{
    FT_UInt index = FT_Get_Char_Index(t.face, code);
    // A char index of 0 means the font has no glyph for the code, which is fatal here.
    if (index == 0 || FT_Load_Glyph(t.face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
        std::fprintf(stderr, "font has no glyph for U+%04X\n", unsigned(code));
        std::exit(1);
    }
    FT_GlyphSlot slot = t.face->glyph;
    if (emboldenX != 0 || emboldenY != 0) {
        // Each edge moves outward by half the strength.
        FT_Outline_EmboldenXY(&slot->outline, FT_Pos(std::lround(emboldenX * 64)),
                              FT_Pos(std::lround(emboldenY * 64)));
    }
    if (advance)
        *advance = slot->advance.x / 64.0 + emboldenX;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
        std::fprintf(stderr, "cannot render U+%04X\n", unsigned(code));
        std::exit(1);
    }
    Coverage c;
    const FT_Bitmap& b = slot->bitmap;
    c.width = int(b.width);
    c.height = int(b.rows);
    c.left = slot->bitmap_left;
    c.top = slot->bitmap_top;
    c.value.resize(size_t(c.width) * c.height);
    for (int j = 0; j < c.height; j++)
        for (int i = 0; i < c.width; i++)
            c.value[size_t(j) * c.width + i] = b.buffer[j * b.pitch + i];
    c.findInk();
    return c;
}

Coverage renderWord(const Typeface& t, const std::string& word, double emboldenX, double emboldenY,
                    double tracking)
{
    Coverage all;
    double pen = 0;
    FT_UInt previous = 0;
    for (char ch : word) {
        FT_UInt index = FT_Get_Char_Index(t.face, uint8_t(ch));
        if (previous && FT_HAS_KERNING(t.face)) {
            FT_Vector k;
            FT_Get_Kerning(t.face, previous, index, FT_KERNING_UNSCALED, &k);
            // Kerning comes in font units and is scaled to HiResEm pixels: -50 units at 2048 units
            // per em is about -24.4 pixels.
            pen += double(k.x) * HiResEm / t.face->units_per_EM;
        }
        double advance = 0;
        Coverage g = renderGlyph(t, uint8_t(ch), emboldenX, emboldenY, &advance);
        // Only the offset is rounded; pen keeps its fractions, so rounding errors do not build up
        // along the word.
        all.merge(g, int(std::lround(pen)));
        pen += advance + tracking;
        previous = index;
    }
    // merge does not update the ink box, so it is found again for the whole word.
    all.findInk();
    return all;
}

double rowToY(const std::vector<Anchor>& a, double row)
{
    size_t k = 0;
    // The first segment whose upper anchor is at or beyond row is used; otherwise the last one.
    // This needs at least two anchors with distinct rows.
    while (k + 2 < a.size() && row > a[k + 1].row)
        k++;
    const Anchor& p = a[k];
    const Anchor& q = a[k + 1];
    return p.y + (row - p.row) * (q.y - p.y) / (q.row - p.row);
}
