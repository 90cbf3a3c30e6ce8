/*
 * Checks the layers that fill the 320x200 frame: the 4x bilinear enlargement of 80-wide pictures,
 * 2x doubling of faces and full images, the times-4 byte blit, lettering drawn over an existing
 * frame, and clamping a full image to 63. Each test starts from a heap reset and freshly laid-out
 * memory, with the frame filled with 0xEE so bytes a routine leaves alone can be seen. Each test
 * ends by restoring the data. Most expected frames are rebuilt in the test from the same source
 * bytes; the first test uses a worked cell instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "startup/memory.h"
#include "timeline/pictures.h"
#include "timeline/routines.h"
#include "timeline/timeline.h"

namespace {

class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        heapReset();
        layOutMemory();
        // 0xEE marks bytes that nothing has written, so the tests can tell untouched bytes from
        // drawn ones.
        frame.assign(FrameBytes, 0xEE);
    }
    void TearDown() override { restoreData(); }
    std::vector<uint8_t> frame;
};

} // namespace

TEST_F(Pictures, BilinearCellOfTheWorkedExample)
{
    std::vector<uint8_t> picture(PictureWidth * PictureHeight, 0);
    picture[0] = 0;
    picture[1] = 16;
    picture[80] = 32;
    picture[81] = 48;
    magnify4xBilinear(picture.data(), frame.data());
    // Each entry is ((4-k)(4-j)·0 + (4-k)j·16 + k(4-j)·32 + kj·48)/16; for k=1, j=1 that is
    // (48+96+48)/16 = 12.
    const uint8_t expected[4][4] = {{0, 4, 8, 12}, {8, 12, 16, 20}, {16, 20, 24, 28}, {24, 28, 32, 36}};
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(frame[k * 320 + j], expected[k][j]) << k << "," << j;
}

TEST_F(Pictures, EveryBilinearCellFollowsTheFormulaAndTheEdgesAreKept)
{
    // Values up to 240 as after the second scaling, in every direction of slope.
    std::vector<uint8_t> picture(PictureWidth * PictureHeight);
    uint32_t state = 12345;
    for (uint8_t& v : picture) {
        state = state * 1103515245u + 12345u;
        // Multiples of 4 from 0 to 240, so even the largest weighted sum, 16·240, fits a byte
        // after the division by 16.
        v = uint8_t((state >> 16) % 61 * 4);
    }
    magnify4xBilinear(picture.data(), frame.data());
    int wrong = 0;
    for (int row = 0; row < 200; row++)
        for (int col = 0; col < 320; col++) {
            const int got = frame[row * 320 + col];
            // The last four rows and columns have no lower or right neighbour in the picture, so
            // they must stay 0xEE; only cells 0..78 across and 0..48 down are drawn.
            if (row >= 196 || col >= 316) {
                wrong += got != 0xEE;
                continue;
            }
            const int x = col / 4, y = row / 4, j = col % 4, k = row % 4;
            const int tl = picture[y * 80 + x], tr = picture[y * 80 + x + 1];
            const int bl = picture[(y + 1) * 80 + x], br = picture[(y + 1) * 80 + x + 1];
            const int sum = (4 - k) * (4 - j) * tl + (4 - k) * j * tr + k * (4 - j) * bl + k * j * br;
            // The four weights always add up to 16, and the division truncates.
            wrong += got != sum / 16;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Pictures, PictureLayersShowTheirOwnPicture)
{
    const LayerFn layers[6] = {pictureLayer0, pictureLayer1, pictureLayer2,
                               pictureLayer3, pictureLayer4, pictureLayer5};
    for (size_t i = 0; i < PictureWidth * PictureHeight * PictureCount; i++)
        DataPictures[i] = uint8_t(i % 4000 % 80 + 4 * (i / 4000));
    for (int n = 0; n < 6; n++) {
        std::vector<uint8_t> expected(FrameBytes, 0xEE);
        magnify4xBilinear(DataPictures + n * 4000, expected.data());
        // The frame is refilled with 0xEE so the edge bytes a layer must leave alone are compared
        // as well.
        std::fill(frame.begin(), frame.end(), 0xEE);
        layers[n](frame.data(), 3);
        EXPECT_TRUE(frame == expected) << n;
    }
}

TEST_F(Pictures, FaceLayerShowsTheLastFaceDoubledInTheMiddle)
{
    // A face is 60 wide and 100 tall (6000 bytes); face 10 is saved here and put back at the end
    // along with FaceIndex.
    uint8_t* face = DataFaces + 10 * 6000;
    std::vector<uint8_t> saved(face, face + 6000);
    for (int i = 0; i < 6000; i++)
        face[i] = uint8_t((i % 60 + i / 60) % 15);
    FaceIndex = 10;
    faceLayer(frame.data(), 0);
    int wrong = 0;
    for (int row = 0; row < 200; row++)
        for (int col = 0; col < 320; col++) {
            const bool inside = col >= 100 && col < 220;
            // Each face byte becomes a 2x2 block, multiplied by 4, across columns 100 to 219 (2·60
            // = 120 wide, centred in 320); the rest of the frame is cleared to 0.
            const int want = inside ? 4 * face[(row / 2) * 60 + (col - 100) / 2] : 0;
            wrong += frame[row * 320 + col] != want;
        }
    EXPECT_EQ(wrong, 0);
    std::copy(saved.begin(), saved.end(), face);
    FaceIndex = 0;
}

TEST_F(Pictures, FullImagesAreDoubledToTheFrame)
{
    for (int i = 0; i < 16000; i++)
        DataImage1[i] = uint8_t(i * 13 % 64);
    fullImageLayer1(frame.data(), 0);
    int wrong = 0;
    for (int i = 0; i < 64000; i++)
        wrong += frame[i] != DataImage1[(i / 320 / 2) * 160 + (i % 320) / 2];
    EXPECT_EQ(wrong, 0);
}

TEST_F(Pictures, BlitTimes4WrapsAndSkipsToTheNextRow)
{
    const uint8_t source[2 * 3] = {1, 63, 64, 100, 0, 255};
    blitTimes4(3, 2, source, frame.data() + 320 * 5 + 7);
    // Each byte is multiplied by 4 and kept to its low 8 bits: 64·4 = 256 gives 0, 100·4 = 400
    // gives 144, and 255·4 = 1020 gives 252.
    const uint8_t expected[2][3] = {{4, 252, 0}, {144, 0, 252}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(frame[(5 + y) * 320 + 7 + x], expected[y][x]);
    // Only the six target bytes may change.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xEE), 64000 - 6);
}

TEST_F(Pictures, LogoAndBannerKeepTheFrameAroundThem)
{
    struct Case {
        LayerFn layer;
        const uint8_t* data;
        int width, height, column, row;
    };
    // Both positions centre the lettering: 125+70+125 = 320 and 88+24+88 = 200 for the logo, and
    // 8+304+8 and 80+40+80 for the banner.
    const Case cases[] = {
        {logoLayer, DataLogo, 70, 24, 125, 88},
        {bannerLayer, DataBanner, 304, 40, 8, 80},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 64000; i++)
            frame[i] = uint8_t(i % 61);   // a full-frame picture under the lettering
        c.layer(frame.data(), 0);
        int wrong = 0, white = 0;
        for (int row = 0; row < 200; row++)
            for (int col = 0; col < 320; col++) {
                const int x = col - c.column, y = row - c.row;
                const bool inside = x >= 0 && x < c.width && y >= 0 && y < c.height;
                const int stored = inside ? c.data[y * c.width + x] : 0;
                // Every byte of the rectangle is replaced, so stored 0s become 0. The shift by 6
                // keeps only a stored value's low two bits, and pixels outside keep the picture
                // beneath.
                const int want = inside ? uint8_t(stored << 6) : (row * 320 + col) % 61;
                wrong += frame[row * 320 + col] != want;
                white += inside && stored == 1;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(white, 0);   // the stored 1s show as 64
    }
}

TEST_F(Pictures, ClampLeavesNoByteAbove63AndTheRestAlone)
{
    for (int i = 0; i < 16000; i++)
        DataImage1[i] = uint8_t(i * 7);
    clampFullImage1();
    int wrong = 0;
    for (int i = 0; i < 16000; i++)
        wrong += DataImage1[i] != std::min(uint8_t(i * 7), uint8_t(63));
    EXPECT_EQ(wrong, 0);
}
