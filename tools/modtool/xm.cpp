// modtool --from-xm: an Extended Module (FastTracker 2's XM) turned into a
// song module for this player.
//
// What the player can express is carried over: instruments with all their
// samples and the note-to-sample map, volume and panning envelopes with
// sustain and loop, fade-out, looped and back-and-forth samples in 8 or 16
// bits, the volume column's volume, panning and tone portamento, the effects
// the player knows (portamento up, down and to a note, panning, volume slide,
// pattern break, global volume slide, key off), and the speed and tempo the
// song starts with. Everything else is dropped or approximated, and counted
// for the report printed at the end.
//
// Pitch needs no conversion: a period here is 1/256 semitone from note 49 and
// an XM linear period 1/64 semitone, so note n is note n, a sample's relative
// note and fine tune become its pitch offset (256 and 2 units), and portamento
// parameters keep their values.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "music/music.h"
#include "music/player.h"
#include "tools/modtool/modtool.h"

namespace {
constexpr char XmMagic[] = "Extended Module: ";
constexpr uint32_t XmMagicBytes = 17;
constexpr uint32_t XmHeaderBase = 60;        // the header's size is counted from here
constexpr uint32_t XmInstrumentFixed = 29;   // size, name, type, sample count
constexpr uint32_t XmSampleHeaderBytes = 40;
constexpr uint32_t MaxChannels = 32;
constexpr int32_t MinPeriod = -18432;        // XM period 0 in 1/256 semitone
constexpr int32_t MaxPeriod = 24576;
constexpr uint8_t NoSample = 0xFF;           // a map entry that starts nothing

struct Reader {
    const std::vector<uint8_t>& bytes;
    bool fits(uint64_t at, uint64_t n) const { return at + n <= bytes.size(); }
    uint8_t u8(uint64_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    uint16_t u16(uint64_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
    uint32_t u32(uint64_t at) const { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); }
};

struct Envelope {
    uint8_t last = 0, sustain = 0xFF, loopStart = 0, loopEnd = 0xFF;
    uint16_t length[12] = {};
    uint16_t value[12] = {};
};

struct Sample {
    std::vector<int16_t> data;   // decoded; 8-bit values kept in the low byte's range
    bool sixteen = false;
    uint32_t loopStart = 0, loopLength = 0;   // in samples
    uint8_t loop = 0;                         // 0 none, 1 forward, 2 back and forth
    uint8_t volume = 64, panning = 128;
    int16_t pitchOffset = 0;
    uint32_t address = 0;   // card address (8-bit data in bytes, 16-bit in words)
};

struct Instrument {
    std::vector<Sample> samples;
    uint8_t sampleMap[96] = {};
    uint16_t fadeOut = 0;
    Envelope volume, panning;
};

struct Event {
    uint8_t note = 0, instrument = 0, volume = 0, command = 0, parameter = 0;
};

struct Pattern {
    uint32_t rows = 64;
    std::vector<Event> cells;   // rows x channels
};

// What was left out or changed, with how often: printed at the end.
struct Report {
    std::map<std::string, uint32_t> counts;
    void note(const std::string& what, uint32_t n = 1) { counts[what] += n; }
};

void put16(std::vector<uint8_t>& m, size_t at, uint32_t v)
{
    m[at] = uint8_t(v);
    m[at + 1] = uint8_t(v >> 8);
}
void put24(std::vector<uint8_t>& m, size_t at, uint32_t v)
{
    put16(m, at, v);
    m[at + 2] = uint8_t(v >> 16);
}
void put32(std::vector<uint8_t>& m, size_t at, uint32_t v)
{
    put16(m, at, v);
    put16(m, at + 2, v >> 16);
}

// An XM envelope: up to 12 points of (tick, value) and its flags.
Envelope readEnvelope(const Reader& r, uint64_t points, uint8_t count, uint8_t sustain, uint8_t loopStart,
                      uint8_t loopEnd, uint8_t type, uint16_t maxLength, const char* name, Report& report)
{
    Envelope e;
    e.value[0] = name[0] == 'v' ? 64 : 32;   // off: full volume, centred panning
    if (!(type & 1) || count == 0)
        return e;
    if (count > 12) {
        report.note(std::string(name) + " envelopes with more than 12 points: cut to 12");
        count = 12;
    }
    e.last = uint8_t(count - 1);
    for (uint32_t p = 0; p < count; p++) {
        e.value[p] = std::min<uint16_t>(r.u16(points + 4 * p + 2), 64);
        if (p + 1 < count) {
            int32_t length = int32_t(r.u16(points + 4 * (p + 1))) - int32_t(r.u16(points + 4 * p));
            if (length < 1 || length > maxLength) {
                report.note(std::string(name) + " envelope segments of 0 or more than " + std::to_string(maxLength) +
                            " ticks: clamped");
                length = std::clamp<int32_t>(length, 1, maxLength);
            }
            e.length[p] = uint16_t(length);
        }
    }
    if ((type & 2) && sustain <= e.last)
        e.sustain = sustain;
    if ((type & 4) && loopStart <= loopEnd && loopEnd <= e.last) {
        e.loopStart = loopStart;
        e.loopEnd = loopEnd;
        // The walk here leaves a loop end only after a tick spent on it, so a
        // loop ending on the last point gets one more point, equal to it.
        if (loopEnd == e.last) {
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
    if (!r.fits(at, 4)) {
        error = "truncated in the instruments";
        return false;
    }
    uint32_t size = r.u32(at);
    uint32_t count = size >= XmInstrumentFixed ? r.u16(at + 27) : 0;
    if (size < XmInstrumentFixed || !r.fits(at, size)) {
        error = "truncated in the instruments";
        return false;
    }
    uint64_t headers = at + size;
    if (count > 0) {
        if (size < 243) {
            error = "instrument header too short";
            return false;
        }
        uint32_t sampleHeaderSize = r.u32(at + 29);
        if (sampleHeaderSize < XmSampleHeaderBytes)
            sampleHeaderSize = XmSampleHeaderBytes;
        if (count > 16) {
            error = "instrument with more than 16 samples";
            return false;
        }
        std::memcpy(in.sampleMap, &r.bytes[at + 33], 96);
        in.volume = readEnvelope(r, at + 129, r.u8(at + 225), r.u8(at + 227), r.u8(at + 228), r.u8(at + 229),
                                 r.u8(at + 233), 32767, "volume", report);
        in.panning = readEnvelope(r, at + 177, r.u8(at + 226), r.u8(at + 230), r.u8(at + 231), r.u8(at + 232),
                                  r.u8(at + 234), 127, "panning", report);
        if (r.u8(at + 237) != 0 && r.u8(at + 238) != 0)
            report.note("instrument auto-vibrato: dropped");
        in.fadeOut = std::min<uint16_t>(r.u16(at + 239), 0x8000);
        uint64_t data = headers + uint64_t(sampleHeaderSize) * count;
        if (!r.fits(headers, uint64_t(sampleHeaderSize) * count)) {
            error = "truncated in the sample headers";
            return false;
        }
        for (uint32_t s = 0; s < count; s++) {
            uint64_t h = headers + uint64_t(sampleHeaderSize) * s;
            Sample sm;
            uint32_t bytes = r.u32(h);
            uint8_t type = r.u8(h + 14);
            sm.sixteen = (type & 0x10) != 0;
            uint32_t unit = sm.sixteen ? 2 : 1;
            sm.loop = type & 3;
            if (sm.loop == 3)
                sm.loop = 2;
            sm.loopStart = r.u32(h + 4) / unit;
            sm.loopLength = r.u32(h + 8) / unit;
            sm.volume = std::min<uint8_t>(r.u8(h + 12), 64);
            sm.panning = r.u8(h + 15);
            sm.pitchOffset = int16_t(int8_t(r.u8(h + 16)) * 256 + int8_t(r.u8(h + 13)) * 2);
            if (r.u8(h + 17) == 0xAD) {
                error = "compressed (ADPCM) samples are not supported";
                return false;
            }
            if (!r.fits(data, bytes)) {
                error = "truncated in the sample data";
                return false;
            }
            uint32_t length = bytes / unit;
            sm.data.resize(length);
            int16_t previous = 0;   // delta-coded, 8 or 16 bits
            for (uint32_t i = 0; i < length; i++) {
                if (sm.sixteen)
                    previous = int16_t(uint16_t(previous + r.u16(data + 2 * i)));
                else
                    previous = int8_t(uint8_t(previous + r.u8(data + i)));
                sm.data[i] = previous;
            }
            data += bytes;
            if (sm.loop && (sm.loopLength == 0 || sm.loopStart >= length)) {
                sm.loop = 0;
            } else if (sm.loop && sm.loopStart + sm.loopLength > length) {
                sm.loopLength = length - sm.loopStart;
            }
            in.samples.push_back(std::move(sm));
        }
        next = data;
    } else {
        next = headers;
    }
    return true;
}

// Turns one XM cell into an event of this player, counting what is lost.
Event convertCell(Event x, bool firstRow, uint8_t& speed, uint8_t& tempo, bool lastOrder, uint32_t order,
                  int32_t& jumpTarget, Report& report)
{
    Event e;
    e.note = x.note <= 97 ? x.note : 0;
    e.instrument = x.instrument;
    uint8_t v = x.volume;
    bool commandFree = true;
    uint8_t c = x.command, p = x.parameter;

    // The effect column first.
    switch (c) {
    case 0x00:
        if (p)
            report.note("arpeggio (0xy): dropped");
        break;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x08:
    case 0x0A:
    case 0x0D:
    case 0x11:
        e.command = c;
        e.parameter = p;
        break;
    case 0x04:
        report.note("vibrato (4xy): dropped");
        break;
    case 0x05:
        // The player's 0x05 neither slides nor glides: keep the glide.
        e.command = 0x03;
        report.note("tone portamento with volume slide (5xy): the volume slide dropped");
        break;
    case 0x06:
        e.command = 0x0A;
        e.parameter = p;
        report.note("vibrato with volume slide (6xy): the vibrato dropped");
        break;
    case 0x07:
        report.note("tremolo (7xy): dropped");
        break;
    case 0x09:
        report.note("sample offset (9xx): dropped, notes start at the sample's start");
        break;
    case 0x0B:
        // A jump back in the last order is the song's loop: a break there
        // wraps to the restart position, which is set to the jump's target.
        if (lastOrder && p <= order) {
            e.command = 0x0D;
            e.parameter = 0;
            jumpTarget = p;
        } else if (p == order + 1) {
            e.command = 0x0D;
            e.parameter = 0;
        } else {
            report.note("position jump (Bxx) other than to the next order, or back from a pattern played only in "
                        "the last order: dropped");
        }
        break;
    case 0x0C:
        v = uint8_t(0x10 + std::min<uint8_t>(p, 64));   // set volume: the volume column's job here
        break;
    case 0x0E:
        report.note("extended effects (Exy: fine slides, note cut and delay, loops, ...): dropped");
        break;
    case 0x0F:
        if (firstRow && p) {
            if (p < 0x20)
                speed = p;
            else
                tempo = p;
        } else if (p) {
            report.note("speed and tempo changes (Fxx) after the first row: dropped, the song keeps its first ones");
        }
        break;
    case 0x10:
        report.note("set global volume (Gxx): dropped");
        break;
    case 0x14:
        e.command = 0x14;
        e.parameter = 0;
        if (p)
            report.note("delayed key off (Kxx, xx > 0): the key is released at the row's start");
        break;
    default:
        report.note("effects the player does not know (L, P, R, T, X and others): dropped");
        break;
    }
    commandFree = e.command == 0;

    // The volume column.
    uint8_t h = v >> 4, low = v & 0x0F;
    if (v >= 0x10 && v <= 0x50) {
        e.volume = v;
    } else if ((h == 0x6 || h == 0x7) && low) {
        if (commandFree) {
            e.command = 0x0A;
            e.parameter = h == 0x6 ? low : uint8_t(low << 4);
        } else {
            report.note("volume-column slides with an effect in the same cell: dropped");
        }
    } else if (h == 0xC) {
        e.volume = uint8_t(0xC0 | low);
        report.note("volume-column panning: x * 17 instead of x * 16");
    } else if (h == 0xF) {
        if (commandFree) {
            e.command = 0x03;
            e.parameter = uint8_t(low << 4);
        } else {
            e.volume = 0xF0;   // glides at the speed set last
            report.note("volume-column tone portamento with an effect in the same cell: at the last speed");
        }
    } else if (v > 0x50 && !(h == 0x6 || h == 0x7)) {
        report.note("volume-column fine slides, vibrato and panning slides: dropped");
    }
    return e;
}
}

bool convertXm(const std::vector<uint8_t>& xm, std::vector<uint8_t>& module, std::vector<std::string>& notes,
               std::string& error)
{
    const Reader r{xm};
    Report report;
    if (!r.fits(0, XmHeaderBase + 20) || std::memcmp(xm.data(), XmMagic, XmMagicBytes) != 0) {
        error = "not an Extended Module (no \"Extended Module: \" at the start)";
        return false;
    }
    uint16_t version = r.u16(58);
    if (version < 0x0104) {
        error = "XM version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF) +
                " is not supported (1.04 only)";
        return false;
    }
    uint32_t headerSize = r.u32(60);
    uint32_t songLength = r.u16(64), restart = r.u16(66), channels = r.u16(68);
    uint32_t patternCount = r.u16(70), instrumentCount = r.u16(72), flags = r.u16(74);
    uint8_t speed = uint8_t(std::clamp<uint32_t>(r.u16(76), 1, 31));
    uint8_t tempo = uint8_t(std::clamp<uint32_t>(r.u16(78), 32, 255));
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
    uint32_t kept = std::min(channels, MaxChannels);
    std::vector<uint8_t> orders(&xm[80], &xm[80] + songLength);
    if (restart >= songLength)
        restart = 0;

    // Patterns.
    std::vector<Pattern> patterns(patternCount);
    uint64_t at = XmHeaderBase + headerSize;
    for (uint32_t i = 0; i < patternCount; i++) {
        if (!r.fits(at, 9)) {
            error = "truncated in pattern " + std::to_string(i);
            return false;
        }
        uint32_t headerLength = r.u32(at);
        uint32_t rows = r.u16(at + 5), packed = r.u16(at + 7);
        if (headerLength < 9 || rows < 1 || rows > 256 || !r.fits(at + headerLength, packed)) {
            error = "pattern " + std::to_string(i) + " is malformed or truncated";
            return false;
        }
        Pattern& pt = patterns[i];
        pt.rows = rows;
        pt.cells.assign(size_t(rows) * channels, Event{});
        uint64_t p = at + headerLength, end = p + packed;
        for (size_t cell = 0; packed && cell < pt.cells.size() && p < end; cell++) {
            Event& e = pt.cells[cell];
            uint8_t b = r.u8(p++);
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
    std::vector<Instrument> instruments(instrumentCount);
    for (uint32_t i = 0; i < instrumentCount; i++)
        if (!readInstrument(r, at, instruments[i], at, report, error)) {
            error = "instrument " + std::to_string(i + 1) + ": " + error;
            return false;
        }

    // Sample memory: 8-bit data first, then 16-bit; whatever does not fit
    // the card's 1 MB is made 8-bit, and what still does not fit is dropped.
    uint64_t bytes8 = 0, words16 = 0;
    for (Instrument& in : instruments)
        for (Sample& s : in.samples)
            (s.sixteen ? words16 : bytes8) += s.data.size();
    constexpr uint64_t CardBytes = 1u << 20;
    for (Instrument& in : instruments)
        for (Sample& s : in.samples)
            if (s.sixteen && bytes8 + 2 * words16 > CardBytes - 64) {
                for (int16_t& x : s.data)
                    x = int16_t(x >> 8);
                s.sixteen = false;
                words16 -= s.data.size();
                bytes8 += s.data.size();
                report.note("16-bit samples made 8-bit to fit the card's 1 MB");
            }
    uint32_t fill8 = 0, fill16 = 0;
    uint32_t base16 = uint32_t((bytes8 + 15) / 16 * 16);
    std::vector<uint8_t> block;
    for (Instrument& in : instruments)
        for (Sample& s : in.samples)
            if (!s.sixteen) {
                if (fill8 + s.data.size() > CardBytes - 64) {
                    report.note("samples beyond the card's 1 MB: dropped");
                    s.data.clear();
                }
                s.address = fill8;
                for (int16_t x : s.data)
                    block.push_back(uint8_t(x));
                fill8 += uint32_t(s.data.size());
            }
    block.resize(base16, 0);
    for (Instrument& in : instruments)
        for (Sample& s : in.samples)
            if (s.sixteen) {
                s.address = base16 / 2 + fill16;
                for (int16_t x : s.data) {
                    block.push_back(uint8_t(x));
                    block.push_back(uint8_t(uint16_t(x) >> 8));
                }
                fill16 += uint32_t(s.data.size());
            }
    block.resize((block.size() + 15) / 16 * 16, 0);

    // The song: header, instruments, patterns, sample block.
    module.assign(SongHeaderBytes, 0);
    std::memcpy(module.data(), "SNG", 4);
    int32_t jumpTarget = -1;
    std::vector<std::vector<uint8_t>> packedPatterns(256);
    for (uint32_t number = 0; number < 256; number++) {
        bool played = std::find(orders.begin(), orders.end(), uint8_t(number)) != orders.end();
        if (number >= patterns.size() && !played)
            continue;
        Pattern empty;
        empty.cells.assign(size_t(64) * channels, Event{});
        const Pattern& pt = number < patterns.size() ? patterns[number] : empty;
        if (number >= patterns.size())
            report.note("orders naming absent patterns: played as empty 64-row patterns");
        // A jump back is the song's loop when its pattern is played in the
        // last order only: the break it becomes acts wherever the pattern is.
        uint32_t lastOrderHere = songLength, timesPlayed = 0;
        for (uint32_t o = 0; o < songLength; o++)
            if (orders[o] == number) {
                lastOrderHere = o;
                timesPlayed++;
            }
        bool inLastOrder = lastOrderHere == songLength - 1 && timesPlayed == 1;
        std::vector<uint8_t>& out = packedPatterns[number];
        out.resize(4);
        put32(out, 0, pt.rows);
        for (uint32_t row = 0; row < pt.rows; row++) {
            for (uint32_t ch = 0; ch < kept; ch++) {
                // Speed and tempo set on the first row played are the song's own.
                bool firstRow = row == 0 && number == orders[0];
                Event e = convertCell(pt.cells[size_t(row) * channels + ch], firstRow, speed, tempo, inLastOrder,
                                      lastOrderHere, jumpTarget, report);
                uint8_t flag = uint8_t(ch);
                if (e.note || e.instrument)
                    flag |= 0x20;
                if (e.volume)
                    flag |= 0x40;
                if (e.command || e.parameter)
                    flag |= 0x80;
                if (!(flag & 0xE0))
                    continue;
                out.push_back(flag);
                if (flag & 0x20) {
                    out.push_back(e.note);
                    out.push_back(e.instrument);
                }
                if (flag & 0x40)
                    out.push_back(e.volume);
                if (flag & 0x80) {
                    out.push_back(e.command);
                    out.push_back(e.parameter);
                }
            }
            out.push_back(0);
        }
    }
    if (jumpTarget >= 0)
        restart = uint32_t(jumpTarget) < songLength ? uint32_t(jumpTarget) : 0;

    put32(module, 0x04, songLength);
    put32(module, 0x08, restart);
    put32(module, 0x0C, kept);
    uint32_t highest = 0;
    for (uint32_t n = 0; n < 256; n++)
        if (!packedPatterns[n].empty())
            highest = n + 1;
    put32(module, 0x10, highest);
    put32(module, 0x14, instrumentCount);
    module[0x18] = speed;
    module[0x19] = tempo;
    module[0x1A] = 0x01;
    put32(module, 0x28, uint32_t(MinPeriod));
    put32(module, 0x2C, uint32_t(MaxPeriod));
    std::memset(&module[0x30], 128, 32);
    std::memcpy(&module[0x50], orders.data(), orders.size());
    for (uint32_t i = 0; i < instrumentCount; i++) {
        const Instrument& in = instruments[i];
        size_t rec = module.size();
        put32(module, SongHeaderFixedBytes + 4 * i, uint32_t(rec));
        module.resize(rec + SongInstrumentBytes + SongSampleBytes * in.samples.size(), 0);
        put32(module, rec, uint32_t(in.samples.size()));
        for (uint32_t n = 0; n < 96; n++) {
            uint8_t s = in.sampleMap[n];
            bool empty = s >= in.samples.size() || in.samples[s].data.empty();
            module[rec + InstrumentSampleMap + n] = empty ? NoSample : s;
        }
        put16(module, rec + InstrumentFadeOut, in.fadeOut);
        const Envelope* envelopes[2] = {&in.volume, &in.panning};
        const uint32_t places[2] = {InstrumentVolumeEnvelope, InstrumentPanningEnvelope};
        for (int k = 0; k < 2; k++) {
            const Envelope& e = *envelopes[k];
            size_t base = rec + places[k];
            module[base] = e.last;
            module[base + 1] = e.sustain;
            module[base + 2] = e.loopStart;
            module[base + 3] = e.loopEnd;
            for (uint32_t p = 0; p < 12; p++) {
                put16(module, base + EnvelopePoints + 4 * p, e.length[p]);
                put16(module, base + EnvelopePoints + 4 * p + 2, e.value[p]);
            }
        }
        for (size_t s = 0; s < in.samples.size(); s++) {
            const Sample& sm = in.samples[s];
            size_t at = rec + InstrumentSamples + SongSampleBytes * s;
            uint32_t length = uint32_t(sm.data.size());
            uint32_t end = sm.loop ? sm.loopStart + sm.loopLength - 1 : (length ? length - 1 : 0);
            put24(module, at + SampleStart, sm.address);
            put24(module, at + SampleLoopStart, sm.loop ? sm.address + sm.loopStart : 0);
            put24(module, at + SampleEnd, sm.address + end);
            module[at + SampleMode] =
                uint8_t((sm.sixteen ? 0x04 : 0) | (sm.loop ? 0x08 : 0) | (sm.loop == 2 ? 0x10 : 0));
            module[at + SampleVolume] = sm.volume;
            module[at + SamplePanning] = sm.panning;
            put16(module, at + SamplePitchOffset, uint16_t(sm.pitchOffset));
        }
    }
    for (uint32_t n = 0; n < 256; n++) {
        if (packedPatterns[n].empty())
            continue;
        put32(module, SongHeaderFixedBytes + 512 + 4 * n, uint32_t(module.size()));
        module.insert(module.end(), packedPatterns[n].begin(), packedPatterns[n].end());
    }
    put32(module, 0x1C, uint32_t(module.size()));
    put32(module, 0x20, base16);
    put32(module, 0x24, uint32_t((block.size() - base16) / 2));
    module.insert(module.end(), block.begin(), block.end());

    for (const auto& [what, count] : report.counts)
        notes.push_back(what + (count > 1 ? " (" + std::to_string(count) + " times)" : ""));
    std::string problem = checkModule(module.data(), module.size());
    if (!problem.empty()) {
        error = "the converted module does not check: " + problem;
        return false;
    }
    return true;
}

int convertXmFile(const char* xmPath, const char* outPath)
{
    std::vector<uint8_t> xm, module;
    std::string error;
    std::vector<std::string> notes;
    // An XM is no larger than a module can be, give or take its headers.
    if (!readModuleFile(xmPath, xm, error)) {
        std::fprintf(stderr, "modtool: %s\n", error.c_str());
        return 1;
    }
    if (!convertXm(xm, module, notes, error)) {
        std::fprintf(stderr, "modtool: %s: %s\n", xmPath, error.c_str());
        return 1;
    }
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "modtool: cannot write %s\n", outPath);
        return 1;
    }
    std::printf("%s: %zu bytes, %u orders, %u channels, speed %u, tempo %u\n", outPath, module.size(),
                readU32(&module[4]), readU32(&module[0x0C]), module[0x18], module[0x19]);
    if (notes.empty()) {
        std::printf("Everything was carried over.\n");
    } else {
        std::printf("Dropped or approximated:\n");
        for (const std::string& n : notes)
            std::printf("  - %s\n", n.c_str());
    }
    return 0;
}
