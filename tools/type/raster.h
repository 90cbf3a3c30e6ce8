// High-resolution glyph coverage from FreeType, and the sampling that maps it
// onto a small target grid. Shared by the font and the lettering builders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

// Pixels per em of the high-resolution renderings.
constexpr int HiResEm = 1000;

// A grey-level coverage image in FreeType's pixel space: pixel (i, j) covers
// x in [left + i, left + i + 1) and, with y pointing up, y in
// [top - j - 1, top - j). The ink box is kept in the same continuous
// coordinates (edges of the outermost pixels with any coverage).
struct Coverage {
    int width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<uint8_t> value;   // 0..255, row-major, top row first
    double inkLeft = 0, inkRight = 0, inkBottom = 0, inkTop = 0;
    bool empty = true;

    // Coverage (0..1) of the pixel whose centre is nearest to the point.
    double at(double x, double y) const;
    // Mean coverage (0..1) over the rectangle [x0, x1) x [y0, y1), y up,
    // sampled at the centres of the high-resolution pixels inside it.
    double mean(double x0, double x1, double y0, double y1) const;
    // Adds another coverage image shifted right by dx pixels (saturating).
    void merge(const Coverage& other, int dx);
    void findInk();
};

struct Typeface {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Opens a font file at HiResEm pixels per em; exits with a message on failure.
Typeface openTypeface(const std::string& path);
void closeTypeface(Typeface& t);

// Renders one character, unhinted, with its outline grown by emboldenX and
// emboldenY high-resolution pixels. The advance (in pixels) is returned
// through advance when it is given.
Coverage renderGlyph(const Typeface& t, uint32_t code, double emboldenX, double emboldenY,
                     double* advance = nullptr);

// Renders a word with the font's kerning plus extra spacing (pixels) between
// letters.
Coverage renderWord(const Typeface& t, const std::string& word, double emboldenX, double emboldenY,
                    double tracking);

// A piecewise-linear vertical map between target row coordinates (downward,
// row r spans [r, r + 1)) and coverage y (upward). Anchors are given with
// rows increasing; outside them the end segments are extended.
struct Anchor {
    double row;
    double y;
};
double rowToY(const std::vector<Anchor>& anchors, double row);
