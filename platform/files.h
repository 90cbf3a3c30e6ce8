// Picture and sound files written by the capture and the screenshot key.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes a 320 x 200 frame as an indexed PNG with the 256-entry palette
// (6-bit levels, scaled to 8 bits) and the pixel aspect of the 320 x 200 mode
// on a 4:3 screen (pixels 6:5 taller than wide) recorded. Returns false (and
// sets errno) when the file cannot be written.
bool writeFramePng(const std::string& path, const uint8_t* frame, const uint8_t* palette6);

// Writes a w x h picture of 0xAARRGGBB pixels as an 8-bit RGB PNG.
bool writeRgbPng(const std::string& path, const uint32_t* argb, uint32_t w, uint32_t h);

// Palette level 0..63 to 0..255, as a display's 6-bit DAC shows it.
inline uint8_t dacTo8Bit(uint8_t level) { return uint8_t((level & 63) << 2 | (level & 63) >> 4); }

// A 16-bit stereo WAV file written as it grows; the header is completed on close.
struct WavWriter {
    FILE* file = nullptr;
    uint64_t frames = 0;
};
bool wavOpen(WavWriter& w, const std::string& path, uint32_t rate);
// Returns false (with errno set) at the first failed write, so a full disk
// is noticed at once rather than when the file is closed.
bool wavWrite(WavWriter& w, const float* stereo, uint32_t frames);
bool wavClose(WavWriter& w);
// Float sample (full scale 1.0) to 16 bits, clipped. Inline, so that every
// host (the browser's too) converts exactly as the WAV writer does.
inline int16_t sampleTo16(float x)
{
    double s = std::nearbyint(double(x) * 32767.0);
    if (!(s > -32768.0))
        return -32768;
    if (s > 32767.0)
        return 32767;
    return int16_t(s);
}
