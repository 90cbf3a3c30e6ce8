// The arithmetic of the live window, kept apart from SDL so it can be tested:
// the window size that fits a display, the sharp 4:3 enlargement of the
// 320 x 200 frame, the screenshot names, and the sample being heard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The largest whole multiple of 320 x 240 whose window, with its decorations
// (decoW, decoH: the borders and title bar together), fits the usable area;
// at least 1.
int fitWindowScale(int usableW, int usableH, int decoW, int decoH);

// Enlarges the 320 x 200 frame to w x h (4:3 pixels) through a palette of
// 0xAARRGGBB colours. Each output pixel is the area average of the source
// pixels it covers: edges stay sharp, and where an output pixel straddles two
// source rows or columns it mixes them, so no row comes out thicker than its
// neighbours. Integer arithmetic only: the same picture everywhere.
struct SharpScaler {
    int width = 0, height = 0;
    std::vector<uint16_t> col, row;         // first source index of each output column / row
    std::vector<uint16_t> colMix, rowMix;   // share of the next source pixel, 0..256
    std::vector<uint32_t> wide;             // source rows widened to `width`
    std::vector<uint8_t> wideLevels;        // the same for sharpScaleLevels
};
void prepareSharpScaler(SharpScaler& s, int width, int height);
// `out` has `pitch` bytes per row.
void sharpScale(SharpScaler& s, const uint8_t* frame, const uint32_t* argb, void* out, int pitch);
// The same enlargement of one 8-bit level per pixel (a grey frame, or one
// channel): every output byte equals that channel of sharpScale's output.
void sharpScaleLevels(SharpScaler& s, const uint8_t* frame, uint8_t* out, int pitch);

// The folder screenshots go to: $XDG_PICTURES_DIR/rain, else ~/Pictures/rain,
// else ./rain-screenshots when there is no home folder.
std::string screenshotFolder();
// Creates the folder if needed and reserves the next free pair of names in it
// (rain-0001.png and rain-0001-320x200.png, ...): a name is taken by creating
// the file exclusively, so nothing is ever overwritten. False with errno set
// when the folder cannot be made or is full.
bool reserveScreenshotNames(const std::string& folder, std::string& big, std::string& raw);

// The output sample at the speaker `elapsedUs` after a stamp taken when
// `written` samples had been handed to the output and the output said the
// last of them would be heard in `latencyUs`. Never past `written`.
uint64_t heardFromLatency(uint64_t written, uint64_t latencyUs, uint64_t elapsedUs, uint32_t rate);

// How far past the position read (us) the frame being drawn should show the
// show: it goes on screen `leadUs` after the read and stays there one frame
// interval, so it shows the moment in the middle of its time on screen (a
// moment falling anywhere in that time is then at most half a frame off, not
// a whole one late); less the user's picture delay. Intervals over 100 ms
// (a stall) count as 100 ms.
int64_t pictureAimUs(int64_t leadUs, int64_t intervalUs, int pictureDelayMs);

// The window icon, 64 x 64 0xAARRGGBB pixels: the middle of the show's first
// small picture (the eye), its grey levels stretched to full range.
constexpr int IconSize = 64;
void drawWindowIcon(uint32_t* argb);
