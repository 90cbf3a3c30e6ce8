// A small Extended Module (XM 1.04) writer for the tests: songs described as
// plain records (patterns of cells, instruments with envelopes and samples),
// written the way FastTracker 2 stores them (packed cells, delta-coded
// samples), so that the converter and a reference player can both read them.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xmbuild {

// A zero field means absent, because build() packs only the nonzero bytes of a cell.
struct Cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
};

// Cells are stored row by row, and at() does no bounds check.
struct Pattern {
    uint32_t rows = 64;
    uint32_t channels = 4;
    std::vector<Cell> cells;   // rows x channels, filled by set()
    Pattern(uint32_t r, uint32_t c) : rows(r), channels(c), cells(size_t(r) * c) {}
    Cell& at(uint32_t row, uint32_t channel) { return cells[size_t(row) * channels + channel]; }
};

struct Envelope {
    // build() writes only the first 12 points.
    std::vector<std::pair<uint16_t, uint16_t>> points;   // (tick, value)
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    bool on = false, hasSustain = false, hasLoop = false;
};

struct Sample {
    std::vector<int16_t> data;   // 8-bit samples hold -128..127
    bool sixteen = false;
    // For 16-bit samples, build() doubles these into byte counts.
    uint32_t loopStart = 0, loopLength = 0;   // in samples
    uint8_t loop = 0;                         // 0 none, 1 forward, 2 back and forth
    uint8_t volume = 64, panning = 128;
    int8_t relativeNote = 0, fineTune = 0;
};

struct Instrument {
    std::vector<Sample> samples;
    // Holds the sample index for each of 96 notes; all zeros maps every note to the first sample.
    uint8_t sampleMap[96] = {};
    Envelope volume, panning;
    uint16_t fadeOut = 0;
};

// Writes little-endian and keeps only the low 16 bits of v.
inline void put16(std::vector<uint8_t>& m, uint32_t v)
{
    m.push_back(uint8_t(v));
    m.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& m, uint32_t v)
{
    put16(m, v);
    put16(m, v >> 16);
}
// Writes exactly n bytes, cutting s or padding it with zeros.
inline void text(std::vector<uint8_t>& m, const std::string& s, size_t n)
{
    for (size_t i = 0; i < n; i++)
        m.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

struct Song {
    uint32_t channels = 4;
    uint16_t speed = 6, bpm = 125, restart = 0;
    bool linear = true;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;

    // The layout is: a header whose size, 276, is counted from its own field and includes a
    // 256-byte order table; each packed pattern; then each instrument with its sample headers,
    // followed by their data.
    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> m;
        text(m, "Extended Module: ", 17);
        text(m, "test song", 20);
        m.push_back(0x1A);
        text(m, "rain tests", 20);
        put16(m, 0x0104);
        put32(m, 276);
        put16(m, uint32_t(orders.size()));
        put16(m, restart);
        put16(m, channels);
        put16(m, uint32_t(patterns.size()));
        put16(m, uint32_t(instruments.size()));
        put16(m, linear ? 1 : 0);
        put16(m, speed);
        put16(m, bpm);
        // Only the first 256 orders fit in the table.
        for (size_t i = 0; i < 256; i++)
            m.push_back(i < orders.size() ? orders[i] : 0);
        for (const Pattern& p : patterns) {
            std::vector<uint8_t> packed;
            for (const Cell& c : p.cells) {
                // Every cell is written, even an empty one. The byte 0x80 is combined with bits 1,
                // 2, 4, 8 and 16 for whichever of note, instrument, volume, effect and parameter
                // follow: an empty cell is 0x80, and {49, 1, 0, 0, 0} gives 0x83, 49, 1.
                uint8_t mask = uint8_t((c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) |
                                       (c.effect ? 8 : 0) | (c.parameter ? 16 : 0));
                packed.push_back(uint8_t(0x80 | mask));
                for (uint8_t b : {c.note, c.instrument, c.volume, c.effect, c.parameter})
                    if (b)
                        packed.push_back(b);
            }
            // The pattern header: its length 9, packing type 0, the row count and the packed
            // length.
            put32(m, 9);
            m.push_back(0);
            put16(m, p.rows);
            put16(m, uint32_t(packed.size()));
            m.insert(m.end(), packed.begin(), packed.end());
        }
        for (const Instrument& in : instruments) {
            // An instrument without samples is only its 29-byte header. One with samples has 263
            // bytes, holding the sample-header size 40, the note map and both envelopes.
            put32(m, in.samples.empty() ? 29 : 263);
            text(m, "instrument", 22);
            m.push_back(0);
            put16(m, uint32_t(in.samples.size()));
            if (in.samples.empty())
                continue;
            put32(m, 40);
            m.insert(m.end(), in.sampleMap, in.sampleMap + 96);
            // Writes 12 (tick, value) pairs per envelope, volume first, with unused pairs zero.
            for (const Envelope* e : {&in.volume, &in.panning})
                for (size_t p = 0; p < 12; p++) {
                    put16(m, p < e->points.size() ? e->points[p].first : 0);
                    put16(m, p < e->points.size() ? e->points[p].second : 0);
                }
            m.push_back(uint8_t(in.volume.points.size()));
            m.push_back(uint8_t(in.panning.points.size()));
            for (const Envelope* e : {&in.volume, &in.panning}) {
                m.push_back(e->sustain);
                m.push_back(e->loopStart);
                m.push_back(e->loopEnd);
            }
            // Flag bits: 1 on, 2 sustain, 4 loop.
            for (const Envelope* e : {&in.volume, &in.panning})
                m.push_back(uint8_t((e->on ? 1 : 0) | (e->hasSustain ? 2 : 0) | (e->hasLoop ? 4 : 0)));
            for (int i = 0; i < 4; i++)
                m.push_back(0);   // auto-vibrato
            put16(m, in.fadeOut);
            for (int i = 0; i < 22; i++)
                m.push_back(0);
            for (const Sample& s : in.samples) {
                // 16-bit samples give their length and loop bounds in bytes.
                uint32_t unit = s.sixteen ? 2 : 1;
                put32(m, uint32_t(s.data.size()) * unit);
                put32(m, s.loopStart * unit);
                put32(m, s.loopLength * unit);
                m.push_back(s.volume);
                m.push_back(uint8_t(s.fineTune));
                // The loop type sits in the low bits, and 0x10 marks 16-bit data.
                m.push_back(uint8_t(s.loop | (s.sixteen ? 0x10 : 0)));
                m.push_back(s.panning);
                m.push_back(uint8_t(s.relativeNote));
                m.push_back(0);
                text(m, "sample", 22);
            }
            // All data follows the headers. Each value is stored as its difference from the
            // previous one, wrapping: {0, 100, 90} gives 0, 100, -10, which is 0x00, 0x64, 0xF6 as
            // 8-bit data.
            for (const Sample& s : in.samples) {
                int32_t previous = 0;
                for (int16_t x : s.data) {
                    uint16_t delta = uint16_t(x - previous);
                    previous = x;
                    if (s.sixteen)
                        put16(m, delta);
                    else
                        m.push_back(uint8_t(delta));
                }
            }
        }
        return m;
    }
};

// One cycle of a waveform, `length` samples: 0 sine, 1 square, 2 saw.
inline std::vector<int16_t> cycle(uint32_t length, int shape, double amplitude)
{
    std::vector<int16_t> v(length);
    for (uint32_t i = 0; i < length; i++) {
        double phase = double(i) / length;
        // Any shape other than 0 or 1 is the saw. For example, cycle(4, 1, 10) gives {10, 10, -10,
        // -10}, and cycle(4, 2, 10) gives {-10, -5, 0, 5}.
        double x = shape == 0 ? std::sin(2 * 3.14159265358979323846 * phase) : shape == 1 ? (phase < 0.5 ? 1 : -1)
                                                                                          : 2 * phase - 1;
        v[i] = int16_t(std::lround(amplitude * x));
    }
    return v;
}

// A decaying noise burst (a drum), deterministic.
inline std::vector<int16_t> burst(uint32_t length, double amplitude)
{
    std::vector<int16_t> v(length);
    // An xorshift generator with a fixed seed, so the same length and amplitude always give the
    // same data.
    uint32_t x = 2463534242u;
    for (uint32_t i = 0; i < length; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The decay falls from 1 to about e^-4 ≈ 0.018, and the noise term lies in [-1, 1).
        double decay = std::exp(-4.0 * i / length);
        v[i] = int16_t(std::lround(amplitude * decay * (double(x & 0xFFFF) / 32768.0 - 1.0)));
    }
    return v;
}

}
