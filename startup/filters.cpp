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

uint8_t* blurFilter(uint8_t* img)
{
    // Interior pixels have all four neighbours inside the frame.
    for (uint32_t i = FrameBytes - 1; i >= 1; i--) {
        uint32_t sum = (i >= 320 && i + 320 < FrameBytes)
                           ? uint32_t(img[i + 1]) + img[i - 1] + img[i + 320] + img[i - 320]
                           : at(img, i + 1, i) + at(img, i - 1, i) + at(img, i + 320, i) + at(img, i - 320, i);
        img[i] = uint8_t(sum / 4);
    }
    return img;
}

uint8_t* driftBlurFilter(uint8_t* img)
{
    for (uint32_t i = FrameBytes - 1; i >= 1; i--) {
        uint32_t sum = at(img, (i + 4901) & 0xFFFF, i) + at(img, (i - 1) & 0xFFFF, i) +
                       at(img, (i + 320) & 0xFFFF, i) + at(img, (i - 320) & 0xFFFF, i);
        img[i] = uint8_t(sum / 4);
    }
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
