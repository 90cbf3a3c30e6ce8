// Module checks: nothing read from a file is trusted until it is checked here.
#include <cstdio>
#include <cstring>

#include "music/player.h"
#include "tools/modtool/modtool.h"

namespace {
// Every argument is widened to unsigned long long, so each format must use %llu. Text longer than
// 199 characters is cut short.
std::string format(const char* fmt, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, (unsigned long long)a, (unsigned long long)b, (unsigned long long)c);
    return text;
}

// Returns an empty string when the envelope passes, otherwise the first problem found.
std::string checkEnvelope(const uint8_t* e, const char* name, uint32_t maxLength, uint32_t instrument)
{
    // e[0] is the index of the last point, so an envelope can have up to 12 points.
    uint32_t last = e[0];
    if (last > 11)
        return format("instrument %llu: ", instrument) + name + format(" envelope has last point %llu (at most 11)", last);
    if (e[3] <= last && e[2] > last)
        return format("instrument %llu: ", instrument) + name + format(" loop start %llu past the last point %llu", e[2], last);
    // Each point takes 4 bytes: a 16-bit length followed by a 16-bit value.
    for (uint32_t p = 0; p <= last; p++) {
        uint32_t length = readU16(e + EnvelopePoints + 4 * p);
        uint32_t value = readU16(e + EnvelopePoints + 4 * p + 2);
        if (value > 64)
            return format("instrument %llu: ", instrument) + name + format(" point %llu has value %llu (at most 64)", p, value);
        // Every point except the last needs a length from 1 to maxLength. The length of the last
        // point is not checked.
        if (p < last && (length == 0 || length > maxLength))
            return format("instrument %llu: ", instrument) + name + format(" point %llu has length %llu", p, length);
    }
    return "";
}

std::string checkPattern(const std::vector<uint8_t>& m, uint32_t number, uint32_t channels)
{
    // The pattern offset table follows the instrument table of 128 × 4 = 512 bytes. An offset of 0
    // means the pattern is missing.
    uint64_t offset = readU32(&m[SongHeaderFixedBytes + 512 + 4 * number]);
    if (offset == 0)
        return format("pattern %llu is played but absent", number);
    if (offset + 4 > m.size())
        return format("pattern %llu: offset %llu past the end of the file (%llu bytes)", number, offset, m.size());
    uint32_t rows = readU32(&m[offset]);
    if (rows == 0)
        return format("pattern %llu has no rows", number);
    uint64_t p = offset + 4;
    for (uint32_t row = 0; row < rows; row++) {
        int previous = -1;
        // A row is a series of events, each starting with a flag byte; a zero flag byte ends the
        // row.
        for (;;) {
            if (p >= m.size())
                return format("pattern %llu: row %llu runs past the end of the file", number, row);
            uint8_t flags = m[p++];
            if (flags == 0)
                break;
            int channel = flags & 0x1F;
            // The low 5 bits give the channel. Channels must rise strictly within a row, so a
            // repeated channel is rejected as well.
            if (uint32_t(channel) >= channels || channel <= previous)
                return format("pattern %llu: row %llu has an event for channel %llu out of order or range", number,
                              row, uint64_t(channel));
            previous = channel;
            // Bit 0x20 adds 2 bytes (the note comes first), 0x40 adds 1 and 0x80 adds 2. For
            // example, flags 0xE3 is channel 3 with 5 following bytes.
            uint64_t bytes = (flags & 0x20 ? 2 : 0) + (flags & 0x40 ? 1 : 0) + (flags & 0x80 ? 2 : 0);
            if (p + bytes > m.size())
                return format("pattern %llu: row %llu runs past the end of the file", number, row);
            if ((flags & 0x20) && m[p] > NoteKeyOff)
                return format("pattern %llu: row %llu has note %llu (at most 97)", number, row, m[p]);
            p += bytes;
        }
    }
    return "";
}
}

std::string checkModule(const std::vector<uint8_t>& m)
{
    // The length check comes before the magic and header reads, so they stay within the file.
    if (m.size() < SongHeaderBytes)
        return format("truncated: %llu bytes, the header alone takes %llu", m.size(), SongHeaderBytes);
    // Compares four bytes: the three letters and a zero byte.
    if (std::memcmp(m.data(), "SNG", 4) != 0)
        return "bad magic: not a song module";
    SongHeader h;
    std::memcpy(&h, m.data(), SongHeaderFixedBytes);
    if (h.songLength < 1 || h.songLength > 256)
        return format("song length %llu (1..256)", h.songLength);
    if (h.restartPosition >= h.songLength)
        return format("restart position %llu past the song length %llu", h.restartPosition, h.songLength);
    if (h.channelCount < 1 || h.channelCount > 32)
        return format("channel count %llu (1..32)", h.channelCount);
    if (h.instrumentCount > 128)
        return format("instrument count %llu (at most 128)", h.instrumentCount);
    if (h.initialTempo == 0)
        return "tempo 0";
    // Computed in 64 bits, so large header fields cannot wrap the sum.
    uint64_t sampleEnd = uint64_t(h.sampleDataOffset) + h.sampleBytes8 + 2 * uint64_t(h.sampleWords16);
    if (sampleEnd > m.size())
        return format("sample block ends at %llu, past the end of the file (%llu bytes)", sampleEnd, m.size());
    for (uint32_t i = 1; i <= h.instrumentCount; i++) {
        uint64_t offset = readU32(&m[SongHeaderFixedBytes + 4 * (i - 1)]);
        if (offset == 0)
            return format("instrument %llu is absent", i);
        if (offset + SongInstrumentBytes > m.size())
            return format("instrument %llu: offset %llu past the end of the file (%llu bytes)", i, offset, m.size());
        uint64_t count = readU32(&m[offset]);
        // The subtraction cannot underflow, because the check above guarantees offset +
        // SongInstrumentBytes ≤ size. The quotient is the number of sample records that fit.
        if (count > (m.size() - offset - SongInstrumentBytes) / SongSampleBytes)
            return format("instrument %llu: %llu sample records run past the end of the file", i, count);
        const uint8_t* record = &m[offset];
        for (uint64_t s = 0; s < count; s++)
            if (record[InstrumentSamples + SongSampleBytes * s + SampleVolume] > 64)
                return format("instrument %llu: sample %llu has a volume above 64", i, s);
        // The panning envelope is checked only when the volume envelope passes, so only the first
        // error is reported.
        std::string e = checkEnvelope(record + InstrumentVolumeEnvelope, "volume", 32767, i);
        if (e.empty())
            e = checkEnvelope(record + InstrumentPanningEnvelope, "panning", 127, i);
        if (!e.empty())
            return e;
    }
    // Patterns are checked once per order position, so a pattern played several times is checked
    // each time.
    for (uint32_t o = 0; o < h.songLength; o++) {
        std::string e = checkPattern(m, h.orderList[o], h.channelCount);
        if (!e.empty())
            return e;
    }
    return "";
}
