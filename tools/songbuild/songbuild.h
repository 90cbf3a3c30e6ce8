// songbuild: turns the readable song source (instruments with their synthesis
// parameters, one-channel tracks, patterns made of tracks, the order list)
// into the song module the player reads.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace songbuild {

constexpr int RowsPerPattern = 64;
constexpr int MaxChannels = 32;
constexpr int EnvelopePointsMax = 12;

// One channel's event in one row, as the module stores it.
struct Event {
    uint8_t note = 0;         // 0 none, 1..96, 97 key off
    uint8_t instrument = 0;   // 0 none
    uint8_t volume = 0;       // volume byte, 0 none
    uint8_t command = 0;
    uint8_t parameter = 0;
    bool used = false;        // the row has an event for the channel
};

// A single channel's 64 rows: the unit a pattern is built from.
struct Track {
    std::vector<Event> rows = std::vector<Event>(RowsPerPattern);
    int line = 0;
};

struct Pattern {
    std::vector<std::vector<Event>> channels;   // [channel][row]
    bool defined = false;
    int line = 0;
};

struct EnvelopePoint {
    uint16_t length = 0;
    uint16_t value = 0;
};

struct Envelope {
    std::vector<EnvelopePoint> points;   // empty: no envelope
    uint8_t sustain = 0xFF;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0xFF;
};

enum class LoopMode { None, Forward, PingPong };

struct Instrument {
    bool defined = false;
    int line = 0;
    std::string name;
    std::string synth;                       // kick, snare, hat, crash, tom, bass, lead, pad, pluck, stab
    std::map<std::string, double> params;    // synthesis parameters given in the source
    std::map<std::string, int> paramLines;
    uint8_t volume = 64;
    uint8_t panning = 128;
    uint16_t fadeOut = 0;
    Envelope volumeEnvelope, panningEnvelope;
};

struct Song {
    std::string file;
    int speed = 6, tempo = 125, restart = 0, channels = 8;
    int minPeriod = -18432, maxPeriod = 24576;
    std::vector<int> orders;
    std::vector<Instrument> instruments;   // index 0 = instrument 1
    std::vector<Pattern> patterns;
    std::map<std::string, Track> tracks;
};

// A synthesised sample, ready for the sample block.
struct Sample {
    std::vector<int8_t> data;
    LoopMode loop = LoopMode::None;
    uint32_t loopStart = 0;    // offset in data
    int16_t pitchOffset = 0;   // relative note x 256 + fine tune
};

// A malformed source or an impossible request: "file:line: reason".
struct SourceError {
    std::string message;
};

Song parseSong(const std::string& text, const std::string& fileName);
// Reads the source file and parses it; an unreadable file is a SourceError too.
Song readSong(const std::string& path);
Sample synthesise(const Song& song, const Instrument& instrument);
std::vector<uint8_t> buildModule(const Song& song);

// Note names: "C-4" is note 49, "C#4" 50; "===" key off (97).
int parseNote(const std::string& token);   // -1 when malformed, 0 for "..."
std::string noteName(int note);

}
