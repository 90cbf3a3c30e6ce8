// The live window's arithmetic: the size that fits a screen, the sharp 4:3
// enlargement, screenshot names, and the sample heard through a delay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <zlib.h>

#include "platform/files.h"
#include "platform/view.h"

namespace fs = std::filesystem;

TEST(WindowFit, LargestWholeScaleThatFitsWithDecorations)
{
    struct Case {
        int w, h, decoW, decoH, scale;
    } cases[] = {
        {1366, 728, 2, 30, 2},    // a laptop screen less its panel: 1280x960 would not fit
        {1920, 1050, 0, 37, 4},   // 1080p less a panel: 1280x960 fits, 1600x1200 does not
        {1920, 1080, 0, 0, 4},
        {3840, 2160, 0, 0, 9},    // exactly 9 x 240 high
        {3840, 2160, 0, 1, 8},    // one pixel of title bar too many
        {800, 600, 8, 40, 2},
        {300, 200, 0, 0, 1},      // too small for anything: still 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitWindowScale(c.w, c.h, c.decoW, c.decoH), c.scale) << c.w << "x" << c.h;
}

namespace {
std::vector<uint32_t> greyPalette()
{
    std::vector<uint32_t> p(256);
    for (uint32_t i = 0; i < 256; i++)
        p[i] = 0xFF000000u | i << 16 | i << 8 | i;
    return p;
}

std::vector<uint32_t> scaled(const std::vector<uint8_t>& frame, int w, int h)
{
    SharpScaler s;
    prepareSharpScaler(s, w, h);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    std::vector<uint32_t> palette = greyPalette();
    sharpScale(s, frame.data(), palette.data(), out.data(), w * 4);
    return out;
}
}

// At whole multiples the enlargement is plain pixel repetition.
TEST(SharpScale, WholeMultiplesRepeatPixels)
{
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = uint8_t(i * 7 + i / 320);
    std::vector<uint32_t> out = scaled(frame, 960, 600);
    std::vector<uint32_t> palette = greyPalette();
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 960; x++)
            ASSERT_EQ(out[size_t(y) * 960 + size_t(x)], palette[frame[size_t(y / 3) * 320 + size_t(x / 3)]])
                << x << "," << y;
}

// 200 rows onto 960 is 4.8 output rows each: every source row must get the
// same share of the picture (no row thicker than another), sharp rows in the
// middle and at most one mixed row at each edge.
TEST(SharpScale, EveryRowGetsTheSameHeightAt4To3)
{
    for (int lit = 0; lit < 200; lit++) {
        std::vector<uint8_t> frame(64000, 0);
        std::fill(frame.begin() + lit * 320, frame.begin() + (lit + 1) * 320, uint8_t(255));
        std::vector<uint32_t> out = scaled(frame, 1280, 960);
        int total = 0, full = 0, partial = 0;
        for (int y = 0; y < 960; y++) {
            int v = int(out[size_t(y) * 1280 + 640] & 0xFF);
            total += v;
            full += v == 255;
            partial += v > 0 && v < 255;
            ASSERT_EQ(out[size_t(y) * 1280], out[size_t(y) * 1280 + 1279]) << "rows are even across";
        }
        EXPECT_NEAR(total, 4.8 * 255, 2.0) << "row " << lit;
        EXPECT_GE(full, 3) << "row " << lit;
        EXPECT_LE(partial, 2) << "row " << lit;
    }
}

// The video's frames are enlarged one grey level per pixel: they must come out
// exactly as the window shows them, at 4:3 sizes and stretched ones, with a
// row pitch wider than the picture.
TEST(SharpScale, LevelsMatchTheWindow)
{
    std::vector<uint8_t> frame(64000);
    uint32_t seed = 12345;
    for (uint8_t& v : frame) {
        seed = seed * 1103515245u + 12345u;
        v = uint8_t(seed >> 23);
    }
    const int sizes[][2] = {{960, 720}, {1440, 1080}, {1000, 562}, {322, 202}, {320, 200}};
    for (const auto& size : sizes) {
        int w = size[0], h = size[1], pitch = w + 6;
        std::vector<uint32_t> window = scaled(frame, w, h);
        SharpScaler s;
        prepareSharpScaler(s, w, h);
        std::vector<uint8_t> levels(size_t(pitch) * size_t(h), 0xAA);
        sharpScaleLevels(s, frame.data(), levels.data(), pitch);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                ASSERT_EQ(levels[size_t(y) * size_t(pitch) + size_t(x)], window[size_t(y) * size_t(w) + size_t(x)] & 0xFF)
                    << w << "x" << h << " at " << x << "," << y;
            ASSERT_EQ(levels[size_t(y) * size_t(pitch) + size_t(w)], 0xAA) << "wrote past the row";
        }
    }
}

TEST(Screenshots, FolderFollowsTheDesktopsPicturesFolder)
{
    const char* keepHome = std::getenv("HOME");
    std::string home = keepHome ? keepHome : "";
    setenv("HOME", "/home/viewer", 1);
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(screenshotFolder(), "/home/viewer/Pictures/rain");
    setenv("XDG_PICTURES_DIR", "/data/pics", 1);
    EXPECT_EQ(screenshotFolder(), "/data/pics/rain");
    setenv("XDG_PICTURES_DIR", "relative", 1);
    EXPECT_EQ(screenshotFolder(), "/home/viewer/Pictures/rain");
    unsetenv("XDG_PICTURES_DIR");
    unsetenv("HOME");
    EXPECT_EQ(screenshotFolder(), "rain-screenshots");
    if (keepHome)
        setenv("HOME", home.c_str(), 1);
}

TEST(Screenshots, NamesAreNeverReused)
{
    fs::path root = fs::path(testing::TempDir()) / "rain_shots";
    fs::remove_all(root);
    std::string folder = (root / "Pictures" / "rain").string(), big, raw;
    ASSERT_TRUE(reserveScreenshotNames(folder, big, raw));   // makes the folders
    EXPECT_EQ(fs::path(big).filename(), "rain-0001.png");
    EXPECT_EQ(fs::path(raw).filename(), "rain-0001-320x200.png");
    std::ofstream(folder + "/rain-0003-320x200.png") << "mine";   // a half pair still counts as taken
    ASSERT_TRUE(reserveScreenshotNames(folder, big, raw));
    EXPECT_EQ(fs::path(big).filename(), "rain-0002.png");
    ASSERT_TRUE(reserveScreenshotNames(folder, big, raw));
    EXPECT_EQ(fs::path(big).filename(), "rain-0004.png");
    std::ifstream kept(folder + "/rain-0003-320x200.png");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "mine");

    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(reserveScreenshotNames((root / "file" / "rain").string(), big, raw));
    fs::remove_all(root);
}

TEST(Screenshots, RgbPngHoldsThePixels)
{
    fs::path file = fs::path(testing::TempDir()) / "rain_rgb.png";
    const uint32_t pixels[6] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000};
    ASSERT_TRUE(writeRgbPng(file.string(), pixels, 3, 2));
    std::ifstream f(file, std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[16 + 3], 3);    // width
    EXPECT_EQ(png[20 + 3], 2);    // height
    EXPECT_EQ(png[24], 8);        // 8 bits
    EXPECT_EQ(png[25], 2);        // RGB
    // The one IDAT chunk follows IHDR.
    size_t at = 33;
    uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    ASSERT_EQ(std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8), "IDAT");
    std::vector<uint8_t> raw(64);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, png.data() + at + 8, length), Z_OK);
    raw.resize(size);
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90,
                                         0, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0, 0, 0}));
    fs::remove(file);
}

TEST(HeardSample, WrittenLessTheReportedDelayPlusTimeSince)
{
    struct Case {
        uint64_t written, latencyUs, elapsedUs, heard;
    } cases[] = {
        {48000, 20000, 0, 47040},        // 20 ms still to play: 960 samples behind
        {48000, 20000, 5000, 47280},     // 5 ms later, 240 samples on
        {48000, 20000, 20000, 48000},    // the last sample written is at the speaker
        {48000, 20000, 90000, 48000},    // never past what was written
        {480, 20000, 0, 0},              // the delay reaches back before the start
        {48000, 1, 0, 47999},            // a part of a sample not yet heard
    };
    for (const Case& c : cases)
        EXPECT_EQ(heardFromLatency(c.written, c.latencyUs, c.elapsedUs, 48000), c.heard)
            << c.written << " " << c.latencyUs << " " << c.elapsedUs;
}

TEST(HeardSample, PictureAimsAtTheMiddleOfItsTimeOnScreen)
{
    struct Case {
        int64_t leadUs, intervalUs;
        int delayMs;
        int64_t aim;
    } cases[] = {
        {15000, 16000, 0, 23000},     // on screen 15 ms after the read, for 16 ms
        {15000, 16000, 30, -7000},    // the user's delay moves it later in time (less ahead)
        {15000, 16000, -10, 33000},   // or earlier
        {15000, 900000, 0, 65000},    // a stall counts as 100 ms
        {15000, -5, 0, 15000},        // no interval known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureAimUs(c.leadUs, c.intervalUs, c.delayMs), c.aim) << c.leadUs << " " << c.intervalUs;
}
