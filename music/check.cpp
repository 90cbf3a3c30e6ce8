// Module checks: nothing read from a file is trusted until it is checked here.
//
// The loader changes a module in place (it clears a flag in the header and
// delta-decodes the 8-bit samples), so a check of the stored bytes only holds
// for what is played if nothing the player reads lies in the bytes it
// rewrites: the header, the instrument records, the played patterns and the
// sample block must not overlap.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "music/music.h"
#include "music/player.h"

namespace {
// snprintf into 200 bytes cuts longer messages short; all three values are always passed, and the
// format uses as many as it names.
std::string format(const char* fmt, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, (unsigned long long)a, (unsigned long long)b, (unsigned long long)c);
    return text;
}

// Byte e[0] is the index of the last point; points 0..last follow from EnvelopePoints, four bytes
// each, a 16-bit length then a 16-bit value. Every value must be at most 64, and every point but
// the last needs a length of 1..maxLength. Returns an empty string when all of this holds.
// Example: with last = 2, the values of points 0, 1 and 2 are checked, but only the lengths of
// points 0 and 1.
std::string checkEnvelope(const uint8_t* e, const char* name, uint32_t maxLength, uint32_t instrument)
{
    uint32_t last = e[0];
    if (last > 11)
        return format("instrument %llu: ", instrument) + name + format(" envelope has last point %llu (at most 11)", last);
    // The loop-start test is made only when e[3] is at most the last point.
    if (e[3] <= last && e[2] > last)
        return format("instrument %llu: ", instrument) + name + format(" loop start %llu past the last point %llu", e[2], last);
    for (uint32_t p = 0; p <= last; p++) {
        uint32_t length = readU16(e + EnvelopePoints + 4 * p);
        uint32_t value = readU16(e + EnvelopePoints + 4 * p + 2);
        if (value > 64)
            return format("instrument %llu: ", instrument) + name + format(" point %llu has value %llu (at most 64)", p, value);
        if (p < last && (length == 0 || length > maxLength))
            return format("instrument %llu: ", instrument) + name + format(" point %llu has length %llu", p, length);
    }
    return "";
}

// operator[] does no bounds check, so every caller compares an offset with size() before reading.
struct Bytes {
    const uint8_t* data;
    size_t size_;
    size_t size() const { return size_; }
    const uint8_t& operator[](size_t i) const { return data[i]; }
};

// A byte range [begin, end) of the file and what it holds, for the overlap check.
struct Region {
    // Half-open: end is one past the last byte.
    uint64_t begin, end;
    std::string what;
};

// Checks one pattern's packed rows to their end; adds its bytes to the regions.
std::string checkPattern(const Bytes& m, uint32_t number, uint32_t channels, std::vector<Region>& regions)
{
    // The pattern offsets start 512 bytes after the fixed header, four bytes per pattern; an
    // offset of 0 marks an absent pattern.
    uint64_t offset = readU32(&m[SongHeaderFixedBytes + 512 + 4 * number]);
    if (offset == 0)
        return format("pattern %llu is played but absent", number);
    if (offset + 4 > m.size())
        return format("pattern %llu: offset %llu past the end of the file (%llu bytes)", number, offset, m.size());
    // The four bytes of the row count are known to be in the file from the check above.
    uint32_t rows = readU32(&m[offset]);
    if (rows == 0)
        return format("pattern %llu has no rows", number);
    uint64_t p = offset + 4;
    // Each row is a list of events closed by a zero flags byte. The low five bits name the
    // channel, which must be below the channel count and rise within the row; 0x20 adds two bytes
    // (the note first), 0x40 adds one and 0x80 adds two. Example: flags 0xA3 is channel 3 with 2 +
    // 2 = 4 bytes after it.
    for (uint32_t row = 0; row < rows; row++) {
        int previous = -1;
        for (;;) {
            if (p >= m.size())
                return format("pattern %llu: row %llu runs past the end of the file", number, row);
            uint8_t flags = m[p++];
            if (flags == 0)
                break;
            int channel = flags & 0x1F;
            if (uint32_t(channel) >= channels || channel <= previous)
                return format("pattern %llu: row %llu has an event for channel %llu out of order or range", number,
                              row, uint64_t(channel));
            previous = channel;
            uint64_t bytes = (flags & 0x20 ? 2 : 0) + (flags & 0x40 ? 1 : 0) + (flags & 0x80 ? 2 : 0);
            // The whole event must lie in the file before its note byte is read.
            if (p + bytes > m.size())
                return format("pattern %llu: row %llu runs past the end of the file", number, row);
            if ((flags & 0x20) && m[p] > NoteKeyOff)
                return format("pattern %llu: row %llu has note %llu (at most 97)", number, row, m[p]);
            p += bytes;
        }
    }
    // The region runs from the row count to just past the last row's closing zero.
    regions.push_back({offset, p, format("pattern %llu", number)});
    return "";
}

// Sorting by start, then by end, lets each region be compared with the one before it only.
std::string checkOverlaps(std::vector<Region>& regions)
{
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    // Regions that are the very same bytes (two instruments sharing one
    // record, a pattern played twice) are read only and harmless.
    for (size_t i = 1; i < regions.size(); i++) {
        const Region& a = regions[i - 1];
        const Region& b = regions[i];
        // Identical ranges are skipped, as when two instruments share one record, unless either
        // one is the header or the sample block, which the loader rewrites.
        if (a.begin == b.begin && a.end == b.end && a.what != "sample block" && b.what != "sample block" &&
            a.what != "header" && b.what != "header")
            continue;
        // Because the ranges are half-open, regions that only touch (a.end == b.begin) pass.
        if (b.begin < a.end)
            return a.what + format(" (bytes %llu..%llu) overlaps ", a.begin, a.end - 1) + b.what +
                   format(" (bytes %llu..%llu)", b.begin, b.end - 1);
    }
    return "";
}
}

// Returns an empty string when the module passes, else the message of the first failed check.
// Checks run in this order: size and magic, header fields, sample block bounds, each instrument,
// each played pattern, then overlaps.
std::string checkModule(const uint8_t* data, size_t size)
{
    const Bytes m{data, size};
    if (m.size() < SongHeaderBytes)
        return format("truncated: %llu bytes, the header alone takes %llu", m.size(), SongHeaderBytes);
    // The literal has four bytes with its terminating zero, so the fourth byte of the file must be
    // zero.
    if (std::memcmp(data, "SNG", 4) != 0)
        return "bad magic: not a song module";
    SongHeader h;
    // Only the fixed part is copied; the order list beyond it is in the bytes the size check above
    // already covered.
    std::memcpy(&h, data, SongHeaderFixedBytes);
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
    // Summed in 64 bits so a large offset cannot wrap; 16-bit samples take two bytes each.
    // Example: offset 1000, 300 8-bit bytes and 50 words end at 1400.
    uint64_t sampleEnd = uint64_t(h.sampleDataOffset) + h.sampleBytes8 + 2 * uint64_t(h.sampleWords16);
    if (sampleEnd > m.size())
        return format("sample block ends at %llu, past the end of the file (%llu bytes)", sampleEnd, m.size());
    std::vector<Region> regions;
    regions.push_back({0, SongHeaderBytes, "header"});
    // An empty sample block adds no region.
    if (sampleEnd > h.sampleDataOffset)
        regions.push_back({h.sampleDataOffset, sampleEnd, "sample block"});
    for (uint32_t i = 1; i <= h.instrumentCount; i++) {
        // Instrument offsets follow the fixed header, four bytes each, with instrument numbers
        // starting at 1.
        uint64_t offset = readU32(&m[SongHeaderFixedBytes + 4 * (i - 1)]);
        if (offset == 0)
            return format("instrument %llu is absent", i);
        if (offset + SongInstrumentBytes > m.size())
            return format("instrument %llu: offset %llu past the end of the file (%llu bytes)", i, offset, m.size());
        uint64_t count = readU32(&m[offset]);
        // Compared by division so that count times the record size cannot overflow; the
        // subtraction cannot go negative after the check above.
        if (count > (m.size() - offset - SongInstrumentBytes) / SongSampleBytes)
            return format("instrument %llu: %llu sample records run past the end of the file", i, count);
        const uint8_t* record = &m[offset];
        for (uint64_t s = 0; s < count; s++)
            if (record[InstrumentSamples + SongSampleBytes * s + SampleVolume] > 64)
                return format("instrument %llu: sample %llu has a volume above 64", i, s);
        // Volume points may be up to 32767 long and panning points up to 127; the volume envelope
        // is checked first.
        std::string e = checkEnvelope(record + InstrumentVolumeEnvelope, "volume", 32767, i);
        if (e.empty())
            e = checkEnvelope(record + InstrumentPanningEnvelope, "panning", 127, i);
        if (!e.empty())
            return e;
        // The region covers the fixed record and its sample records.
        regions.push_back({offset, offset + SongInstrumentBytes + SongSampleBytes * count, format("instrument %llu", i)});
    }
    // Every order entry is checked, so a pattern played twice adds two identical regions, which
    // checkOverlaps lets pass.
    for (uint32_t o = 0; o < h.songLength; o++) {
        std::string e = checkPattern(m, h.orderList[o], h.channelCount, regions);
        if (!e.empty())
            return e;
    }
    return checkOverlaps(regions);
}

bool readModuleFile(const std::string& path, std::vector<uint8_t>& module, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    fs::file_status status = fs::status(path, code);
    // A missing file gets its own message before any other status error.
    if (!fs::exists(status)) {
        error = "cannot read " + path + ": no such file";
        return false;
    }
    if (code) {
        error = "cannot read " + path + ": " + code.message();
        return false;
    }
    if (fs::is_directory(status)) {
        error = path + " is a folder, not a module file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = path + " is not a regular file (a device, a pipe or a socket)";
        return false;
    }
    uintmax_t size = fs::file_size(path, code);
    if (code) {
        error = "cannot read " + path;
        return false;
    }
    // The size bound is checked before a buffer of the whole file size is allocated.
    if (size > ModuleMaxBytes) {
        error = path + format(" is larger than a module can be (%llu bytes, at most %llu)", size, ModuleMaxBytes);
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    module.assign(size_t(size), 0);
    // A read that ends before size bytes leaves the stream failed and is reported as unreadable.
    if (!file || !file.read(reinterpret_cast<char*>(module.data()), std::streamsize(size))) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}
