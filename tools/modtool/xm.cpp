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
#include "tools/common/bytes.h"
#include "tools/common/event.h"
#include "tools/modtool/modtool.h"
#include "tools/modtool/xm.h"

using namespace xm;

namespace {
constexpr int32_t MinPeriod = -18432;        // XM period 0 in 1/256 semitone
constexpr int32_t MaxPeriod = 24576;
constexpr uint8_t NoSample = 0xFF;           // a map entry that starts nothing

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

bool convertXm(const std::vector<uint8_t>& file, std::vector<uint8_t>& module, std::vector<std::string>& notes,
               std::string& error)
{
    Report report;
    Song song;
    if (!readXm(file, song, report, error))
        return false;
    std::vector<Instrument>& instruments = song.instruments;
    const std::vector<Pattern>& patterns = song.patterns;
    const std::vector<uint8_t>& orders = song.orders;
    const uint32_t songLength = song.songLength, channels = song.channels;
    const uint32_t instrumentCount = uint32_t(instruments.size());
    const uint32_t kept = std::min(channels, MaxChannels);
    uint32_t restart = song.restart;
    uint8_t speed = song.speed, tempo = song.tempo;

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
                if (e.note || e.instrument || e.volume || e.command || e.parameter)
                    putEvent(out, ch, e.note, e.instrument, e.volume, e.command, e.parameter);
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
