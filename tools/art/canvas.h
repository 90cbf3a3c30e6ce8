// A grey canvas of doubles (0 black, 1 white) that the scenes paint at a
// multiple of the stored size, then box-filter down and quantise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Canvas {
    int width = 0, height = 0;
    std::vector<double> pixels;   // row-major from the top-left
};

Canvas makeCanvas(int width, int height, double fill);
inline double& at(Canvas& c, int x, int y) { return c.pixels[size_t(y) * size_t(c.width) + size_t(x)]; }
inline double at(const Canvas& c, int x, int y) { return c.pixels[size_t(y) * size_t(c.width) + size_t(x)]; }

// Average every factor x factor block into one pixel.
Canvas downsample(const Canvas& src, int factor);

// Values 0..1 to bytes 0..maxLevel, rounding to the nearest level. With
// diffuse set, the rounding error is spread to the neighbours (Floyd and
// Steinberg) so that smooth gradients keep their shape with few levels.
std::vector<uint8_t> quantise(const Canvas& src, int maxLevel, bool diffuse);

// Grey preview for looking at the pictures: values scaled by 255 / maxLevel,
// each pixel repeated scale x scale times, written as binary PGM.
bool writePreview(const std::string& path, const uint8_t* bytes, int width, int height,
                  int maxLevel, int scale);
