// Channel output: fade-out, envelopes, global and master volume, panning and
// pitch, turned into the card's volume, panning and frequency values.
#include <algorithm>

#include "music/player.h"

// 32768 * 2^(-k/3072), 32768 * 2^(-k/192), 32768 * 2^(-k/12) and
// 11131415 * 2^(-4k/3), rounded: one nibble of the period each.
const uint32_t PitchNibble0[16] = {32768, 32761, 32753, 32746, 32738, 32731, 32724, 32716,
                                   32709, 32702, 32694, 32687, 32679, 32672, 32665, 32657};
const uint32_t PitchNibble1[16] = {32768, 32650, 32532, 32415, 32298, 32182, 32066, 31950,
                                   31835, 31720, 31606, 31492, 31379, 31266, 31153, 31041};
const uint32_t PitchNibble2[16] = {32768, 30929, 29193, 27554, 26008, 24548, 23170, 21870,
                                   20643, 19484, 18390, 17358, 16384, 15464, 14596, 13777};
const uint32_t PitchNibble3[16] = {11131415, 4417505, 1753088, 695713, 276094, 109568, 43482, 17256,
                                   6848,     2718,    1078,    428,    170,    67,     27,    11};

namespace {
constexpr uint32_t PitchShift = 15;
constexpr uint32_t FrequencyDivisor = 494;
constexpr uint32_t PointBytes = 4;
constexpr uint32_t EnvelopeLast = 0, EnvelopeSustain = 1, EnvelopeLoopStart = 2, EnvelopeLoopEnd = 3;

// One step of an envelope walk; returns the envelope's value for this tick.
// The division of the segment is that of the show's player: a 32-bit product
// over the segment length as a signed 16-bit number (volume) or a signed 8-bit
// number (panning), truncated towards zero. A zero-length segment, which a
// valid module never has, counts as flat.
template <typename Divisor>
int32_t envelopeStep(const uint8_t* env, bool keyHeld, uint32_t& point, uint16_t& tick)
{
    const uint8_t* points = env + EnvelopePoints;
    if (tick != 0 && point == env[EnvelopeLoopEnd])
        point = env[EnvelopeLoopStart];
    int32_t value = int16_t(readU16(points + PointBytes * point + 2));
    if (point == env[EnvelopeLast])
        return value;
    uint16_t length = readU16(points + PointBytes * point);
    int32_t next = int16_t(readU16(points + PointBytes * (point + 1) + 2));
    int32_t divisor = Divisor(length);
    if (divisor != 0)
        value = int16_t(value + (next - value) * int32_t(tick) / divisor);
    if (tick == 0 && keyHeld && point == env[EnvelopeSustain])
        return value;   // resting on the sustain point
    tick++;
    if (tick >= length) {
        tick = 0;
        point++;
    }
    return value;
}
}

uint32_t periodToPitch(int32_t period)
{
    uint32_t q = (uint32_t(period) + 0x8000) & 0xFFFF;
    uint32_t r = PitchNibble3[q >> 12];
    r = uint32_t(uint64_t(r) * PitchNibble2[(q >> 8) & 0xF] >> PitchShift);
    r = uint32_t(uint64_t(r) * PitchNibble1[(q >> 4) & 0xF] >> PitchShift);
    r = uint32_t(uint64_t(r) * PitchNibble0[q & 0xF] >> PitchShift);
    return r;
}

void channelOutput(ChannelState& c)
{
    PlayerState& s = *Player;
    if (const uint8_t* record = c.instrument) {
        uint32_t v = (uint32_t(c.tickVolume) * s.masterVolume) >> 6;
        c.tickVolume = uint8_t((v * s.globalVolume * c.fade) >> 20);
        if (!c.keyHeld) {
            uint16_t fadeOut = readU16(record + InstrumentFadeOut);
            c.fade = uint16_t(c.fade > fadeOut ? c.fade - fadeOut : 0);
        }
        int32_t e = envelopeStep<int16_t>(record + InstrumentVolumeEnvelope, c.keyHeld, c.volumePoint, c.volumeTick);
        c.tickVolume = uint8_t((e * int32_t(c.tickVolume)) >> 6);
        e = envelopeStep<int8_t>(record + InstrumentPanningEnvelope, c.keyHeld, c.panningPoint, c.panningTick);
        int32_t d = e - 32;
        int32_t w = c.tickPanning < 128 ? c.tickPanning : 255 - c.tickPanning;
        c.tickPanning = uint8_t(c.tickPanning + ((d * w) >> 5));   // floor of d * w / 32
    }
    // A volume above the table (only from values outside the module's limits) reads its last entry.
    c.outVolume = s.volumeTable[std::min<uint32_t>(2u * c.tickVolume, 256)];
    c.outPanning = uint8_t(c.tickPanning >> 4);
    uint64_t pitch = periodToPitch(c.tickPeriod);
    c.outFrequency = uint16_t((pitch * s.activeVoices / FrequencyDivisor) & ~uint64_t(1));
}
