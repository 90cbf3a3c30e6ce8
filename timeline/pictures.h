// Picture and image layers: stored pictures enlarged into a layer's frame,
// their few stored levels scaled into the 64-level grey palette.
#pragma once
#include <cstdint>

// Doubles a packed w x h image into a packed 2w x 2h image.
void magnify2x(int w, int h, const uint8_t* source, uint8_t* destination);
// Copies a packed w x h image into a 320-wide frame at destination, each value
// multiplied by 4 (8-bit).
void blitTimes4(int w, int h, const uint8_t* source, uint8_t* destination);
// Enlarges an 80 x 50 picture four times with bilinear interpolation into a
// 320-wide frame: columns 0..315 of rows 0..195.
void magnify4xBilinear(const uint8_t* source, uint8_t* destination);
// Start-up: every byte of full-screen image 1 above 63 becomes 63.
void clampFullImage1();
