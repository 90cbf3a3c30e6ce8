#include "startup/filters.h"

#include <cstring>

#include "startup/memory.h"
#include "timeline/random.h"
#include "timeline/timeline.h"

PostFilter PostFilterSlots[2] = {noOpFilter, noOpFilter};

namespace {
// A neighbour outside the 64000-byte frame (above the first row, below the
// last, or the indices 64000..65535 of the drift blur) reads as the pixel
// being averaged, as if the frame's edge went on: a flat image stays flat.
inline uint32_t at(const uint8_t* img, uint32_t i, uint32_t self) { return i < FrameBytes ? img[i] : img[self]; }
}

uint8_t* noOpFilter(uint8_t* image) { return image; }

// The blur's walk carries one value from pixel to pixel: img[i + 1] is the
// pixel just written. Holding it in a register instead of reading it back
// from memory takes the store-to-load round trip out of every step. The other
// three neighbours do not depend on the pixel before, so a whole row's worth
// of them is summed first, in a loop the compiler can vectorise.
//
// The carried value goes four pixels at a time: with a = v + x0 and the
// quotients truncated, ((a / 4) + x1) / 4 = (a + 4 x1) / 16, and so on, so
// the four results come from v and one sum each, not from each other.
uint8_t* blurFilter(uint8_t* img)
{
    uint32_t i = FrameBytes - 1;
    // The last row: the neighbour below lies outside the frame.
    for (; i >= FrameBytes - 320; i--)
        img[i] = uint8_t((at(img, i + 1, i) + img[i - 1] + img[i] + img[i - 320]) / 4);
    // Rows 198 down to 1, all four neighbours inside the frame; i is the last
    // pixel of the row, the previous pixel's new value is carried in v.
    uint32_t v = img[i + 1];
    uint32_t others[320];
    for (; i >= 639; i -= 320) {
        uint8_t* row = img + i - 319;
        const uint8_t *left = row - 1, *below = row + 320, *above = row - 320;
        for (uint32_t k = 0; k < 320; k++)
            others[k] = uint32_t(left[k]) + below[k] + above[k];
        for (uint32_t k = 320; k >= 4; k -= 4) {
            const uint32_t s0 = v + others[k - 1];
            const uint32_t s1 = s0 + 4 * others[k - 2];
            const uint32_t s2 = s1 + 16 * others[k - 3];
            const uint32_t s3 = s2 + 64 * others[k - 4];
            row[k - 1] = uint8_t(s0 >> 2);
            row[k - 2] = uint8_t(s1 >> 4);
            row[k - 3] = uint8_t(s2 >> 6);
            row[k - 4] = uint8_t(s3 >> 8);
            v = s3 >> 8;
        }
    }
    // The first row: the neighbour above lies outside the frame; pixel 0 stays.
    for (; i >= 1; i--)
        img[i] = uint8_t((uint32_t(img[i + 1]) + img[i - 1] + img[i + 320] + img[i]) / 4);
    return img;
}

// The drift blur has no neighbour written just before: its displaced
// neighbour was written 4901 pixels earlier and the one below 320 earlier.
// Blocks of up to 320 pixels are therefore worked out into a buffer from the
// image as it stands and then stored, which gives the same bytes as the
// pixel-by-pixel walk; indices that wrap or leave the frame take the general
// path.
uint8_t* driftBlurFilter(uint8_t* img)
{
    auto general = [img](uint32_t i) {
        uint32_t sum = at(img, (i + 4901) & 0xFFFF, i) + at(img, (i - 1) & 0xFFFF, i) +
                       at(img, (i + 320) & 0xFFFF, i) + at(img, (i - 320) & 0xFFFF, i);
        img[i] = uint8_t(sum / 4);
    };
    // Pixels whose neighbours all lie inside the frame without wrapping.
    constexpr uint32_t Low = 320, High = FrameBytes - 4901;   // [Low, High)
    uint32_t i = FrameBytes - 1;
    for (; i >= High; i--)
        general(i);
    // Whole blocks of 320 (a fixed count lets the compiler vectorise), then
    // the rest down to Low.
    uint8_t block[320];
    auto mixBlock = [img, &block](uint32_t start, uint32_t n) {
        const uint8_t *drift = img + start + 4901, *left = img + start - 1, *below = img + start + 320,
                      *above = img + start - 320;
        for (uint32_t k = 0; k < n; k++)
            block[k] = uint8_t((uint32_t(drift[k]) + left[k] + below[k] + above[k]) / 4);
        std::memcpy(img + start, block, n);
    };
    uint32_t end = High;
    for (; end - Low >= 320; end -= 320)
        mixBlock(end - 320, 320);
    mixBlock(Low, end - Low);
    for (i = Low - 1; i >= 1; i--)
        general(i);
    return img;
}

int32_t shakeAmplitude(uint32_t c)
{
    if (c <= 35)
        return int32_t(7 * c);
    int64_t a = 245 - 7 * (int64_t(c) - 35);
    return a < 0 ? 0 : int32_t(a);
}

void shakeCopy(const uint8_t* source, uint8_t* destination, int32_t a)
{
    for (int y = 1; y <= 198; y++) {
        int32_t r = int32_t(nextRandom(50));
        int32_t o = ((r - 25) * a) >> 8;
        std::memcpy(destination + y * 320, source + y * 320 + o, 320);
    }
}

uint8_t* shakeFilter(uint8_t* image)
{
    uint8_t* scratch = scratchFrame();
    shakeCopy(image, scratch, shakeAmplitude(EffectTicks.load()));
    return scratch;
}
