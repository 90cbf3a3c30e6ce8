/*
 * Checks the committed tile data. Rebuilding it with the maketiles tool must give the same bytes,
 * and each of its five 32 x 32 tiles must keep its levels in a narrow range.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/data.h"

namespace {

// A file that cannot be opened reads as an empty vector, which the size checks then reject.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(TileTool, ReproducesCommittedTiles)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel runs from sharing a directory.
    fs::path dir = fs::temp_directory_path() / ("maketiles-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string command = std::string(RAIN_BINARY_DIR) + "/tools/tiles/maketiles " + (dir / "tiles.bin").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<uint8_t> made = readFile(dir / "tiles.bin");
    std::vector<uint8_t> committed = readFile(fs::path(RAIN_SOURCE_DIR) / "data/tiles.bin");
    // Removed before the assertions, so a failed size check leaves nothing behind.
    fs::remove_all(dir);
    ASSERT_EQ(made.size(), TileCount * TileSize * TileSize);
    EXPECT_TRUE(made == committed) << "data/tiles.bin is not what tools/tiles/maketiles makes";
}

TEST(TileTool, LevelsStayLow)
{
    std::vector<uint8_t> tiles = readFile(std::filesystem::path(RAIN_SOURCE_DIR) / "data/tiles.bin");
    ASSERT_EQ(tiles.size(), 5u * 1024);
    for (int n = 0; n < 5; n++) {
        // The distinct levels of tile n. Every tile stays within 1 to 11, and tile 4 uses only 4
        // and 5.
        std::set<int> levels(tiles.begin() + n * 1024, tiles.begin() + (n + 1) * 1024);
        EXPECT_GE(*levels.begin(), 1) << "T" << n;
        EXPECT_LE(*levels.rbegin(), 11) << "T" << n;
        if (n == 4) {
            EXPECT_EQ(levels, (std::set<int>{4, 5}));
        }
    }
    // T0 repeats an 8 x 8 motif.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(tiles[y * 32 + x], tiles[(y % 8) * 32 + x % 8]) << x << "," << y;
}
