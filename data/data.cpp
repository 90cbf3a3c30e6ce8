/*
 * Keeps a pristine copy of the song, first image, pictures and tiles, taken once during static
 * start-up, and restoreData writes these copies back over the live blocks.
 */
#include "data/data.h"

#include <cstring>
#include <vector>

namespace {
struct Block {
    uint8_t* begin;
    uint8_t* end;
    std::vector<uint8_t> copy;
};

std::vector<Block>& blocks()
{
    // Built once, on the first call.
    static std::vector<Block> all = [] {
        std::vector<Block> v;
        auto add = [&](uint8_t* b, uint8_t* e) { v.push_back({b, e, std::vector<uint8_t>(b, e)}); };
        add(DataSong, DataSongEnd);
        add(DataImage1, DataImage1End);
        add(DataPictures, DataPicturesEnd);
        add(DataTiles, DataTilesEnd);
        return v;
    }();
    return all;
}

// Take the copies before main() runs, before anything can change the data.
const bool taken = (blocks(), true);
}

void restoreData()
{
    // Each copy has its block's full size, so a restore covers the whole block.
    for (Block& b : blocks())
        std::memcpy(b.begin, b.copy.data(), b.copy.size());
}
