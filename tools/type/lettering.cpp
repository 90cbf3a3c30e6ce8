// The logo and the banner: words set large from Debian's DejaVu faces, fitted
// into their pictures, with a little decoration of their own.
#include "tools/type/lettering.h"

#include "tools/type/raster.h"

std::vector<uint8_t> letterWord(const LetteringStyle& s)
{
    Typeface face = openTypeface(s.fontPath);
    Coverage cov = renderWord(face, s.word, 0.0, 0.0, s.tracking * HiResEm);
    closeTypeface(face);

    // Rows inkTop .. inkBottom hold the ink box; the horizontal scale follows
    // from the vertical one and the stretch, and the word is centred.
    const double rows = s.inkBottom + 1 - s.inkTop;
    const double perRow = (cov.inkTop - cov.inkBottom) / rows;
    const double perCol = perRow / s.stretch;
    const double inkCols = (cov.inkRight - cov.inkLeft) / perCol;
    const double left = (s.width - inkCols) / 2;

    std::vector<uint8_t> out(size_t(s.width) * s.height, 0);
    for (int r = 0; r < s.height; r++) {
        const double y1 = cov.inkTop - (r - s.inkTop) * perRow, y0 = y1 - perRow;
        for (int c = 0; c < s.width; c++) {
            const double x0 = cov.inkLeft + (c - left) * perCol, x1 = x0 + perCol;
            out[size_t(r) * s.width + c] = cov.mean(x0, x1, y0, y1) >= 0.5 ? 1 : 0;
        }
    }
    return out;
}

namespace {

struct Picture {
    int width, height;
    std::vector<uint8_t>& pixels;
    bool ink(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[size_t(y) * width + x] != 0;
    }
    // No ink within the given distance (a square around the point).
    bool clearAround(int x, int y, int distance) const
    {
        for (int dy = -distance; dy <= distance; dy++)
            for (int dx = -distance; dx <= distance; dx++)
                if (ink(x + dx, y + dy))
                    return false;
        return true;
    }
};

// A small fixed generator for the placement of decorations.
uint32_t nextStep(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Falling rain: thin streaks that drop three rows for every column they move
// left, with the slant of the italic. A streak is drawn whole or not at all:
// only where it keeps two pixels from the letters and from other streaks.
void addRain(Picture pic, uint32_t seed, int count)
{
    uint32_t state = seed;
    for (int placed = 0, tries = 0; placed < count && tries < 100 * count; tries++) {
        const int length = 7 + int(nextStep(state) % 8);
        const int x0 = int(nextStep(state) % uint32_t(pic.width));
        const int y0 = int(nextStep(state) % uint32_t(pic.height));
        std::vector<std::pair<int, int>> streak;
        bool fits = true;
        for (int t = 0; t < length && fits; t++) {
            const int x = x0 - t / 3, y = y0 + t;
            fits = x >= 0 && y < pic.height && pic.clearAround(x, y, 2);
            streak.push_back({x, y});
        }
        if (!fits)
            continue;
        for (auto [x, y] : streak)
            pic.pixels[size_t(y) * pic.width + x] = 1;
        placed++;
    }
}

// A bar across the picture, broken where it would come within a pixel of the
// letters.
void addBar(Picture pic, int top, int bottom, int from, int to)
{
    std::vector<uint8_t> letters = pic.pixels;
    const Picture bare{pic.width, pic.height, letters};
    for (int y = top; y <= bottom; y++)
        for (int x = from; x <= to; x++)
            if (bare.clearAround(x, y, 1))
                pic.pixels[size_t(y) * pic.width + x] = 1;
}

} // namespace

// "qrx" in DejaVu Sans Bold Oblique over a bar that breaks around the
// descender of the q.
std::vector<uint8_t> makeLogo(const std::string& fontDir)
{
    LetteringStyle s{fontDir + "/DejaVuSans-BoldOblique.ttf", "qrx", 70, 24, 1, 22, 1.15, 0.02};
    std::vector<uint8_t> logo = letterWord(s);
    addBar({s.width, s.height, logo}, 19, 20, 0, s.width - 1);
    return logo;
}

// "rain" in DejaVu Serif Bold Italic, widened, in falling rain.
std::vector<uint8_t> makeBanner(const std::string& fontDir)
{
    LetteringStyle s{fontDir + "/DejaVuSerif-BoldItalic.ttf", "rain", 304, 40, 2, 37, 1.4, 0.08};
    std::vector<uint8_t> banner = letterWord(s);
    addRain({s.width, s.height, banner}, 0x7261696e, 28);
    return banner;
}
