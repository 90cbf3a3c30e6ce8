// Reads a song module back from its bytes, for the song's tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace songtest {

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian readers built on one another: bytes 0x34 0x12 read by u16 give 0x1234. Each byte
// goes through at(), so a read past the end throws std::out_of_range instead of returning garbage.
inline uint32_t u8(const std::vector<uint8_t>& m, size_t at) { return m.at(at); }
inline uint32_t u16(const std::vector<uint8_t>& m, size_t at) { return m.at(at) | m.at(at + 1) << 8; }
inline uint32_t u24(const std::vector<uint8_t>& m, size_t at) { return u16(m, at) | m.at(at + 2) << 16; }
// The top byte is widened to uint32_t before the shift, so a byte of 0x80 or more is never shifted
// into an int's sign bit.
inline uint32_t u32(const std::vector<uint8_t>& m, size_t at) { return u24(m, at) | uint32_t(m.at(at + 3)) << 24; }

// One decoded event. Fields whose has-flag is false stay zero.
struct ModuleEvent {
    int pattern, row, channel;
    uint8_t note, instrument, volume, command, parameter;
    bool hasNote, hasVolume, hasCommand;
};

// Decodes every pattern; returns false when a pattern's packed rows run past
// the end of the module or name a channel that does not exist.
inline bool decodePatterns(const std::vector<uint8_t>& m, std::vector<ModuleEvent>& events,
                           std::vector<size_t>* patternEnds = nullptr)
{
    // The channel count is at 0x0C and the pattern count at 0x10. Each pattern's offset is a
    // 4-byte entry in the table at 0x350, and each pattern starts with a 4-byte row count.
    uint32_t channels = u32(m, 0x0C), count = u32(m, 0x10);
    for (uint32_t p = 0; p < count; ++p) {
        size_t at = u32(m, 0x350 + 4 * p);
        uint32_t rows = u32(m, at);
        at += 4;
        for (uint32_t r = 0; r < rows; ++r) {
            // A row is a run of events, each led by a flag byte, and a zero flag ends the row. The
            // flag's low five bits name the channel, 0x20 adds note and instrument, 0x40 a volume
            // byte, and 0x80 command and parameter.
            for (;;) {
                if (at >= m.size())
                    return false;
                uint8_t flag = m[at++];
                if (flag == 0)
                    break;
                ModuleEvent e{int(p), int(r), flag & 0x1F, 0, 0, 0, 0, 0, bool(flag & 0x20), bool(flag & 0x40),
                              bool(flag & 0x80)};
                // At most five bytes follow a flag (2 + 1 + 2), so this one bounds check covers
                // the unchecked reads below for any mix of flags.
                if (uint32_t(e.channel) >= channels || at + 5 > m.size())
                    return false;
                if (e.hasNote) {
                    e.note = m[at++];
                    e.instrument = m[at++];
                }
                if (e.hasVolume)
                    e.volume = m[at++];
                if (e.hasCommand) {
                    e.command = m[at++];
                    e.parameter = m[at++];
                }
                events.push_back(e);
            }
        }
        // Records the offset just past the pattern's last row terminator, which is where the next
        // block should begin.
        if (patternEnds)
            patternEnds->push_back(at);
    }
    return true;
}

// The 8-bit sample block with the delta coding undone.
inline std::vector<int8_t> decodedSamples(const std::vector<uint8_t>& m)
{
    // The block's offset is at 0x1C and its length at 0x20. Each stored byte is the difference
    // from the previous sample, and the running sum wraps mod 256: stored 5, 0xFE decode to 5, 3.
    uint32_t at = u32(m, 0x1C), bytes = u32(m, 0x20);
    std::vector<int8_t> out(bytes);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        sum = uint8_t(sum + m.at(at + i));
        out[i] = int8_t(sum);
    }
    return out;
}

}
