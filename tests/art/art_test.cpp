// The picture builder must reproduce the committed pictures byte for byte,
// and the committed pictures must stay inside the value ranges the layers
// expect.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path dataDir() { return std::filesystem::path(RAIN_SOURCE_DIR) / "data"; }

struct PictureFile {
    const char* name;
    size_t size;
    int maxLevel;       // highest value besides the background marker
    bool background255; // open background stored as 255
};

const PictureFile Files[] = {
    {"faces.bin", 11 * 60 * 100, 14, false},
    {"image1.bin", 160 * 100, 63, true},
    {"image2.bin", 160 * 100, 63, false},
    {"pictures.bin", 6 * 80 * 50, 15, false},
};

}   // namespace

TEST(Art, BuilderReproducesCommittedData)
{
    std::filesystem::path out = std::filesystem::temp_directory_path() /
                                ("rain_art_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::string tool = std::string(RAIN_BINARY_DIR) + "/tools/art/makeart";
    std::string command = "\"" + tool + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const PictureFile& f : Files) {
        std::vector<uint8_t> built = readFile(out / f.name);
        std::vector<uint8_t> stored = readFile(dataDir() / f.name);
        ASSERT_EQ(built.size(), f.size) << f.name;
        ASSERT_EQ(stored.size(), f.size) << f.name;
        size_t firstDiff = 0;
        while (firstDiff < f.size && built[firstDiff] == stored[firstDiff])
            firstDiff++;
        EXPECT_EQ(firstDiff, f.size) << f.name << " differs from byte " << firstDiff;
    }
    std::filesystem::remove_all(out);
}

TEST(Art, StoredValuesStayInRange)
{
    for (const PictureFile& f : Files) {
        std::vector<uint8_t> bytes = readFile(dataDir() / f.name);
        ASSERT_EQ(bytes.size(), f.size) << f.name;
        size_t background = 0, aboveZero = 0;
        for (uint8_t b : bytes) {
            if (f.background255 && b == 255) {
                background++;
                continue;
            }
            EXPECT_LE(b, f.maxLevel) << f.name;
            aboveZero += b > 0;
        }
        // Real pictures, not blank placeholders.
        EXPECT_GT(aboveZero, f.size / 4) << f.name;
        if (f.background255) {
            EXPECT_GT(background, 0u) << f.name;
        }
    }
}

TEST(Art, FacesSitOnBlackBackground)
{
    // The faces are drawn over the tunnel with 0 as black: the corners above
    // each head must stay empty, and every face must have shape.
    std::vector<uint8_t> faces = readFile(dataDir() / "faces.bin");
    ASSERT_EQ(faces.size(), 66000u);
    for (int n = 0; n < 11; n++) {
        const uint8_t* face = faces.data() + n * 6000;
        EXPECT_EQ(face[0], 0) << n;
        EXPECT_EQ(face[59], 0) << n;
        int lit = 0;
        for (int i = 0; i < 6000; i++)
            lit += face[i] >= 8;
        EXPECT_GT(lit, 300) << n;
    }
}
