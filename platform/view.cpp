/*
 * Scales a 320 x 200 palette frame to any window size with area-weighted mixing of neighbouring
 * pixels, as colour or as single levels. It also picks and reserves screenshot file names,
 * estimates the audio sample being heard, sets the picture timing and draws the window icon.
 * prepareSharpScaler must run for the output size before sharpScale or sharpScaleLevels. Both do a
 * horizontal pass into a 200-row buffer and then a vertical pass into the output.
 */
#include "platform/view.h"

#include "data/data.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Gives the largest whole factor k for which 320k plus the decoration fits the width and 240k plus
// it fits the height, but never less than 1. For example, 1920 x 1080 with decoration 0 x 40 gives
// 4, since 240 * 5 + 40 = 1240 is more than 1080.
int fitWindowScale(int usableW, int usableH, int decoW, int decoH)
{
    int k = 1;
    while (320 * (k + 1) + decoW <= usableW && 240 * (k + 1) + decoH <= usableH)
        k++;
    return k;
}

namespace {
// For n outputs over `source` inputs: the first input under each output and
// the share (out of 256) of the one after it.
void axis(int n, int source, std::vector<uint16_t>& first, std::vector<uint16_t>& mix)
{
    first.resize(size_t(n));
    mix.resize(size_t(n));
    // Positions in units of 1/n of an input: output i spans [i*source, (i+1)*source).
    for (int i = 0; i < n; i++) {
        int64_t start = int64_t(i) * source, end = start + source;
        int64_t j = start / n;
        int64_t boundary = (j + 1) * n;
        // With n = 480 over 320, output 1 spans [320, 640) against the boundary 480, so share =
        // (160 * 256 + 160) / 320 = 128, an even mix of inputs 0 and 1. With n = 640, every share
        // is 0, so each input is doubled.
        int64_t share = end > boundary ? ((end - boundary) * 256 + source / 2) / source : 0;
        // Clamping the last input here keeps the j + 1 neighbour from being read past the source.
        if (j >= source - 1) {
            j = source - 1;
            share = 0;
        }
        first[size_t(i)] = uint16_t(j);
        mix[size_t(i)] = uint16_t(share > 256 ? 256 : share);
    }
}

inline uint32_t blend(uint32_t a, uint32_t b, uint32_t m)
{
    if (m == 0)
        return a;
    uint32_t keep = 256 - m;
    // Red and blue are mixed with one multiply, because each lane has 16 bits of room for an 8-bit
    // value times 256. Adding 0x80 per lane rounds to nearest, and alpha is forced opaque.
    uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * m + 0x800080u) >> 8 & 0xFF00FFu;
    uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * m + 0x008000u) >> 8 & 0x00FF00u;
    return 0xFF000000u | rb | g;
}
}

void prepareSharpScaler(SharpScaler& s, int width, int height)
{
    s.width = width;
    s.height = height;
    axis(width, 320, s.col, s.colMix);
    axis(height, 200, s.row, s.rowMix);
    s.wide.resize(size_t(width) * 200);
}

void sharpScale(SharpScaler& s, const uint8_t* frame, const uint32_t* argb, void* out, int pitch)
{
    const size_t w = size_t(s.width);
    for (size_t y = 0; y < 200; y++) {
        const uint8_t* src = frame + y * 320;
        uint32_t* dst = s.wide.data() + y * w;
        for (size_t x = 0; x < w; x++) {
            uint16_t j = s.col[x];
            // For the last column, j + (j < 319) reads j itself, so no read leaves the row.
            dst[x] = blend(argb[src[j]], argb[src[j + (j < 319)]], s.colMix[x]);
        }
    }
    for (int y = 0; y < s.height; y++) {
        size_t j = s.row[size_t(y)];
        const uint32_t* a = s.wide.data() + j * w;
        const uint32_t* b = s.wide.data() + (j < 199 ? j + 1 : j) * w;
        uint32_t m = s.rowMix[size_t(y)];
        uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(y) * size_t(pitch));
        // A row with a share of 0 lies inside a single source row, so it is copied as it is.
        if (m == 0)
            std::memcpy(dst, a, w * sizeof(uint32_t));   // most rows lie inside one source row
        else
            for (size_t x = 0; x < w; x++)
                dst[x] = blend(a[x], b[x], m);
    }
}

void sharpScaleLevels(SharpScaler& s, const uint8_t* frame, uint8_t* out, int pitch)
{
    const size_t w = size_t(s.width);
    s.wideLevels.resize(w * 200);
    // One channel of blend(): the same rounding, so the same bytes.
    auto mix = [](uint32_t a, uint32_t b, uint32_t m) { return uint8_t((a * (256 - m) + b * m + 0x80) >> 8); };
    for (size_t y = 0; y < 200; y++) {
        const uint8_t* src = frame + y * 320;
        uint8_t* dst = s.wideLevels.data() + y * w;
        for (size_t x = 0; x < w; x++) {
            uint16_t j = s.col[x];
            dst[x] = mix(src[j], src[j + (j < 319)], s.colMix[x]);
        }
    }
    for (int y = 0; y < s.height; y++) {
        size_t j = s.row[size_t(y)];
        const uint8_t* a = s.wideLevels.data() + j * w;
        const uint8_t* b = s.wideLevels.data() + (j < 199 ? j + 1 : j) * w;
        uint32_t m = s.rowMix[size_t(y)];
        uint8_t* dst = out + size_t(y) * size_t(pitch);
        if (m == 0)
            std::memcpy(dst, a, w);
        else
            for (size_t x = 0; x < w; x++)
                dst[x] = mix(a[x], b[x], m);
    }
}

std::string screenshotFolder()
{
    // The variable is used only when it holds an absolute path. Otherwise HOME/Pictures is used,
    // and failing that a folder relative to the working directory.
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures && *pictures == '/')
        return std::string(pictures) + "/rain";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/Pictures/rain";
    return "rain-screenshots";
}

bool reserveScreenshotNames(const std::string& folder, std::string& big, std::string& raw)
{
    // Make the folder and its parents (~/Pictures may not exist yet).
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at == folder.size() || folder[at] == '/') {
            std::string part = folder.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    for (int i = 1; i < 100000; i++) {
        char a[32], b[40];
        std::snprintf(a, sizeof a, "/rain-%04d.png", i);
        std::snprintf(b, sizeof b, "/rain-%04d-320x200.png", i);
        big = folder + a;
        raw = folder + b;
        if (access(raw.c_str(), F_OK) == 0)
            continue;
        // O_EXCL claims the name in one step. If the partner file cannot be created, the big file
        // is removed and the next number is tried. On success, both files exist and are empty.
        // After 99999 numbers, it fails with ENOSPC.
        int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        close(fd);
        fd = open(raw.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            unlink(big.c_str());
            if (errno == EEXIST)
                continue;
            return false;
        }
        close(fd);
        return true;
    }
    errno = ENOSPC;
    return false;
}

uint64_t heardFromLatency(uint64_t written, uint64_t latencyUs, uint64_t elapsedUs, uint32_t rate)
{
    // In millionths of a sample, so that nothing is rounded before the end.
    uint64_t end = written * 1000000u;
    uint64_t back = latencyUs * rate, ahead = elapsedUs * rate;
    if (ahead >= back)
        return written;
    uint64_t behind = back - ahead;
    return behind >= end ? 0 : (end - behind) / 1000000u;
}

int64_t pictureAimUs(int64_t leadUs, int64_t intervalUs, int pictureDelayMs)
{
    // The interval is clamped to 0..100000 us. The aim is half an interval after the lead, moved
    // earlier by the picture delay.
    if (intervalUs < 0)
        intervalUs = 0;
    if (intervalUs > 100000)
        intervalUs = 100000;
    return leadUs + intervalUs / 2 - int64_t(pictureDelayMs) * 1000;
}

void drawWindowIcon(uint32_t* argb)
{
    // A 50 x 50 square from the middle of the 80 x 50 picture.
    const uint8_t* picture = DataPictures;
    // Starting at 1 keeps the divisor nonzero for an all-zero picture. The brightest byte maps to
    // 255.
    uint8_t top = 1;
    for (size_t i = 0; i < PictureWidth * PictureHeight; i++)
        top = picture[i] > top ? picture[i] : top;
    uint32_t grey[256];
    for (uint32_t v = 0; v < 256; v++) {
        uint32_t g = v > top ? 255 : v * 255 / top;
        grey[v] = 0xFF000000u | g << 16 | g << 8 | g;
    }
    uint8_t square[50 * 50];
    // Copies columns 15..64 of the first 50 rows.
    for (size_t y = 0; y < 50; y++)
        for (size_t x = 0; x < 50; x++)
            square[y * 50 + x] = picture[y * PictureWidth + 15 + x];
    for (int y = 0; y < IconSize; y++) {
        for (int x = 0; x < IconSize; x++) {
            // Nearest-neighbour sampling into IconSize x IconSize, so argb must hold IconSize
            // squared pixels.
            int sx = x * 50 / IconSize, sy = y * 50 / IconSize;
            argb[y * IconSize + x] = grey[square[sy * 50 + sx]];
        }
    }
}
