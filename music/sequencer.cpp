// The tick and row sequencer, and the song position.
//
// Rows are decoded straight from the packed pattern data; one tick reads at
// most one row. Periods are in 1/256 semitone, larger is lower.
#include <algorithm>

#include "music/music.h"
#include "music/player.h"
#include "platform/platform.h"

namespace {
constexpr uint8_t EventChannelMask = 0x1F;
constexpr uint8_t EventHasNote = 0x20;
constexpr uint8_t EventHasVolume = 0x40;
constexpr uint8_t EventHasCommand = 0x80;
constexpr uint8_t CommandLimit = 0x34;
constexpr uint8_t VolumeMax = 64;

uint32_t channelCount(const PlayerState& s) { return std::min<uint32_t>(s.header.channelCount, 32); }

int32_t clampPeriod(const PlayerState& s, int32_t period)
{
    if (period <= s.header.minPeriod)
        period = s.header.minPeriod;
    if (period >= s.header.maxPeriod)
        period = s.header.maxPeriod;
    return period;
}

uint8_t volumeSlide(uint8_t value, uint8_t memory)
{
    if (memory >= 0x10)
        return uint8_t(std::min<uint32_t>(VolumeMax, value + (memory >> 4)));
    return uint8_t(value > memory ? value - memory : 0);
}

void tonePortamento(ChannelState& c)
{
    if (c.period < c.portaTarget)
        c.period = std::min(c.period + c.portaSpeed, c.portaTarget);
    if (c.period > c.portaTarget)
        c.period = std::max(c.period - c.portaSpeed, c.portaTarget);
    c.tickPeriod = c.period;
}

// Steps over one packed row: its events and the 0 byte that ends it.
const uint8_t* skipRow(const uint8_t* p)
{
    while (uint8_t flags = *p++) {
        if (flags & EventHasNote)
            p += 2;
        if (flags & EventHasVolume)
            p += 1;
        if (flags & EventHasCommand)
            p += 2;
    }
    return p;
}

void noteHandling(PlayerState& s, ChannelState& c)
{
    PatternEvent& e = s.event;
    s.portaNote = e.command == 0x03 || e.command == 0x05 || e.volume >= 0xF0;
    s.keyOffEvent = false;
    if (e.note == NoteKeyOff || (e.command == 0x14 && e.parameter == 0)) {
        s.keyOffEvent = true;
        c.keyHeld = false;
        if (e.note == NoteKeyOff)
            e.note = 0;
    }
    // A byte above instrumentCount keeps the channel's instrument, yet counts
    // as an instrument given.
    if (e.instrument >= 1 && e.instrument <= s.header.instrumentCount)
        c.instrumentNumber = e.instrument;
    if (c.instrumentNumber == 0)
        return;
    const bool instrumentGiven = e.instrument != 0;
    if (e.note != 0) {
        if (instrumentGiven)
            c.keyHeld = true;
        // Command 0x31 with a non-zero parameter keeps the note from starting,
        // and nothing starts it later.
        if (e.command == 0x31 && e.parameter != 0)
            return;
        if (s.portaNote) {
            c.portaTarget = notePeriod(e.note, c.pitchOffset);
        } else {
            c.noteOnPending = true;
            const uint8_t* record = at(s.header.instruments[c.instrumentNumber - 1]);
            uint32_t index = record[InstrumentSampleMap + e.note - 1];
            if (index >= readU32(record))
                return;   // nothing starts; the pending note-on still cuts the old sound
            const uint8_t* sample = record + InstrumentSamples + SongSampleBytes * index;
            c.active = true;
            c.newSample = true;
            c.start = readU24(sample + SampleStart);
            c.loopStart = readU24(sample + SampleLoopStart);
            c.end = readU24(sample + SampleEnd);
            c.mode = sample[SampleMode];
            if (instrumentGiven) {
                c.instrument = record;
                c.defaultVolume = sample[SampleVolume];
                c.defaultPanning = sample[SamplePanning];
            }
            c.pitchOffset = int16_t(readU16(sample + SamplePitchOffset));
            c.period = c.tickPeriod = c.portaTarget = notePeriod(e.note, c.pitchOffset);
            c.restartOffset = 0;
        }
    }
    if (c.keyHeld && instrumentGiven) {
        c.volume = c.tickVolume = c.defaultVolume;
        if (!(s.header.flags & SongFlagKeepPanning))
            c.panning = c.tickPanning = c.defaultPanning;
        c.fade = FadeFull;
        c.volumePoint = c.panningPoint = 0;
        c.volumeTick = c.panningTick = 0;
    }
    if (s.keyOffEvent && !instrumentGiven && c.instrument && c.instrument[InstrumentVolumeEnvelope] == 0)
        c.fade = 0;   // no envelope to release: silent from this tick on
}

void volumeRowAction(ChannelState& c, uint8_t h, uint8_t x)
{
    if (h >= 0x1 && h <= 0x4)
        c.volume = c.tickVolume = uint8_t((h - 1) * 16 + x);
    else if (h == 0x5)
        c.volume = c.tickVolume = VolumeMax;
    else if (h == 0xC)
        c.panning = c.tickPanning = uint8_t(x * 17);
}

void commandRowAction(PlayerState& s, ChannelState& c, uint8_t command, uint8_t p)
{
    switch (command) {
    case 0x01:
        if (p)
            c.upSpeed = 16 * p;
        break;
    case 0x02:
        if (p)
            c.downSpeed = 16 * p;
        break;
    case 0x03:
        if (p)
            c.portaSpeed = 16 * p;
        break;
    // 0x05 and 0x06 only set the volume-slide memory (used by a later 0x0A
    // with parameter 0); they do not slide themselves, as in the show's player.
    case 0x05:
    case 0x06:
    case 0x0A:
        if (p)
            c.volumeSlide = p;
        break;
    case 0x08:
        c.panning = c.tickPanning = p;
        break;
    case 0x0D:
        // Two breaks in one row move on one order; the last break's row wins.
        if (s.pendingOrder == -1)
            s.pendingOrder = int32_t(s.order + 1);
        s.breakRow = 10 * (p >> 4) + (p & 0x0F);
        break;
    case 0x11:
        if (p)
            c.globalSlide = p;
        break;
    // 0x2D (retrigger) leaves the interval alone: nothing sets it, so it stays
    // 0 and the command is silent, as the show's song was heard. 0x14 (key
    // off, handled with the note) and 0x31 (note held back) have no row action.
    default:
        break;
    }
}

void commandTickAction(PlayerState& s, ChannelState& c)
{
    switch (c.command) {
    case 0x01:
        c.period = c.tickPeriod = clampPeriod(s, c.period - c.upSpeed);
        break;
    case 0x02:
        c.period = c.tickPeriod = clampPeriod(s, c.period + c.downSpeed);
        break;
    case 0x03:
        tonePortamento(c);
        break;
    case 0x0A:
        c.volume = c.tickVolume = volumeSlide(c.volume, c.volumeSlide);
        break;
    case 0x11:
        s.globalVolume = volumeSlide(s.globalVolume, c.globalSlide);
        break;
    default:
        break;
    }
}

// Order change: the pattern of the new order, skipped to the break row.
void changeOrder(PlayerState& s)
{
    if (uint32_t(s.pendingOrder) < s.header.songLength) {
        s.order = uint32_t(s.pendingOrder);
    } else {
        s.order = s.header.restartPosition;
        s.laps++;
    }
    s.pendingOrder = -1;
    const uint8_t* pattern = at(s.header.patterns[s.header.orderList[s.order & 0xFF]]);
    s.rowCount = readU32(pattern);
    s.readPosition = pattern + 4;
    // A break to a row at or past the end of the new pattern starts it at row
    // 0, so that the skip never runs past the pattern's rows.
    if (s.breakRow >= s.rowCount)
        s.breakRow = 0;
    s.row = s.breakRow;
    for (uint32_t r = 0; r < s.breakRow; r++)
        s.readPosition = skipRow(s.readPosition);
    s.breakRow = 0;
}

void readRow(PlayerState& s)
{
    const uint8_t* p = s.readPosition;
    for (uint32_t i = 0; i < channelCount(s); i++) {
        ChannelState& c = s.channels[i];
        PatternEvent& e = s.event;
        e = PatternEvent{};
        c.command = NoCommand;
        if (*p == 0 || (*p & EventChannelMask) != i)
            continue;
        uint8_t flags = *p++;
        if (flags & EventHasNote) {
            e.note = *p++;
            e.instrument = *p++;
        }
        if (flags & EventHasVolume)
            e.volume = *p++;
        if (flags & EventHasCommand) {
            e.command = *p++;
            e.parameter = *p++;
        }
        noteHandling(s, c);
        c.volumeCommand = e.volume >> 4;
        volumeRowAction(c, c.volumeCommand, e.volume & 0x0F);
        if (e.command < CommandLimit) {
            c.command = e.command;
            commandRowAction(s, c, e.command, e.parameter);
        }
    }
    s.readPosition = p + 1;   // the row's 0 byte
    publishPosition(uint16_t((s.order & 0xFF) << 8 | (s.row & 0xFF)));
}
}

int32_t notePeriod(uint32_t note, int32_t pitchOffset)
{
    return int16_t(uint16_t(0x3000 - ((note - 1) * 256 + uint32_t(pitchOffset))));
}

void playerTick()
{
    PlayerState& s = *Player;
    const uint32_t channels = channelCount(s);
    s.rowTick = false;
    for (uint32_t i = 0; i < channels; i++) {
        ChannelState& c = s.channels[i];
        c.tickVolume = c.volume;
        c.tickPanning = c.panning;
        c.tickPeriod = c.period;
    }
    s.tickInRow = uint8_t(s.tickInRow + 1);   // a speed of 0 wraps: 256 ticks per row
    if (s.tickInRow == s.speed) {
        s.tickInRow = 0;
        s.rowTick = true;
        s.row++;
        if (s.pendingOrder == -1 && s.row >= s.rowCount) {
            s.pendingOrder = int32_t(s.order + 1);
            s.breakRow = 0;
        }
        if (s.pendingOrder != -1)
            changeOrder(s);
        readRow(s);
    }
    for (uint32_t i = 0; i < channels; i++) {
        ChannelState& c = s.channels[i];
        // Tick actions run on the ticks after the row tick.
        if (!s.rowTick) {
            if (c.volumeCommand == 0xF)
                tonePortamento(c);
            if (c.command != NoCommand)
                commandTickAction(s, c);
        }
        // 0x2D acts on every tick, the row tick included, whose tick in row is a
        // multiple of the retrigger interval; the interval is never set (see above).
        if (c.command == 0x2D && c.retriggerInterval && s.tickInRow % c.retriggerInterval == 0)
            c.restartOffset = 0;
        channelOutput(c);
    }
    s.ticksRun++;
}

// The song position that is heard. The live program renders audio ahead of
// the moment being heard, so the interrupt records each new position in a
// small ring together with the output sample at which it fell, each entry one
// 64-bit atomic (stamp << 16 | position) so that the order, the row and their
// time are always read together. The reader takes the newest entry whose
// sample has been heard; in a capture and in tests every rendered sample
// counts as heard, so that is simply the latest position. No locks: one
// writer (the interrupt), any number of readers.
void publishPosition(uint16_t position)
{
    PlayerState& s = *Player;
    uint32_t n = s.positionCount.load(std::memory_order_relaxed);
    s.positions[n % PositionRingSize].store(timerSamples() << 16 | position, std::memory_order_release);
    s.positionCount.store(n + 1, std::memory_order_release);
}

uint32_t getSongLaps()
{
    const PlayerState* s = Player;
    return s ? s->laps : 0;
}

uint16_t getSongPosition()
{
    const PlayerState* s = Player;
    if (!s)
        return 0;
    uint32_t n = s->positionCount.load(std::memory_order_acquire);
    if (n == 0)
        return 0;
    uint64_t heard = heardSample();
    uint64_t entry = 0;
    for (uint32_t k = 1; k <= std::min(n, PositionRingSize); k++) {
        entry = s->positions[(n - k) % PositionRingSize].load(std::memory_order_acquire);
        if ((entry >> 16) <= heard)
            break;
    }
    return uint16_t(entry);
}
