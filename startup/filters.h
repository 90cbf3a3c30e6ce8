// Post filters: run on every drawn frame after the caption, before the frame
// is shown. A filter takes an image and hands back the image to show next.
#pragma once
#include <cstdint>

using PostFilter = uint8_t* (*)(uint8_t* image);
extern PostFilter PostFilterSlots[2];

uint8_t* noOpFilter(uint8_t* image);
// In-place recursive four-neighbour average, walking from the last pixel to
// the first.
uint8_t* blurFilter(uint8_t* image);
// The same with the first neighbour 15 rows down and 101 columns right.
uint8_t* driftBlurFilter(uint8_t* image);
// Copies the image to the scratch frame with random row offsets whose size
// follows EffectTicks; hands back the scratch frame.
uint8_t* shakeFilter(uint8_t* image);
void shakeCopy(const uint8_t* source, uint8_t* destination, int32_t amplitude);
int32_t shakeAmplitude(uint32_t effectTicks);
