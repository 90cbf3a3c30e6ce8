// Prints a checked module: header, instruments with envelopes and samples,
// and the decoded patterns of the order list.
#include <cstdio>
#include <cstring>
#include <set>

#include "music/player.h"
#include "tools/modtool/modtool.h"

namespace {
// Note 0 is an empty cell and NoteKeyOff a release; any other note n is named from (n - 1) % 12
// with octave (n - 1) / 12, so note 1 is "C-0" and note 49 is "C-4".
std::string noteName(uint8_t note)
{
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0)
        return "...";
    if (note == NoteKeyOff)
        return "===";
    return names[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

// e[0] is the index of the last point, so a value of 2 means three points. Each point is four
// bytes: ticks to the next point, then its value. With e[0] of 0 there is no envelope, and only
// the first point's value is printed as the level it holds.
void printEnvelope(const uint8_t* e, const char* name)
{
    uint32_t last = e[0];
    std::printf("    %s envelope: ", name);
    if (last == 0) {
        std::printf("none (holds %u)\n", readU16(e + EnvelopePoints + 2));
        return;
    }
    std::printf("%u points, sustain %u, loop %u..%u:", last + 1, e[1], e[2], e[3]);
    for (uint32_t p = 0; p <= last; p++)
        std::printf(" %u@%u", readU16(e + EnvelopePoints + 4 * p + 2), readU16(e + EnvelopePoints + 4 * p));
    std::printf("   (value@ticks to the next)\n");
}

// The pattern's offset comes from the table after the fixed header and the 512 bytes before it.
// The record holds a 32-bit row count, then packed rows.
void printPattern(const std::vector<uint8_t>& m, uint32_t number, uint32_t channels)
{
    uint32_t offset = readU32(&m[SongHeaderFixedBytes + 512 + 4 * number]);
    uint32_t rows = readU32(&m[offset]);
    std::printf("\nPattern %u (%u rows)\n", number, rows);
    const uint8_t* p = &m[offset + 4];
    for (uint32_t row = 0; row < rows; row++) {
        std::printf("%3u |", row);
        for (uint32_t c = 0; c < channels; c++) {
            PatternEvent e{};
            // Events in a row come in ascending channel order. The low five bits of the flags byte
            // give the channel, so an event is consumed only when its channel is reached. Channels
            // with no event print as empty.
            if (*p && (*p & 0x1F) == c) {
                uint8_t flags = *p++;
                // 0x20 carries note and instrument, 0x40 the volume, and 0x80 command and
                // parameter, read in that order.
                if (flags & 0x20) {
                    e.note = *p++;
                    e.instrument = *p++;
                }
                if (flags & 0x40)
                    e.volume = *p++;
                if (flags & 0x80) {
                    e.command = *p++;
                    e.parameter = *p++;
                }
            }
            std::printf(" %s ", noteName(e.note).c_str());
            e.instrument ? std::printf("%02X ", e.instrument) : std::printf(".. ");
            e.volume ? std::printf("%02X ", e.volume) : std::printf(".. ");
            (e.command || e.parameter) ? std::printf("%02X%02X|", e.command, e.parameter) : std::printf("....|");
        }
        std::printf("\n");
        // Skips the zero byte that ends each row.
        p++;
    }
}
}

void printModule(const std::vector<uint8_t>& m, bool patterns)
{
    SongHeader h;
    // Only the fixed part of the header is copied into the struct. The instrument and pattern
    // tables are read from the vector by offset.
    std::memcpy(&h, m.data(), SongHeaderFixedBytes);
    std::printf("Song module, %zu bytes\n", m.size());
    std::printf("  song length %u, restart at %u, %u channels, %u patterns, %u instruments\n", h.songLength,
                h.restartPosition, h.channelCount, h.patternCount, h.instrumentCount);
    std::printf("  speed %u, tempo %u, flags 0x%02X%s%s\n", h.initialSpeed, h.initialTempo, h.flags,
                h.flags & SongFlagDeltaCoded ? " (delta-coded samples)" : "",
                h.flags & SongFlagKeepPanning ? " (notes keep the channel's panning)" : "");
    std::printf("  samples at %u: %u bytes of 8-bit data, %u 16-bit values\n", h.sampleDataOffset, h.sampleBytes8,
                h.sampleWords16);
    std::printf("  periods %d..%d\n  panning:", h.minPeriod, h.maxPeriod);
    for (uint32_t c = 0; c < h.channelCount; c++)
        std::printf(" %u", h.channelPanning[c]);
    std::printf("\n  orders:");
    for (uint32_t o = 0; o < h.songLength; o++)
        std::printf(" %u", h.orderList[o]);
    std::printf("\n");
    for (uint32_t i = 1; i <= h.instrumentCount; i++) {
        const uint8_t* r = &m[readU32(&m[SongHeaderFixedBytes + 4 * (i - 1)])];
        uint32_t count = readU32(r);
        std::printf("\nInstrument %u: %u samples, fade-out %u\n    sample map:", i, count, readU16(r + InstrumentFadeOut));
        // Runs of notes that play the same sample.
        uint32_t from = 1;
        // n runs one past note 96, so the last run is always printed. Map entry n - 1 belongs to
        // note n. For example, notes 1..48 on sample 0 and 49..96 on sample 1 print as "C-0..B-3=0
        // C-4..B-7=1".
        for (uint32_t n = 2; n <= 97; n++) {
            if (n == 97 || r[InstrumentSampleMap + n - 1] != r[InstrumentSampleMap + from - 1]) {
                std::printf(" %s..%s=%u", noteName(uint8_t(from)).c_str(), noteName(uint8_t(n - 1)).c_str(),
                            r[InstrumentSampleMap + from - 1]);
                from = n;
            }
        }
        std::printf("\n");
        printEnvelope(r + InstrumentVolumeEnvelope, "volume");
        printEnvelope(r + InstrumentPanningEnvelope, "panning");
        for (uint32_t s = 0; s < count; s++) {
            const uint8_t* sm = r + InstrumentSamples + SongSampleBytes * s;
            uint8_t mode = sm[SampleMode];
            std::printf("    sample %u: %u..%u, loop from %u, %s%s, volume %u, panning %u, pitch offset %d\n", s,
                        readU24(sm + SampleStart), readU24(sm + SampleEnd), readU24(sm + SampleLoopStart),
                        mode & 0x04 ? "16-bit" : "8-bit",
                        mode & 0x10 ? " back-and-forth loop" : (mode & 0x08 ? " loop" : " one-shot"), sm[SampleVolume],
                        sm[SamplePanning], int16_t(readU16(sm + SamplePitchOffset)));
        }
    }
    if (!patterns)
        return;
    // The set drops repeated orders and sorts the numbers, so each played pattern prints once, in
    // ascending order. Patterns that no order names are never printed.
    std::set<uint32_t> played(h.orderList, h.orderList + h.songLength);
    for (uint32_t p : played)
        printPattern(m, p, h.channelCount);
}
