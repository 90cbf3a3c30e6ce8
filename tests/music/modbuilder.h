// A small song module writer for the tests and benchmarks: instruments,
// patterns and samples described as plain records, written in the module
// format the player reads.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/common/event.h"

namespace modbuild {

// One 16-byte sample record; start, loopStart and end are written as 24-bit values, holding byte
// addresses into the 8-bit data as addSample8 returns them.
struct Sample {
    uint32_t start = 0, loopStart = 0, end = 0;   // card addresses
    uint8_t mode = 0;
    uint8_t volume = 64;
    uint8_t panning = 128;
    int16_t pitchOffset = 0;
};

// Up to 12 points, each a length and a value; last is written as the index of the final point, and
// the other bytes are written as stored.
struct Envelope {
    uint8_t last = 0, sustain = 0xFF, loopStart = 0, loopEnd = 0xFF;
    uint16_t length[12] = {};
    uint16_t value[12] = {};
};

// sampleMap has one entry per note, each an index into samples; the constructor gives both
// envelopes a first value.
struct Instrument {
    std::vector<Sample> samples;
    uint8_t sampleMap[96] = {};
    uint16_t fadeOut = 0;
    Envelope volume, panning;
    Instrument()
    {
        volume.value[0] = 64;   // no envelope: full volume held
        panning.value[0] = 32;  // no change
    }
};

// One cell of a pattern; build() writes only events whose channel is below 32.
struct Event {
    uint32_t row;
    uint8_t channel;
    uint8_t note = 0, instrument = 0, volume = 0, command = 0, parameter = 0;
};

struct Pattern {
    uint32_t rows = 64;
    std::vector<Event> events;
};

struct Song {
    uint32_t restartPosition = 0;
    uint32_t channelCount = 4;
    uint8_t speed = 3, tempo = 125;
    uint8_t flags = 1;
    bool deltaCode = false;
    int32_t minPeriod = -18432, maxPeriod = 24576;
    // Filled with 128 for every channel by the constructor below.
    uint8_t channelPanning[32];
    std::vector<uint8_t> orders;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<int8_t> samples8;
    std::vector<int16_t> samples16;

    Song() { std::memset(channelPanning, 128, sizeof channelPanning); }

    // Appends 8-bit data and returns its card address.
    uint32_t addSample8(const std::vector<int8_t>& data)
    {
        // The address is the byte offset before the data are appended: after a 64-byte sample, the
        // next one is given address 64.
        uint32_t at = uint32_t(samples8.size());
        samples8.insert(samples8.end(), data.begin(), data.end());
        return at;
    }
    // The 8-bit part as stored: padded to a multiple of 16 bytes.
    uint32_t bytes8() const { return uint32_t((samples8.size() + 15) / 16 * 16); }
    // Card address (counted in 16-bit values) of 16-bit value i.
    uint32_t address16(uint32_t i) const { return bytes8() / 2 + i; }

    // The header is 1872 bytes: counts from 0x04, speed, tempo and flags at 0x18 to 0x1A, the
    // sample block's offset and sizes at 0x1C to 0x24, period limits, panning at 0x30, 256 orders
    // at 0x50, 128 instrument offsets at 0x150 and 256 pattern offsets at 0x350, ending at 0x750.
    // Instrument records, patterns and then the sample block follow, each offset counted from the
    // module's start.
    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> m(1872, 0);
        // Copies four bytes, the terminating zero included.
        std::memcpy(m.data(), "SNG", 4);
        put32(m, 0x04, uint32_t(orders.size()));
        put32(m, 0x08, restartPosition);
        put32(m, 0x0C, channelCount);
        put32(m, 0x10, uint32_t(patterns.size()));
        put32(m, 0x14, uint32_t(instruments.size()));
        m[0x18] = speed;
        m[0x19] = tempo;
        // Bit value 4 marks the sample block as delta-coded; the other flag bits come from flags.
        m[0x1A] = uint8_t(flags | (deltaCode ? 4 : 0));
        put32(m, 0x28, uint32_t(minPeriod));
        put32(m, 0x2C, uint32_t(maxPeriod));
        std::memcpy(&m[0x30], channelPanning, 32);
        for (size_t i = 0; i < orders.size(); i++)
            m[0x50 + i] = orders[i];
        for (size_t i = 0; i < instruments.size(); i++) {
            const Instrument& in = instruments[i];
            size_t at = m.size();
            put32(m, 0x150 + 4 * i, uint32_t(at));
            // Each instrument record is 256 bytes, followed by 16 bytes for each of its samples.
            m.resize(at + 256 + 16 * in.samples.size(), 0);
            put32(m, at, uint32_t(in.samples.size()));
            std::memcpy(&m[at + 4], in.sampleMap, 96);
            put16(m, at + 0x64, in.fadeOut);
            const Envelope* envs[2] = {&in.volume, &in.panning};
            for (int k = 0; k < 2; k++) {
                // Each envelope is 4 bytes of indices plus 12 points of 4 bytes, 52 (0x34) bytes,
                // so the panning envelope begins at 0x6A + 0x34 = 0x9E.
                size_t e = at + (k == 0 ? 0x6A : 0x9E);
                m[e] = envs[k]->last;
                m[e + 1] = envs[k]->sustain;
                m[e + 2] = envs[k]->loopStart;
                m[e + 3] = envs[k]->loopEnd;
                for (int p = 0; p < 12; p++) {
                    put16(m, e + 4 + 4 * p, envs[k]->length[p]);
                    put16(m, e + 6 + 4 * p, envs[k]->value[p]);
                }
            }
            for (size_t s = 0; s < in.samples.size(); s++) {
                const Sample& sm = in.samples[s];
                size_t r = at + 256 + 16 * s;
                put24(m, r, sm.start);
                put24(m, r + 3, sm.loopStart);
                put24(m, r + 6, sm.end);
                m[r + 9] = sm.mode;
                m[r + 10] = sm.volume;
                m[r + 11] = sm.panning;
                put16(m, r + 12, uint16_t(sm.pitchOffset));
            }
        }
        for (size_t i = 0; i < patterns.size(); i++) {
            const Pattern& p = patterns[i];
            // The offset is taken before the pattern is appended; the pattern starts with its row
            // count.
            put32(m, 0x350 + 4 * i, uint32_t(m.size()));
            m.resize(m.size() + 4);
            put32(m, m.size() - 4, p.rows);
            // Each row writes its events in channel order 0 to 31, however they are listed in
            // events, and then a zero byte.
            for (uint32_t row = 0; row < p.rows; row++) {
                for (uint32_t c = 0; c < 32; c++) {
                    for (const Event& e : p.events)
                        if (e.row == row && e.channel == c)
                            putEvent(m, c, e.note, e.instrument, e.volume, e.command, e.parameter);
                }
                m.push_back(0);
            }
        }
        // The 16-bit part is rounded up to a multiple of 8 values (16 bytes), as the 8-bit part is
        // to 16 bytes.
        uint32_t words = uint32_t((samples16.size() + 7) / 8 * 8);
        // The sample block begins where the last pattern ends.
        put32(m, 0x1C, uint32_t(m.size()));
        put32(m, 0x20, bytes8());
        put32(m, 0x24, words);
        uint8_t previous = 0;
        // Delta coding stores each byte minus the previous one, modulo 256, padding included; for
        // 5 then -3 the stored bytes are 5 and 0xF8, and the first byte is stored as is.
        for (uint32_t i = 0; i < bytes8(); i++) {
            uint8_t b = i < samples8.size() ? uint8_t(samples8[i]) : 0;
            m.push_back(deltaCode ? uint8_t(b - previous) : b);
            previous = b;
        }
        for (uint32_t i = 0; i < words; i++) {
            // 16-bit values are written low byte first and never delta-coded.
            uint16_t w = i < samples16.size() ? uint16_t(samples16[i]) : 0;
            m.push_back(uint8_t(w));
            m.push_back(uint8_t(w >> 8));
        }
        return m;
    }
};

// One period of a sine, `length` samples long, at the given amplitude.
inline std::vector<int8_t> sineCycle(uint32_t length, double amplitude = 100.0)
{
    std::vector<int8_t> v(length);
    for (uint32_t i = 0; i < length; i++)
        v[i] = int8_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * i / length)));
    return v;
}

// A busy 8-channel song: every channel plays looped and one-shot notes on
// every other row, with slides, portamento, panning and a volume envelope.
inline Song busySong(uint32_t orderCount = 4)
{
    Song s;
    s.channelCount = 8;
    s.speed = 3;
    s.tempo = 147;
    s.deltaCode = true;
    // Addresses follow the order of appending: the sine at 0, the noise at 64, the ramp at 64 +
    // 2048 = 2112.
    uint32_t sine = s.addSample8(sineCycle(64, 90));
    std::vector<int8_t> noise(2048);
    uint32_t x = 12345;
    for (auto& n : noise) {
        x = x * 1103515245 + 12345;
        // The high byte of the generator minus 128 spans -128 to 127; dividing by 3 gives -42 to
        // 42.
        n = int8_t(int((x >> 16) & 0xFF) - 128) / 3;
    }
    uint32_t hit = s.addSample8(noise);
    std::vector<int8_t> ramp(33);
    for (int i = 0; i <= 32; i++)
        ramp[size_t(i)] = int8_t(-64 + 4 * i);
    uint32_t tri = s.addSample8(ramp);
    Instrument lead;
    // Two samples: the 64-value sine and the 33-value ramp, the second with a pitch offset of 12 *
    // 256.
    lead.samples.push_back({sine, sine, sine + 63, 0x08, 48, 128, 0});
    lead.samples.push_back({tri, tri, tri + 32, 0x18, 40, 96, 12 * 256});
    for (int n = 0; n < 96; n++)
        lead.sampleMap[n] = n < 48 ? 0 : 1;
    lead.fadeOut = 349;
    lead.volume.last = 5;
    lead.volume.sustain = 2;
    lead.volume.loopStart = 3;
    lead.volume.loopEnd = 5;
    // Six points, so last is 5; the final point has length 0.
    const uint16_t lens[6] = {4, 6, 10, 8, 8, 0}, vals[6] = {0, 64, 48, 40, 20, 10};
    for (int p = 0; p < 6; p++) {
        lead.volume.length[p] = lens[p];
        lead.volume.value[p] = vals[p];
    }
    Instrument drum;
    drum.samples.push_back({hit, 0, hit + 2047, 0x00, 64, 128, 5 * 256});
    drum.panning.last = 2;
    drum.panning.length[0] = 20;
    drum.panning.length[1] = 20;
    drum.panning.value[0] = 0;
    drum.panning.value[1] = 64;
    drum.panning.value[2] = 32;
    s.instruments = {lead, drum};
    Pattern p;
    for (uint32_t row = 0; row < 64; row += 2) {
        for (uint8_t c = 0; c < 8; c++) {
            Event e{row, c};
            // Notes fall from 30 to 69, so both of lead's samples are used: row 2 on channel 1
            // gives 30 + (14 + 5) % 40 = 49, the ramp.
            e.note = uint8_t(30 + (row * 7 + c * 5) % 40);
            // Events number instruments from 1: channels 2 and 5 play drum, the rest lead.
            e.instrument = (c % 3 == 2) ? 2 : 1;
            e.volume = uint8_t(0x20 + (row + c) % 0x30);
            static const uint8_t commands[8] = {0x0A, 0x01, 0x02, 0x00, 0x08, 0x0A, 0x11, 0x00};
            e.command = commands[c];
            // Channel 4 gets row * 4, channel 6 switches between 0x10 and 0x01 every 8 rows, and
            // every other channel gets 0x12.
            e.parameter = c == 4 ? uint8_t(row * 4) : (c == 6 ? (row % 16 < 8 ? 0x10 : 0x01) : 0x12);
            if (row % 8 == 4 && c == 3) {
                e.command = 0x03;
                e.parameter = 0x08;
            }
            p.events.push_back(e);
        }
        // Each written row is followed by an event on the next odd row for channel 1 with note 97.
        Event off{row + 1, 1};
        off.note = 97;
        p.events.push_back(off);
    }
    s.patterns = {p};
    // Every order plays the single pattern 0.
    s.orders.assign(orderCount, 0);
    return s;
}

}
