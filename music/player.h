// The music player's state record and its internal operations.
//
// The player exists once. Its whole state is one PlayerState record placed in
// the 16 KB block handed to loadModule; Player points at it (tests load a new
// module, or set Player to null, to start afresh).
#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the song module is read in place as little-endian data");

// ---- The song module (read in place) ----
constexpr uint32_t SongHeaderBytes = 1872;
constexpr uint32_t SongInstrumentBytes = 256;   // plus 16 per sample record
constexpr uint32_t SongSampleBytes = 16;
constexpr uint8_t SongFlagKeepPanning = 0x02;
constexpr uint8_t SongFlagDeltaCoded = 0x04;

// Offsets inside an instrument record.
constexpr uint32_t InstrumentSampleMap = 0x04;
constexpr uint32_t InstrumentFadeOut = 0x64;
constexpr uint32_t InstrumentVolumeEnvelope = 0x6A;    // last, sustain, loop start, loop end, 12 points
constexpr uint32_t InstrumentPanningEnvelope = 0x9E;
constexpr uint32_t EnvelopePoints = 4;                 // offset of the points within an envelope
constexpr uint32_t InstrumentSamples = 0x100;

// Offsets inside a sample record.
constexpr uint32_t SampleStart = 0x0;
constexpr uint32_t SampleLoopStart = 0x3;
constexpr uint32_t SampleEnd = 0x6;
constexpr uint32_t SampleMode = 0x9;
constexpr uint32_t SampleVolume = 0xA;
constexpr uint32_t SamplePanning = 0xB;
constexpr uint32_t SamplePitchOffset = 0xC;

inline uint16_t readU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t readU24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t readU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The module's header as the player keeps it: the first 0x150 bytes copied as
// they are, and the two offset tables turned into addresses.
struct SongHeader {
    uint8_t magic[4];
    uint32_t songLength;
    uint32_t restartPosition;
    uint32_t channelCount;
    uint32_t patternCount;
    uint32_t instrumentCount;
    uint8_t initialSpeed;
    uint8_t initialTempo;
    uint8_t flags;
    uint8_t reserved;
    uint32_t sampleDataOffset;
    uint32_t sampleBytes8;
    uint32_t sampleWords16;
    int32_t minPeriod;
    int32_t maxPeriod;
    uint8_t channelPanning[32];
    uint8_t orderList[256];
    uintptr_t instruments[128];   // instrumentOffsets + module address
    uintptr_t patterns[256];      // patternOffsets + module address
};
constexpr uint32_t SongHeaderFixedBytes = 0x150;   // the part copied as it is
static_assert(offsetof(SongHeader, initialSpeed) == 0x18 && offsetof(SongHeader, sampleDataOffset) == 0x1C &&
              offsetof(SongHeader, channelPanning) == 0x30 && offsetof(SongHeader, orderList) == 0x50 &&
              offsetof(SongHeader, instruments) == SongHeaderFixedBytes);

struct PatternEvent {
    uint8_t note;         // 0 none, 1..96, 97 key off
    uint8_t instrument;   // 0 none
    uint8_t volume;       // volume byte, 0 none
    uint8_t command;
    uint8_t parameter;
};

constexpr uint8_t NoteKeyOff = 97;
constexpr uint8_t NoCommand = 0xFF;
constexpr uint16_t FadeFull = 0x8000;

struct ChannelState {
    bool active;
    uint32_t start;
    uint32_t end;
    uint32_t loopStart;
    uint8_t mode;
    bool noteOnPending;
    bool newSample;
    int32_t restartOffset;
    uint16_t outFrequency;
    uint16_t outVolume;
    uint8_t outPanning;
    uint8_t volume;
    uint8_t tickVolume;
    uint8_t panning;
    uint8_t tickPanning;
    int32_t period;
    int32_t tickPeriod;
    uint8_t instrumentNumber;
    const uint8_t* instrument;   // the record whose envelopes and fade-out apply
    int16_t pitchOffset;
    bool keyHeld;
    uint16_t fade;
    uint32_t volumePoint;
    uint16_t volumeTick;
    uint32_t panningPoint;
    uint16_t panningTick;
    uint8_t defaultVolume;
    uint8_t defaultPanning;
    uint8_t command;
    uint8_t volumeCommand;
    int32_t portaTarget;
    int32_t portaSpeed;
    uint8_t volumeSlide;
    uint8_t globalSlide;
    int32_t upSpeed;
    int32_t downSpeed;
    uint8_t retriggerInterval;   // command 0x2D; never set (see the sequencer)
};

// Heard positions: the interrupt publishes each new position with the output
// sample at which it fell; see getSongPosition.
constexpr uint32_t PositionRingSize = 64;

struct PlayerState {
    // Loader.
    uint32_t port;
    uint32_t frameInterval;
    uint8_t masterVolume;
    bool loaded;
    SongHeader header;
    // Sequencer.
    uint8_t globalVolume;
    uint8_t tickInRow;
    uint8_t speed;
    bool rowTick;
    uint32_t row;
    const uint8_t* readPosition;
    uint32_t rowCount;
    uint32_t order;
    int32_t pendingOrder;
    uint32_t breakRow;
    PatternEvent event;
    bool portaNote;
    bool keyOffEvent;
    ChannelState channels[32];
    // Sound-device driver.
    uint32_t activeVoices;   // N; 0 with no sound
    uint16_t volumeTable[257];
    // Timer.
    uint32_t tickPeriod;
    uint32_t countdown;
    uint32_t currentInterval;
    bool busy;
    uint32_t ticksRun;       // ticks computed since startPlayer
    uint32_t ticksDropped;   // ticks that found the previous one still running
    uint32_t laps;           // times the song has passed its end since startPlayer
    // Song position.
    std::atomic<uint32_t> positionCount;   // entries published so far
    std::atomic<uint64_t> positions[PositionRingSize];
};
inline const uint8_t* at(uintptr_t address) { return reinterpret_cast<const uint8_t*>(address); }

static_assert(sizeof(PlayerState) <= 16384, "the player's state must fit its 16 KB block");

extern PlayerState* Player;

// Sequencer (sequencer.cpp).
void playerTick();
// Starts the position record over with the given position (startPlayer).
void publishPosition(uint16_t position);
// Period of note n (1..96) with a pitch offset, in 16 bits, as a signed value.
int32_t notePeriod(uint32_t note, int32_t pitchOffset);

// Channel output (output.cpp).
void channelOutput(ChannelState& c);
uint32_t periodToPitch(int32_t period);
extern const uint32_t PitchNibble0[16], PitchNibble1[16], PitchNibble2[16], PitchNibble3[16];

// Sound-device driver (driver.cpp).
void resetCard(uint32_t voices);
void uploadSamples(const uint8_t* source, uint32_t count);
void updateVoices();
void buildVolumeTable(uint16_t* table);

// Timer (timer.cpp).
void startTimer();
void stopTimer();
void timerInterrupt();
