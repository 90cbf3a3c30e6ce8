// The frames handed to the video encoder: the show's grey levels enlarged and
// put in the limited range every player expects of yuv420p, without colour.
#include <gtest/gtest.h>

#include "app/encoder.h"

#include <vector>

TEST(VideoFrame, LimitedRangeLumaAndNeutralChroma)
{
    VideoFrameMaker maker;
    prepareVideoFrameMaker(maker, 960, 720);
    const size_t luma = 960 * 720;
    // Black on the left half, white on the right, one mid grey pixel.
    std::vector<uint8_t> grey(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            grey[size_t(y) * 320 + size_t(x)] = x < 160 ? 0 : 255;
    grey[100 * 320 + 40] = 128;
    makeVideoFrame(maker, grey.data());
    ASSERT_EQ(maker.frame.size(), luma + luma / 2);
    EXPECT_EQ(maker.frame[0], 16);
    EXPECT_EQ(maker.frame[luma - 1], 235);
    EXPECT_EQ(maker.frame[size_t(100 * 720 / 200 + 1) * 960 + 40 * 3 + 1], 16 + (128 * 219 + 127) / 255);
    for (size_t i = 0; i < luma; i++)
        ASSERT_TRUE(maker.frame[i] >= 16 && maker.frame[i] <= 235) << i;
    for (size_t i = luma; i < maker.frame.size(); i++)
        ASSERT_EQ(maker.frame[i], 128) << "chroma at " << i - luma;
    // The next frame reuses the buffer and overwrites all of its luma.
    grey.assign(64000, 255);
    makeVideoFrame(maker, grey.data());
    ASSERT_EQ(maker.frame.size(), luma + luma / 2);
    for (size_t i = 0; i < luma; i++)
        ASSERT_EQ(maker.frame[i], 235) << i;
    EXPECT_EQ(maker.frame[luma], 128);
}

TEST(VideoFrame, SizeByChoiceAndContainer)
{
    struct Case {
        const char* output;
        VideoChoice choice;
        int askedW, askedH, width, height;
    };
    const Case cases[] = {
        {"show.mp4", VideoChoice::Standard, 0, 0, 960, 720},
        {"show.MKV", VideoChoice::Standard, 0, 0, 960, 720},
        {"show.webm", VideoChoice::Standard, 0, 0, 720, 540},   // VP9 is slower per pixel
        {"show.webm", VideoChoice::High, 0, 0, 1440, 1080},
        {"show.mp4", VideoChoice::High, 0, 0, 1440, 1080},
        {"show.mkv", VideoChoice::Lossless, 0, 0, 320, 200},
        {"show.webm", VideoChoice::Standard, 1280, 960, 1280, 960},   // asked for wins
    };
    for (const Case& c : cases) {
        EncoderSettings s;
        s.output = c.output;
        s.choice = c.choice;
        s.width = c.askedW;
        s.height = c.askedH;
        int w = 0, h = 0;
        videoSize(s, w, h);
        EXPECT_EQ(w, c.width) << c.output;
        EXPECT_EQ(h, c.height) << c.output;
    }
}
