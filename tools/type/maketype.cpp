// maketype: builds the show's type from Debian's outline fonts with FreeType:
// the 40-glyph font, the name table, the group's logo and the title banner.
//
//   maketype <output dir> [preview dir]
//
// writes font.bin, names.bin, logo.bin and banner.bin into the output dir
// and, when a preview dir is given, enlarged PGM pictures of the font sheet,
// the logo and the banner. The result depends only on the font files and the
// FreeType version, so the committed data can be checked against a fresh run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/type/font.h"
#include "tools/type/lettering.h"

namespace {

const char* const FontDir = "/usr/share/fonts/truetype/dejavu";

// The name list (the group's members) and the three name pages (greetings),
// the pages in byte order of their codes, so the hash names come last.
const char* const ListNames[3] = {"-fennwick", "-lumenkai", "-orbitol"};
const char* const PageNames[18] = {
    "amberline", "bitbadger", "cobaltfish", "dustmoth",   "fernhollow", "glasshare",
    "hexapond",  "inkwell 9", "kiloquark",  "lowtide 96", "mosswire",   "nullpuddle",
    "ozone kids", "pixelbarn", "quietvoid", "velvetgrid", "#wetpixels", "#zerotide",
};

// Texts are set at x = 20 (the list) or x = 10 (the pages) and must end
// before the last column of the 320-pixel row.
std::vector<uint8_t> makeNames()
{
    std::vector<uint8_t> out;
    std::string previous;
    bool ok = true;
    for (int n = 0; n < 21; n++) {
        const bool list = n < 3;
        std::string code = encodeText(list ? ListNames[n] : PageNames[n - 3]);
        const int x = list ? 20 : 10;
        if (x + textWidth(code) > 319) {
            std::fprintf(stderr, "name %d is %d pixels wide: too wide\n", n, textWidth(code));
            ok = false;
        }
        if (!list && n > 3 && !(previous < code)) {
            std::fprintf(stderr, "name %d is out of order\n", n);
            ok = false;
        }
        previous = code;
        out.insert(out.end(), code.begin(), code.end());
        out.push_back(0);
    }
    if (!ok)
        std::exit(1);
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// A picture of 0/1 (or 0..255 levels) enlarged by zoom, as a PGM file.
void writePreview(const std::string& path, const std::vector<uint8_t>& pixels, int w, int h, int zoom)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return;
    }
    std::fprintf(f, "P5\n%d %d\n255\n", w * zoom, h * zoom);
    for (int y = 0; y < h * zoom; y++)
        for (int x = 0; x < w * zoom; x++) {
            uint8_t v = pixels[size_t(y / zoom) * w + x / zoom];
            std::fputc(v, f);
        }
    std::fclose(f);
}

// The 40 glyphs in two rows of 20 on a grid, ink white, the baseline row and
// the lower-case top marked in dark grey.
void writeFontSheet(const std::string& path, const std::vector<Glyph>& glyphs)
{
    const int cell = 28, rows = 4, perRow = 10;
    const int w = perRow * cell, h = rows * (GlyphRows + 2);
    std::vector<uint8_t> image(size_t(w) * h, 0);
    for (int n = 0; n < GlyphCount; n++) {
        const Glyph& g = glyphs[n];
        const int ox = (n % perRow) * cell, oy = (n / perRow) * (GlyphRows + 2);
        for (int r = 0; r < GlyphRows; r++)
            for (int c = 0; c < g.width; c++) {
                uint8_t guide = (r == 13 || r == 5 || r == 1 || r == 17) ? 60 : 25;
                image[size_t(oy + r) * w + ox + c] = g.at(r, c) ? 255 : guide;
            }
    }
    writePreview(path, image, w, h, 5);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: maketype <output dir> [preview dir]\n");
        return 2;
    }
    const std::string out = argv[1];

    std::vector<Glyph> glyphs = buildFont(std::string(FontDir) + "/DejaVuSans-Bold.ttf");
    if (!checkFont(glyphs))
        return 1;
    std::vector<uint8_t> logo = makeLogo(FontDir);
    std::vector<uint8_t> banner = makeBanner(FontDir);

    bool ok = writeFile(out + "/font.bin", packFont(glyphs));
    ok = writeFile(out + "/names.bin", makeNames()) && ok;
    ok = writeFile(out + "/logo.bin", logo) && ok;
    ok = writeFile(out + "/banner.bin", banner) && ok;

    if (argc == 3) {
        const std::string dir = argv[2];
        writeFontSheet(dir + "/font.pgm", glyphs);
        for (uint8_t& v : logo)
            v *= 255;
        for (uint8_t& v : banner)
            v *= 255;
        writePreview(dir + "/logo.pgm", logo, 70, 24, 6);
        writePreview(dir + "/banner.pgm", banner, 304, 40, 3);
    }
    return ok ? 0 : 1;
}
