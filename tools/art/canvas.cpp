/*
 * Implements the canvas steps the scenes use in order: makeCanvas allocates a row-major grid
 * filled with one value, downsample box-averages it by an integer factor, quantise maps its 0..1
 * values to integer levels with optional error diffusion, and writePreview writes such levels as
 * an enlarged binary PGM. Each step only reads its input and returns a new result, except
 * writePreview, which writes a file.
 */
#include "tools/art/canvas.h"

#include <cmath>
#include <cstdio>

Canvas makeCanvas(int width, int height, double fill)
{
    Canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign(size_t(width) * size_t(height), fill);
    return c;
}

Canvas downsample(const Canvas& src, int factor)
{
    // Integer division drops leftover rows and columns; a 100-wide source with factor 3 gives 33
    // columns, and source column 99 is never read.
    Canvas dst = makeCanvas(src.width / factor, src.height / factor, 0.0);
    const double norm = 1.0 / double(factor * factor);
    for (int y = 0; y < dst.height; y++)
        for (int x = 0; x < dst.width; x++) {
            double sum = 0.0;
            for (int j = 0; j < factor; j++)
                for (int i = 0; i < factor; i++)
                    sum += at(src, x * factor + i, y * factor + j);
            at(dst, x, y) = sum * norm;
        }
    return dst;
}

std::vector<uint8_t> quantise(const Canvas& src, int maxLevel, bool diffuse)
{
    // Works on a copy because diffusion adds error into pixels not yet visited, and src is const.
    Canvas work = src;
    std::vector<uint8_t> out(work.pixels.size());
    for (int y = 0; y < work.height; y++)
        for (int x = 0; x < work.width; x++) {
            double v = at(work, x, y) * double(maxLevel);
            // With the default rounding mode, halves go to the even level, so v = 31.5 gives 32.
            double level = std::nearbyint(v);
            if (level < 0.0)
                level = 0.0;
            if (level > double(maxLevel))
                level = double(maxLevel);
            out[size_t(y) * size_t(work.width) + size_t(x)] = uint8_t(level);
            if (!diffuse)
                continue;
            // Spread the error; the scale keeps it in canvas units.
            double err = (v - level) / double(maxLevel);
            // The weights 7, 3, 5 and 1 sum to 16, so all error moves on except at the right and
            // bottom edges, where shares for missing neighbours are dropped.
            if (x + 1 < work.width)
                at(work, x + 1, y) += err * (7.0 / 16.0);
            if (y + 1 < work.height) {
                if (x > 0)
                    at(work, x - 1, y + 1) += err * (3.0 / 16.0);
                at(work, x, y + 1) += err * (5.0 / 16.0);
                if (x + 1 < work.width)
                    at(work, x + 1, y + 1) += err * (1.0 / 16.0);
            }
        }
    return out;
}

bool writePreview(const std::string& path, const uint8_t* bytes, int width, int height,
                  int maxLevel, int scale)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P5\n%d %d\n255\n", width * scale, height * scale);
    std::vector<uint8_t> row(size_t(width) * size_t(scale));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int v = bytes[size_t(y) * size_t(width) + size_t(x)];
            if (v > maxLevel)
                v = maxLevel;
            // Rounds to nearest; with maxLevel 63, v = 32 gives (8160 + 31) / 63 = 130.
            uint8_t g = uint8_t((v * 255 + maxLevel / 2) / maxLevel);
            for (int i = 0; i < scale; i++)
                row[size_t(x) * size_t(scale) + size_t(i)] = g;
        }
        for (int j = 0; j < scale; j++)
            std::fwrite(row.data(), 1, row.size(), f);
    }
    // fclose reports errors from flushing buffered output; the fwrite results themselves are not
    // checked.
    return std::fclose(f) == 0;
}
