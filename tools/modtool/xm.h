// The Extended Module (XM) reader and converter's shared records: an XM as
// read (patterns unpacked, samples decoded) and the report of what the
// conversion leaves out.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xm {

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

struct Event {   // one cell, as in the XM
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

struct Song {
    uint32_t songLength = 1, restart = 0, channels = 1;
    bool linear = true;
    uint8_t speed = 6, tempo = 125;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

constexpr uint32_t MaxChannels = 32;   // channels beyond are dropped

// Reads an XM 1.04 file; false with a reason for one that is malformed or
// truncated. Clamps and counts in the report what this player cannot hold.
bool readXm(const std::vector<uint8_t>& file, Song& song, Report& report, std::string& error);

}
