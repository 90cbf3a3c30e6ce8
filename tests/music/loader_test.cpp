// The module loader: magic, relocation, the one-time delta decoding, the
// upload and the volume table.
#include "tests/music/fixture.h"

using namespace musictest;

namespace {
// Shares Music's TearDown, so after each test the player is stopped, the clock reset, the card
// powered off and Player cleared.
class Loader : public Music {};

// One pattern, with the sine data replaced by ten bytes that include both extremes; build() pads
// them to 16 bytes, and delta selects whether they are stored delta-coded.
modbuild::Song sampleSong(bool delta)
{
    modbuild::Song s = basicSong(1);
    s.samples8 = {0, 5, -3, 127, -128, 1, 2, 3, 100, -100};
    s.deltaCode = delta;
    return s;
}
}

TEST_F(Loader, WrongMagicLeavesTheBlockClearedAndTheCardUntouched)
{
    // Filling the block with 0xAB first lets the checks below show that a failed load still clears
    // the block, down to its last byte.
    std::memset(Block, 0xAB, sizeof Block);
    modbuild::Song s = basicSong(1);
    soundcardPowerOff();
    Module = s.build();
    // The magic is the first bytes of the module; changing the third one is enough to make
    // loadModule return 0.
    Module[2] = 'M';
    EXPECT_EQ(loadModule(Module.data(), Block, 0x220, FrameInterval), 0);
    EXPECT_EQ(Player->port, 0x220u);
    EXPECT_EQ(Player->frameInterval, FrameInterval);
    EXPECT_EQ(Player->masterVolume, 64);
    EXPECT_FALSE(Player->loaded);
    EXPECT_EQ(Player->header.channelCount, 0u);
    EXPECT_EQ(Player->volumeTable[128], 0);
    EXPECT_EQ(Block[sizeof Block - 1], 0);
    EXPECT_EQ(soundcardUploadedBytes(), 0u);
    // Starting the player anyway does nothing.
    startPlayer(0);
    EXPECT_EQ(getSongPosition(), 0);
}

TEST_F(Loader, RelocatesEveryOffsetAndKeepsTheModulesOwn)
{
    modbuild::Song s = basicSong(2);
    Module = s.build();
    // Entries 100 and 200 lie beyond the one or two in use; giving them values shows that the
    // loader adds the base address to every table entry.
    put32(Module, 0x150 + 4 * 100, 0x1234);   // unused entries are relocated too
    put32(Module, 0x350 + 4 * 200, 0x4321);
    // 1872 bytes is the fixed header that build() writes before any instrument; comparing it
    // afterwards shows the relocated addresses go into Player's copy, not into the module.
    std::vector<uint8_t> before(Module.begin(), Module.begin() + 1872);
    ASSERT_EQ(loadModule(Module.data(), Block, 0, FrameInterval), 1);
    uintptr_t base = reinterpret_cast<uintptr_t>(Module.data());
    for (uint32_t i = 0; i < 128; i++)
        ASSERT_EQ(Player->header.instruments[i], base + readU32(&Module[0x150 + 4 * i])) << i;
    for (uint32_t i = 0; i < 256; i++)
        ASSERT_EQ(Player->header.patterns[i], base + readU32(&Module[0x350 + 4 * i])) << i;
    EXPECT_EQ(Player->header.instruments[100], base + 0x1234);
    EXPECT_EQ(Player->header.patterns[200], base + 0x4321);
    EXPECT_EQ(std::vector<uint8_t>(Module.begin(), Module.begin() + 1872), before);
    EXPECT_EQ(Player->header.songLength, 2u);
    EXPECT_EQ(Player->header.channelCount, 2u);
}

TEST_F(Loader, DeltaDecodingRunsOnce)
{
    modbuild::Song plain = sampleSong(false);
    modbuild::Song coded = sampleSong(true);
    std::vector<uint8_t> expected = plain.build();
    // Offset 0x1C holds where the sample block starts, so only the sample data are compared.
    uint32_t at = readU32(&expected[0x1C]);

    for (uint32_t port : {0u, 0x240u}) {
        load(coded, port);
        // The flag byte was 5 (flags 1 with the delta bit 4); after loading, the module holds 1
        // while Player's header keeps 5.
        EXPECT_EQ(Module[0x1A], 1) << "the flag is cleared in the module";
        EXPECT_EQ(Player->header.flags, 5) << "the copy was taken before";
        std::vector<uint8_t> decoded(Module.begin() + at, Module.end());
        EXPECT_EQ(decoded, std::vector<uint8_t>(expected.begin() + at, expected.end()));
        // The same image loaded again is left alone.
        ASSERT_EQ(loadModule(Module.data(), Block, port, FrameInterval), 1);
        // The module's flag now reads 1, so this second load finds no delta bit; decoding again
        // would have changed these bytes.
        EXPECT_EQ(std::vector<uint8_t>(Module.begin() + at, Module.end()), decoded);
    }
    // Without the flag the data are used as stored.
    load(plain);
    EXPECT_EQ(Module, expected);
}

TEST_F(Loader, UploadsWholeBlocksOnlyAndNothingWithoutACard)
{
    modbuild::Song s = sampleSong(false);
    load(s, 0x220);
    EXPECT_EQ(soundcardUploadedBytes(), 16u);   // 10 bytes padded to 16, no 16-bit data

    s.samples16 = {1000, -1000};
    load(s, 0x220);
    EXPECT_EQ(soundcardUploadedBytes(), 32u);   // 16 + 8 values of 2 bytes

    s.samples16.clear();
    Module = s.build();
    put32(Module, 0x20, 37);   // a tail of 5 bytes is not sent
    // load() would rebuild the module and undo the size change, so the card is powered off by hand
    // to start the upload count from zero.
    soundcardPowerOff();
    loadModule(Module.data(), Block, 0x220, FrameInterval);
    EXPECT_EQ(soundcardUploadedBytes(), 32u);

    // Port 0 means no card: the same song uploads nothing.
    load(s, 0);
    EXPECT_EQ(soundcardUploadedBytes(), 0u);
}

TEST_F(Loader, VolumeTable)
{
    load(basicSong(1));
    const uint16_t* t = Player->volumeTable;
    const uint16_t first[] = {0, 0x7000, 0x8000, 0x8800, 0x9000, 0x9400};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t[i], first[i]) << i;
    EXPECT_EQ(t[128], 0xE000);
    EXPECT_EQ(t[255], 0xEFE0);
    // The last entry stays short of full scale; its gain lies within 1/8192 of 1.
    EXPECT_EQ(t[256], 0xEFFF);
    // The card's gain law makes entry L exactly L / 256 of full scale.
    for (uint32_t level = 0; level < 256; level++)
        ASSERT_EQ(soundcardGain(t[level]), level / 256.0) << level;
    EXPECT_NEAR(soundcardGain(t[256]), 1.0, 1.0 / 8192 + 1e-12);
}
