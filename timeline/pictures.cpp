// The picture layers: the logo and the banner, the flashing faces, the two
// full-screen images and the six small pictures blown up with bilinear
// interpolation. None of them animates, so the ticks are not used; fades come
// from the slot weights.
#include "timeline/pictures.h"

#include <cstring>

#include "data/data.h"
#include "startup/memory.h"
#include "timeline/routines.h"
#include "timeline/timeline.h"

namespace {

// Two-level lettering: the stored low two bits become the top two bits of
// the pixel (1 shows as 64, white). Pixels outside the rectangle are kept.
void blitTwoLevel(const uint8_t* source, int w, int h, int column, int row, uint8_t* frame)
{
    for (int y = 0; y < h; y++) {
        uint8_t* target = frame + (row + y) * ScreenWidth + column;
        for (int x = 0; x < w; x++)
            target[x] = uint8_t(source[y * w + x] << 6);
    }
}

constexpr int LogoColumn = 125, LogoRow = 88;
constexpr int BannerColumn = 8, BannerRow = 80;
constexpr int FaceColumn = 100;

// 8.8 fixed point in the bilinear magnifier.
constexpr int FixShift = 8;

const uint8_t* picture(int n) { return DataPictures + n * PictureWidth * PictureHeight; }

} // namespace

void magnify2x(int w, int h, const uint8_t* source, uint8_t* destination)
{
    const int pitch = 2 * w;
    for (int y = 0; y < h; y++) {
        uint8_t* top = destination + 2 * y * pitch;
        uint8_t* bottom = top + pitch;
        for (int x = 0; x < w; x++) {
            const uint8_t v = source[y * w + x];
            top[2 * x] = top[2 * x + 1] = v;
            bottom[2 * x] = bottom[2 * x + 1] = v;
        }
    }
}

void blitTimes4(int w, int h, const uint8_t* source, uint8_t* destination)
{
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            *destination++ = uint8_t(*source++ << 2);
        destination += ScreenWidth - w;
    }
}

void magnify4xBilinear(const uint8_t* source, uint8_t* destination)
{
    constexpr int w = int(PictureWidth), h = int(PictureHeight);
    // Row by row of the output: each of the four rows of a cell row blends
    // the two source rows in quarters down every column first (the cell's
    // left edge is its left neighbour's right edge), then steps in quarters
    // across each cell. Same arithmetic as cell by cell, in an order that
    // lets the column pass vectorise.
    int32_t edge[w];
    for (int y = 0; y + 1 < h; y++) {
        const uint8_t* __restrict above = source + y * w;
        const uint8_t* __restrict below = above + w;
        for (int32_t k = 0; k < 4; k++) {
            for (int x = 0; x < w; x++)
                edge[x] = (int32_t(above[x]) << FixShift) + k * (64 * (int32_t(below[x]) - int32_t(above[x])));
            uint8_t* __restrict out = destination + (4 * y + k) * ScreenWidth;
            for (int x = 0; x + 1 < w; x++) {
                const int32_t left = edge[x];
                const int32_t step = (edge[x + 1] - left) >> 2;
                for (int32_t j = 0; j < 4; j++)
                    out[4 * x + j] = uint8_t((left + j * step) >> FixShift);
            }
        }
    }
}

void clampFullImage1()
{
    for (uint8_t* p = DataImage1; p != DataImage1 + FullImageWidth * FullImageHeight; p++)
        if (*p > 63)
            *p = 63;
}

void logoLayer(uint8_t* frame, uint32_t)
{
    blitTwoLevel(DataLogo, LogoWidth, LogoHeight, LogoColumn, LogoRow, frame);
}

void bannerLayer(uint8_t* frame, uint32_t)
{
    blitTwoLevel(DataBanner, BannerWidth, BannerHeight, BannerColumn, BannerRow, frame);
}

void faceLayer(uint8_t* frame, uint32_t)
{
    std::memset(frame, 0, FrameBytes);
    uint8_t* doubled = scratchFrame();
    magnify2x(FaceWidth, FaceHeight, DataFaces + FaceIndex * FaceWidth * FaceHeight, doubled);
    blitTimes4(2 * FaceWidth, 2 * FaceHeight, doubled, frame + FaceColumn);
}

void fullImageLayer1(uint8_t* frame, uint32_t) { magnify2x(FullImageWidth, FullImageHeight, DataImage1, frame); }
void fullImageLayer2(uint8_t* frame, uint32_t) { magnify2x(FullImageWidth, FullImageHeight, DataImage2, frame); }

void pictureLayer0(uint8_t* frame, uint32_t) { magnify4xBilinear(picture(0), frame); }
void pictureLayer1(uint8_t* frame, uint32_t) { magnify4xBilinear(picture(1), frame); }
void pictureLayer2(uint8_t* frame, uint32_t) { magnify4xBilinear(picture(2), frame); }
void pictureLayer3(uint8_t* frame, uint32_t) { magnify4xBilinear(picture(3), frame); }
void pictureLayer4(uint8_t* frame, uint32_t) { magnify4xBilinear(picture(4), frame); }
void pictureLayer5(uint8_t* frame, uint32_t) { magnify4xBilinear(picture(5), frame); }
