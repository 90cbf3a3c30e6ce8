// The committed song module, read back from its bytes: the shape the show
// relies on and the player features the song is meant to exercise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/song/module_read.h"

namespace {

using namespace songtest;

// Reads the module once into a function-local static on first use, and every test shares that
// copy.
const std::vector<uint8_t>& module()
{
    static const std::vector<uint8_t> m = readFile(std::string(RAIN_SOURCE_DIR) + "/data/song.mod");
    return m;
}

// The instruments start right after a 1872-byte header and take 272 bytes each, so instrument i
// sits at 1872 + 272 * i.
constexpr size_t HeaderBytes = 1872, InstrumentBytes = 272;

TEST(SongModule, HeaderHasTheShowsShape)
{
    const auto& m = module();
    ASSERT_GT(m.size(), HeaderBytes);
    // The tag holds a NUL byte, so both sides are built with an explicit length of 4.
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), std::string("SNG\0", 4));
    EXPECT_EQ(u32(m, 0x04), 51u);   // songLength
    EXPECT_EQ(u32(m, 0x08), 0u);    // restartPosition
    EXPECT_EQ(u32(m, 0x0C), 8u);    // channelCount
    EXPECT_EQ(u32(m, 0x10), 30u);   // patternCount
    EXPECT_EQ(u32(m, 0x14), 10u);   // instrumentCount
    EXPECT_EQ(u8(m, 0x18), 3u);
    EXPECT_EQ(u8(m, 0x19), 147u);
    EXPECT_EQ(u8(m, 0x1A), 5u);
    EXPECT_EQ(u8(m, 0x1B), 0u);
    EXPECT_EQ(u32(m, 0x24), 0u);   // no 16-bit data
    // These fields are stored as 32-bit two's complement and read back as signed.
    EXPECT_EQ(int32_t(u32(m, 0x28)), -18432);
    EXPECT_EQ(int32_t(u32(m, 0x2C)), 24576);
    for (size_t c = 0; c < 32; ++c)
        EXPECT_EQ(u8(m, 0x30 + c), 128u) << "channel " << c;
    std::set<uint32_t> played;
    // The order table at 0x50 has 51 entries. Thirty distinct values that are all below 30 means
    // each of patterns 0..29 is played at least once.
    for (size_t o = 0; o < 51; ++o)
        played.insert(u8(m, 0x50 + o));
    EXPECT_EQ(played.size(), 30u) << "every pattern is played";
    EXPECT_LT(*played.rbegin(), 30u);
}

TEST(SongModule, BlocksLieBackToBack)
{
    const auto& m = module();
    // The instrument offset table at 0x150 has 128 slots: the first ten point at back-to-back
    // instruments, and the rest are zero.
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ(u32(m, 0x150 + 4 * i), i < 10 ? HeaderBytes + InstrumentBytes * i : 0u) << "instrument " << i + 1;
    std::vector<ModuleEvent> events;
    std::vector<size_t> ends;
    ASSERT_TRUE(decodePatterns(m, events, &ends));
    // Walks the layout: the first pattern follows the tenth instrument, and each later pattern
    // must begin exactly where decoding ended the one before, so no gap or overlap goes unnoticed.
    size_t next = HeaderBytes + 10 * InstrumentBytes;
    for (size_t p = 0; p < 256; ++p) {
        if (p >= 30) {
            EXPECT_EQ(u32(m, 0x350 + 4 * p), 0u);
            continue;
        }
        EXPECT_EQ(u32(m, 0x350 + 4 * p), next) << "pattern " << p;
        EXPECT_EQ(u32(m, next), 64u) << "pattern " << p << " rows";
        next = ends[p];
    }
    EXPECT_EQ(u32(m, 0x1C), next) << "the sample block follows the last pattern";
    uint32_t bytes = u32(m, 0x20);
    // The sample block is a multiple of 16 bytes and between 16 KiB and 32 KiB.
    EXPECT_EQ(bytes % 16, 0u);
    EXPECT_GE(bytes, 16u * 1024);
    EXPECT_LE(bytes, 32u * 1024);
    EXPECT_EQ(m.size(), next + bytes) << "the module ends with the sample block";
}

TEST(SongModule, InstrumentsEnvelopesAndSamples)
{
    const auto& m = module();
    uint32_t block = u32(m, 0x20);
    std::vector<int8_t> pcm = decodedSamples(m);
    int volumeEnvelopes = 0, panningEnvelopes = 0, forward = 0, pingPong = 0;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        size_t at = HeaderBytes + InstrumentBytes * i;
        EXPECT_EQ(u32(m, at), 1u);
        for (size_t n = 0; n < 96; ++n)
            EXPECT_EQ(u8(m, at + 4 + n), 0u);
        // The last-point index of the volume envelope is at 0x6A and that of the panning envelope
        // at 0x9E. Zero means the instrument has no such envelope.
        uint32_t volLast = u8(m, at + 0x6A), panLast = u8(m, at + 0x9E);
        if (volLast) {
            ++volumeEnvelopes;
            EXPECT_EQ(volLast, 5u);
            EXPECT_EQ(u8(m, at + 0x6B), 2u);   // sustain
            EXPECT_EQ(u8(m, at + 0x6C), 3u);   // loop 3..5
            EXPECT_EQ(u8(m, at + 0x6D), 5u);
            EXPECT_EQ(u16(m, at + 0x64), 349u);
            // Envelope points start at 0x6E, four bytes each: a 16-bit length, then a 16-bit
            // value. This compares the value of point 0 with that of point 2, the sustain point.
            EXPECT_LT(u16(m, at + 0x6E + 2), u16(m, at + 0x6E + 4 * 2 + 2)) << "the envelope rises to its sustain";
            for (size_t p = 0; p < 6; ++p) {
                EXPECT_LE(u16(m, at + 0x6E + 4 * p + 2), 64u);
                if (p < 5) {
                    // Only the first five points need a nonzero length, since the last point has
                    // no segment after it.
                    EXPECT_GE(u16(m, at + 0x6E + 4 * p), 1u);
                }
            }
        } else {
            EXPECT_EQ(u16(m, at + 0x6E + 2), 64u) << "without an envelope the held point is full volume";
        }
        if (panLast) {
            ++panningEnvelopes;
            EXPECT_EQ(panLast, 5u);
            EXPECT_EQ(u8(m, at + 0x9F), 0xFFu) << "no sustain";
            EXPECT_EQ(u8(m, at + 0xA1), 0xFFu) << "no loop";
            for (size_t p = 0; p < 5; ++p) {
                // Panning points start at 0xA2, and each of the five segments before the last
                // point must be 1..127 long.
                uint32_t len = u16(m, at + 0xA2 + 4 * p);
                EXPECT_TRUE(len >= 1 && len <= 127);
            }
        } else {
            EXPECT_EQ(u16(m, at + 0xA2 + 2), 32u) << "without an envelope the held point leaves the panning alone";
        }
        // The sample header at offset 0x100 holds 24-bit start, loop and end offsets into the
        // decoded block, a mode byte, then a byte capped at 64.
        size_t s = at + 0x100;
        uint32_t start = u24(m, s), loop = u24(m, s + 3), end = u24(m, s + 6), mode = u8(m, s + 9);
        EXPECT_LT(start, end);
        EXPECT_LT(end, block);
        EXPECT_LE(u8(m, s + 10), 64u);
        spans.push_back({start, end});
        if (mode == 0x08)
            ++forward;
        else if (mode == 0x18)
            ++pingPong;
        else
            EXPECT_EQ(mode, 0u);
        if (mode) {
            EXPECT_GE(loop, start);
            EXPECT_LT(loop, end);
        } else {
            EXPECT_EQ(loop, 0u);
            // A sample without a loop must decode to within 2 of zero at its end offset.
            EXPECT_LE(std::abs(pcm[end]), 2) << "a one-shot sample ends at rest";
        }
    }
    EXPECT_EQ(volumeEnvelopes, 1);
    EXPECT_EQ(panningEnvelopes, 1);
    EXPECT_EQ(forward, 2);
    EXPECT_EQ(pingPong, 1);
    // Once sorted by start, each span must begin after the previous one ends, so spans that merely
    // touch fail too.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_GT(spans[i].first, spans[i - 1].second) << "samples do not overlap";
}

TEST(SongModule, PatternsUseThePlayersFeatures)
{
    const auto& m = module();
    std::vector<ModuleEvent> events;
    ASSERT_TRUE(decodePatterns(m, events));
    std::set<uint8_t> commands;
    bool lowVolumes = false, panVolumes = false, keyOff = false, keepInstrument = false;
    std::vector<ModuleEvent> breaks;
    for (const ModuleEvent& e : events) {
        if (e.hasCommand) {
            commands.insert(e.command);
            if (e.command == 0x0D)
                breaks.push_back(e);
        }
        if (e.hasVolume) {
            // The only volume bytes allowed are 0x10..0x4F and 0xC0..0xCF.
            EXPECT_TRUE((e.volume >= 0x10 && e.volume <= 0x4F) || (e.volume >= 0xC0 && e.volume <= 0xCF))
                << "volume byte " << int(e.volume);
            lowVolumes |= e.volume < 0x50;
            panVolumes |= e.volume >= 0xC0;
        }
        if (e.hasNote) {
            EXPECT_LE(e.note, 97);
            EXPECT_TRUE(e.instrument <= 10 || e.instrument == 255);
            keyOff |= e.note == 97;
            keepInstrument |= e.instrument == 255;
        }
    }
    EXPECT_EQ(commands, (std::set<uint8_t>{0x02, 0x03, 0x08, 0x0A, 0x0D, 0x11, 0x2D}));
    EXPECT_TRUE(lowVolumes && panVolumes && keyOff && keepInstrument);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].parameter, 0);
    // The single 0x0D command must sit on row 63 with parameter 0, in a pattern that appears only
    // once in the order table and only as its last entry.
    EXPECT_EQ(breaks[0].row, 63) << "the break never shortens an order";
    int uses = 0;
    for (size_t o = 0; o < 51; ++o)
        uses += u8(m, 0x50 + o) == uint32_t(breaks[0].pattern);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(u8(m, 0x50 + 50), uint32_t(breaks[0].pattern)) << "the break ends the last order";
}

}
