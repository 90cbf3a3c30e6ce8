// typepreview: draws the show's type with the show's own routines and writes
// the frames as PNG files, to look at the font, the name table, the logo and
// the banner as they appear on screen.
//
//   typepreview <dir>
//
// captions-*.png the caption table over a grey ramp
// names-*.png    the name list and the three name pages
// words.png      the title and group words and a sample of every glyph
// logo.png, banner.png  the logo and the banner layers
#include <cstdio>
#include <cstring>
#include <string>

#include "data/data.h"
#include "platform/files.h"
#include "startup/memory.h"
#include "timeline/pictures.h"
#include "timeline/routines.h"
#include "timeline/text.h"
#include "timeline/timeline.h"

namespace {

uint8_t Palette[768];
uint8_t Frame[FrameBytes];

bool save(const std::string& path)
{
    if (writeFramePng(path, Frame, Palette))
        return true;
    std::perror(path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: typepreview <dir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int i = 0; i < 256; i++)
        Palette[3 * i] = Palette[3 * i + 1] = Palette[3 * i + 2] = uint8_t(i < 63 ? i : 63);
    heapReset();
    buildGlyphIndex();

    bool ok = true;
    // Captions at the caption's x and colour, over a ramp from black to mid
    // grey, eight to a frame.
    for (int part = 0; part < 2; part++) {
        for (int y = 0; y < ScreenHeight; y++)
            std::memset(Frame + y * ScreenWidth, y * 32 / ScreenHeight, ScreenWidth);
        for (int k = 0; k < 8; k++)
            drawText(Frame, 10, 4 + k * 24, 128, CaptionTable[1 + 8 * part + k]);
        ok = save(dir + "/captions-" + std::to_string(part) + ".png") && ok;
    }

    const LayerFn pages[4] = {nameListLayer, namePage1Layer, namePage2Layer, namePage3Layer};
    for (int p = 0; p < 4; p++) {
        pages[p](Frame, 0);
        ok = save(dir + "/names-" + std::to_string(p) + ".png") && ok;
    }

    // The closing words, a sample of every glyph, then the logo and the banner
    // each on a cleared frame.
    titleWordLayer(Frame, 0);
    drawText(Frame, 200, 110, 64, "qrx");
    drawText(Frame, 10, 10, 128, "the quick brown fox");
    drawText(Frame, 10, 35, 128, "jumps over the lazy");
    drawText(Frame, 10, 60, 128, "dog| why} ~\x80\x88\x80\x83 {");   // "dog, why? #2025 -" in the font's codes
    drawText(Frame, 10, 140, 128, "\x7f\x80\x81\x82\x83\x84\x85\x86\x87\x88 {|}~");
    ok = save(dir + "/words.png") && ok;
    blankLayer(Frame, 0);
    logoLayer(Frame, 0);
    ok = save(dir + "/logo.png") && ok;
    blankLayer(Frame, 0);
    bannerLayer(Frame, 0);
    ok = save(dir + "/banner.png") && ok;
    return ok ? 0 : 1;
}
