// Reads an Extended Module (FastTracker 2's XM 1.04): the header, the packed
// patterns (unpacked into cells), the instruments with their envelopes, and
// the delta-coded 8- and 16-bit samples. Every offset and length is checked
// against the file before it is followed.
#include <algorithm>
#include <cstring>

#include "tools/modtool/xm.h"

namespace xm {
namespace {
// The signature is compared over its first 17 bytes, the count in XmMagicBytes, which leaves out
// the literal's terminating zero.
constexpr char XmMagic[] = "Extended Module: ";
constexpr uint32_t XmMagicBytes = 17;
// The header size field sits at this offset and the fixed song fields follow it. The 256-byte
// order table starts 20 bytes later, at 80, and the patterns begin at this base plus the stated
// size.
constexpr uint32_t XmHeaderBase = 60;        // the header's size is counted from here
constexpr uint32_t XmInstrumentFixed = 29;   // size, name, type, sample count
// Smallest sample header size accepted; a smaller stated size is raised to this, so headers are
// stepped at least 40 bytes apart.
constexpr uint32_t XmSampleHeaderBytes = 40;

// Little-endian reads over the whole file. A read past the end yields 0 instead of failing, so
// callers use fits() first wherever a short read must be an error. u16 and u32 are built from u8
// and inherit that.
struct Reader {
    const std::vector<uint8_t>& bytes;
    // True when n bytes starting at at lie within the file. Both are 64-bit, so a 32-bit offset
    // plus a 32-bit length cannot wrap.
    bool fits(uint64_t at, uint64_t n) const { return at + n <= bytes.size(); }
    uint8_t u8(uint64_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    uint16_t u16(uint64_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
    uint32_t u32(uint64_t at) const { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); }
};

// An XM envelope: up to 12 points of (tick, value) and its flags.
Envelope readEnvelope(const Reader& r, uint64_t points, uint8_t count, uint8_t sustain, uint8_t loopStart,
                      uint8_t loopEnd, uint8_t type, uint16_t maxLength, const char* name, Report& report)
{
    // Fills an Envelope from 4-byte points (16-bit tick, then 16-bit value) starting at points,
    // turning the ticks into segment lengths; e.last is the index of the last point. Problems go
    // to report and are repaired rather than rejected.
    Envelope e;
    // An envelope that is off or empty keeps one point at this level. The name's first letter
    // tells volume from panning, so "volume" gives 64 and "panning" gives 32.
    e.value[0] = name[0] == 'v' ? 64 : 32;   // off: full volume, centred panning
    // Bit 0 of type switches the envelope on; bits 1 and 2, tested below, enable sustain and loop.
    if (!(type & 1) || count == 0)
        return e;
    if (count > 12) {
        report.note(std::string(name) + " envelopes with more than 12 points: cut to 12");
        count = 12;
    }
    e.last = uint8_t(count - 1);
    for (uint32_t p = 0; p < count; p++) {
        // Values above 64 are cut to 64. Point p's tick is at +4p and its value at +4p+2.
        e.value[p] = std::min<uint16_t>(r.u16(points + 4 * p + 2), 64);
        if (p + 1 < count) {
            // Segment p runs from point p's tick to point p+1's. Ticks 0 and 10 give a length of
            // 10, while ticks 5 and 5 give 0, which the clamp raises to 1. The signed difference
            // keeps a falling tick from wrapping to a huge unsigned length.
            int32_t length = int32_t(r.u16(points + 4 * (p + 1))) - int32_t(r.u16(points + 4 * p));
            if (length < 1 || length > maxLength) {
                report.note(std::string(name) + " envelope segments of 0 or more than " + std::to_string(maxLength) +
                            " ticks: clamped");
                length = std::clamp<int32_t>(length, 1, maxLength);
            }
            e.length[p] = uint16_t(length);
        }
    }
    // A sustain index beyond the last point is ignored, leaving the Envelope default.
    if ((type & 2) && sustain <= e.last)
        e.sustain = sustain;
    if ((type & 4) && loopStart <= loopEnd && loopEnd <= e.last) {
        e.loopStart = loopStart;
        e.loopEnd = loopEnd;
        // The walk here leaves a loop end only after a tick spent on it, so a
        // loop ending on the last point gets one more point, equal to it.
        if (loopEnd == e.last) {
            // Example: 4 points (last 3) with a loop from 1 to 3 gain a point at index 4 that
            // copies point 3's value after a 2-tick segment, so last becomes 4. With 12 points
            // there is no room for another, so the loop is dropped by setting loopEnd to 0xFF.
            if (e.last < 11) {
                e.length[e.last] = 2;
                e.value[e.last + 1] = e.value[e.last];
                e.last++;
            } else {
                report.note(std::string(name) + " envelope loops ending on a 12th point: not looped");
                e.loopEnd = 0xFF;
            }
        } else if (e.length[loopEnd] < 2) {
            report.note(std::string(name) + " envelope loops whose end is followed by a 1-tick segment: not looped");
            e.loopEnd = 0xFF;
        }
        report.note(std::string(name) + " envelope loops: restart one tick later than in FastTracker 2");
    }
    return e;
}

// Reads one instrument and its samples; returns the offset after its sample data.
bool readInstrument(const Reader& r, uint64_t at, Instrument& in, uint64_t& next, Report& report, std::string& error)
{
    // Checks that the 4-byte size field is there; the remaining header fields are checked against
    // the stated size below.
    if (!r.fits(at, 4)) {
        error = "truncated in the instruments";
        return false;
    }
    uint32_t size = r.u32(at);
    // The sample count at +27 is read only when the stated size covers it, and it is used only
    // after the size check below.
    uint32_t count = size >= XmInstrumentFixed ? r.u16(at + 27) : 0;
    if (size < XmInstrumentFixed || !r.fits(at, size)) {
        error = "truncated in the instruments";
        return false;
    }
    // Sample headers follow the instrument header at the distance the header states, whatever
    // fields lie between.
    uint64_t headers = at + size;
    if (count > 0) {
        // 243 bytes cover every field read below, up to the fade-out at +239, including the
        // 96-byte sample map copied from +33.
        if (size < 243) {
            error = "instrument header too short";
            return false;
        }
        // The stride from one sample header to the next is this stated size, not 40.
        uint32_t sampleHeaderSize = r.u32(at + 29);
        if (sampleHeaderSize < XmSampleHeaderBytes)
            sampleHeaderSize = XmSampleHeaderBytes;
        if (count > 16) {
            error = "instrument with more than 16 samples";
            return false;
        }
        std::memcpy(in.sampleMap, &r.bytes[at + 33], 96);
        // Volume envelope: points at +129, point count at +225, sustain and loop indices at
        // +227..+229, flags at +233, segments up to 32767 ticks. The panning envelope uses +177,
        // +226, +230..+232 and +234, with segments up to 127 ticks.
        in.volume = readEnvelope(r, at + 129, r.u8(at + 225), r.u8(at + 227), r.u8(at + 228), r.u8(at + 229),
                                 r.u8(at + 233), 32767, "volume", report);
        in.panning = readEnvelope(r, at + 177, r.u8(at + 226), r.u8(at + 230), r.u8(at + 231), r.u8(at + 232),
                                  r.u8(at + 234), 127, "panning", report);
        if (r.u8(at + 237) != 0 && r.u8(at + 238) != 0)
            report.note("instrument auto-vibrato: dropped");
        in.fadeOut = std::min<uint16_t>(r.u16(at + 239), 0x8000);
        // Sample data starts after all count headers: for example, 3 headers of 40 bytes put it
        // 120 bytes past headers. The samples' data then follow one another.
        uint64_t data = headers + uint64_t(sampleHeaderSize) * count;
        if (!r.fits(headers, uint64_t(sampleHeaderSize) * count)) {
            error = "truncated in the sample headers";
            return false;
        }
        for (uint32_t s = 0; s < count; s++) {
            uint64_t h = headers + uint64_t(sampleHeaderSize) * s;
            Sample sm;
            // bytes is the stored length in bytes. It and the loop points are divided by unit, so
            // 16-bit samples are counted in 2-byte frames.
            uint32_t bytes = r.u32(h);
            uint8_t type = r.u8(h + 14);
            sm.sixteen = (type & 0x10) != 0;
            uint32_t unit = sm.sixteen ? 2 : 1;
            // Loop kinds are the low two bits, and 3 is treated as 2.
            sm.loop = type & 3;
            if (sm.loop == 3)
                sm.loop = 2;
            sm.loopStart = r.u32(h + 4) / unit;
            sm.loopLength = r.u32(h + 8) / unit;
            sm.volume = std::min<uint8_t>(r.u8(h + 12), 64);
            sm.panning = r.u8(h + 15);
            // The relative note at +16 weighs 256 per semitone and the finetune at +13 weighs 2,
            // both signed. For example, relative note -1 and finetune 64 give -256 + 128 = -128.
            sm.pitchOffset = int16_t(int8_t(r.u8(h + 16)) * 256 + int8_t(r.u8(h + 13)) * 2);
            if (r.u8(h + 17) == 0xAD) {
                error = "compressed (ADPCM) samples are not supported";
                return false;
            }
            // Each sample's data is checked on its own, so a short file fails at the first sample
            // whose bytes do not fit.
            if (!r.fits(data, bytes)) {
                error = "truncated in the sample data";
                return false;
            }
            uint32_t length = bytes / unit;
            sm.data.resize(length);
            int16_t previous = 0;   // delta-coded, 8 or 16 bits
            // Each stored value is added to the previous decoded one, with wrap-around. 8-bit
            // deltas 10 then 250 decode to 10, then 260 mod 256 = 4. Results are kept signed,
            // -128..127 or -32768..32767.
            for (uint32_t i = 0; i < length; i++) {
                if (sm.sixteen)
                    previous = int16_t(uint16_t(previous + r.u16(data + 2 * i)));
                else
                    previous = int8_t(uint8_t(previous + r.u8(data + i)));
                sm.data[i] = previous;
            }
            // The offset moves by the stored byte count, so an odd count in a 16-bit sample still
            // steps past its last byte.
            data += bytes;
            // Loops with no length, or starting at or past the end, are switched off. Overlong
            // loops are shortened: length 100, start 90 and loop length 20 give 10.
            if (sm.loop && (sm.loopLength == 0 || sm.loopStart >= length)) {
                sm.loop = 0;
            } else if (sm.loop && sm.loopStart + sm.loopLength > length) {
                sm.loopLength = length - sm.loopStart;
            }
            in.samples.push_back(std::move(sm));
        }
        // next points past the last sample's data, where the following instrument begins.
        next = data;
    } else {
        next = headers;
    }
    return true;
}
}

// Fills song from the whole file in memory and stops at the first fatal problem, with error set;
// recoverable problems go to report. Patterns are read from the end of the header, then
// instruments from where the patterns stop, so each stage depends on the exact sizes read before
// it.
bool readXm(const std::vector<uint8_t>& file, Song& song, Report& report, std::string& error)
{
    const Reader r{file};
    // 80 bytes cover the signature, the version and every fixed song field read below, before the
    // stated header size is checked.
    if (!r.fits(0, XmHeaderBase + 20) || std::memcmp(file.data(), XmMagic, XmMagicBytes) != 0) {
        error = "not an Extended Module (no \"Extended Module: \" at the start)";
        return false;
    }
    uint16_t version = r.u16(58);
    // Versions below 0x0104 are refused; the message prints the high byte, then the low byte.
    if (version < 0x0104) {
        error = "XM version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF) +
                " is not supported (1.04 only)";
        return false;
    }
    uint32_t headerSize = r.u32(60);
    uint32_t songLength = r.u16(64), restart = r.u16(66), channels = r.u16(68);
    uint32_t patternCount = r.u16(70), instrumentCount = r.u16(72), flags = r.u16(74);
    // Speed is clamped to 1..31 and tempo to 32..255 rather than rejected.
    uint8_t speed = uint8_t(std::clamp<uint32_t>(r.u16(76), 1, 31));
    uint8_t tempo = uint8_t(std::clamp<uint32_t>(r.u16(78), 32, 255));
    // The stated size must include the 20 fixed bytes after offset 60 and the 256-byte order
    // table.
    if (headerSize < 20 + 256 || !r.fits(XmHeaderBase, headerSize)) {
        error = "truncated header";
        return false;
    }
    if (songLength < 1 || songLength > 256 || channels < 1 || channels > 128 || patternCount > 256 ||
        instrumentCount > 128) {
        error = "header out of range: " + std::to_string(songLength) + " orders, " + std::to_string(channels) +
                " channels, " + std::to_string(patternCount) + " patterns, " + std::to_string(instrumentCount) +
                " instruments";
        return false;
    }
    if (!(flags & 1))
        report.note("Amiga frequency table: played with the linear one (slides differ)");
    if (channels > MaxChannels)
        report.note("channels above 32: dropped", channels - MaxChannels);
    // Only the first songLength entries of the order table at offset 80 are kept.
    song.orders.assign(&file[80], &file[80] + songLength);
    // An out-of-range restart falls back to order 0.
    if (restart >= songLength)
        restart = 0;
    song.songLength = songLength;
    song.restart = restart;
    song.channels = channels;
    song.linear = flags & 1;
    song.speed = speed;
    song.tempo = tempo;

    // Patterns.
    std::vector<Pattern>& patterns = song.patterns;
    patterns.assign(patternCount, Pattern{});
    // at walks the file: each pattern adds its header length plus packed size, and the instruments
    // start wherever the last pattern ends.
    uint64_t at = XmHeaderBase + headerSize;
    for (uint32_t i = 0; i < patternCount; i++) {
        if (!r.fits(at, 9)) {
            error = "truncated in pattern " + std::to_string(i);
            return false;
        }
        uint32_t headerLength = r.u32(at);
        uint32_t rows = r.u16(at + 5), packed = r.u16(at + 7);
        // The header length at +0 places the packed data, the row count is at +5 and the packed
        // size at +7. A packed size of 0 is allowed and leaves every cell empty.
        if (headerLength < 9 || rows < 1 || rows > 256 || !r.fits(at + headerLength, packed)) {
            error = "pattern " + std::to_string(i) + " is malformed or truncated";
            return false;
        }
        Pattern& pt = patterns[i];
        pt.rows = rows;
        // Cells are row-major at row*channels + channel: with 8 channels, row 2, channel 3 is cell
        // 19.
        pt.cells.assign(size_t(rows) * channels, Event{});
        uint64_t p = at + headerLength, end = p + packed;
        // Unpacking stops at the packed end or once every cell is filled, whichever comes first;
        // any leftover bytes are skipped when at advances below.
        for (size_t cell = 0; packed && cell < pt.cells.size() && p < end; cell++) {
            Event& e = pt.cells[cell];
            uint8_t b = r.u8(p++);
            // A byte with bit 7 set is a mask of which fields follow, so 0x83 reads only a note
            // and an instrument. Otherwise the byte is itself the note and all five fields follow,
            // so p steps back to read it again.
            uint8_t mask = (b & 0x80) ? b : 0x1F;
            if (!(b & 0x80))
                p--;
            if (mask & 1)
                e.note = r.u8(p++);
            if (mask & 2)
                e.instrument = r.u8(p++);
            if (mask & 4)
                e.volume = r.u8(p++);
            if (mask & 8)
                e.command = r.u8(p++);
            if (mask & 16)
                e.parameter = r.u8(p++);
        }
        at += headerLength + packed;
    }

    // Instruments.
    std::vector<Instrument>& instruments = song.instruments;
    instruments.assign(instrumentCount, Instrument{});
    // Each call reads from at and writes the next start back into at, so instruments are read back
    // to back. A failing call's error gets the 1-based instrument number put in front.
    for (uint32_t i = 0; i < instrumentCount; i++)
        if (!readInstrument(r, at, instruments[i], at, report, error)) {
            error = "instrument " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    return true;
}

}
