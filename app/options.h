// The command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SongShot {
    uint16_t position;   // order << 8 | row
    std::string file;
};

struct Options {
    bool help = false;
    bool version = false;
    int port = -1;              // -1: ask at the prompt; 0: no sound; else 0x200..0x290
    int startOrder = 0;
    int32_t endPosition = -1;   // order << 8 | row, or -1
    std::string songFile;       // empty: the show's own song
    bool fullscreen = false;
    int scale = 0;              // 0: the largest that fits the screen
    int audioBufferMs = 0;      // 0: the live backend's default
    int pictureDelayMs = 0;     // live: the picture this much later (negative: earlier)
    std::string capture;        // empty: live
    uint32_t fpsNum = 60, fpsDen = 1;
    int width = 0, height = 0;   // 0: the video kind's own size
    bool highQuality = false;    // --hq
    bool lossless = false;       // --lossless
    std::vector<SongShot> shots;
};

// Parses argv; on a bad command line returns false with a one-line reason.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);
const char* usageText();
// "ORDER:ROW" in decimal, order 0..255 and row 0..63.
bool parsePosition(const std::string& text, uint16_t& position);
