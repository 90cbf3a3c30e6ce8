// Lays out the song module: header, instrument records, packed patterns, then
// the delta-coded sample block.
#include "tools/common/bytes.h"
#include "tools/common/event.h"
#include "tools/songbuild/songbuild.h"

namespace songbuild {
namespace {

// The header's fixed offsets below place the order list at 0x50, the instrument offset table at
// 0x150 with 4 bytes per entry, and the pattern offset table at 0x350, so instrument records begin
// straight after them.
constexpr size_t HeaderBytes = 1872;
// Each instrument record is 256 bytes of instrument fields followed by a single 16-byte sample
// record at +0x100.
constexpr size_t InstrumentBytes = 256 + 16;   // one sample each
constexpr uint8_t FlagSet = 0x01, FlagDelta = 0x04;
constexpr uint8_t ModeLoop = 0x08, ModePingPong = 0x10;

// Only the low byte of v is stored, so a speed of 300 would be written as 44.
void put8(std::vector<uint8_t>& m, size_t at, uint32_t v) { m[at] = uint8_t(v); }

// A packed pattern is a 4-byte row count, then, for each of the 64 rows, that row's used events in
// channel order and a zero byte that ends the row. Unused events take no space, so an empty
// pattern is 4 + 64 = 68 bytes.
std::vector<uint8_t> packPattern(const Pattern& p)
{
    std::vector<uint8_t> out(4);
    put32(out, 0, RowsPerPattern);
    for (int r = 0; r < RowsPerPattern; ++r) {
        for (size_t c = 0; c < p.channels.size(); ++c) {
            const Event& e = p.channels[c][size_t(r)];
            if (e.used)
                putEvent(out, uint32_t(c), e.note, e.instrument, e.volume, e.command, e.parameter);
        }
        out.push_back(0);
    }
    return out;
}

// An envelope block is four bytes (the point count minus one, sustain, loop start, loop end) and
// then 4-byte points from +4. Its 52 bytes, 0x6A to 0x9E, hold the 12 points of EnvelopePointsMax.
void putEnvelope(std::vector<uint8_t>& m, size_t at, const Envelope& env, uint16_t flatValue)
{
    if (env.points.empty()) {
        // No envelope: a single held point that changes nothing.
        put8(m, at, 0);
        put8(m, at + 1, 0xFF);
        put8(m, at + 2, 0);
        put8(m, at + 3, 0xFF);
        put16(m, at + 6, flatValue);
        return;
    }
    put8(m, at, uint32_t(env.points.size() - 1));
    put8(m, at + 1, env.sustain);
    put8(m, at + 2, env.loopStart);
    put8(m, at + 3, env.loopEnd);
    for (size_t i = 0; i < env.points.size(); ++i) {
        put16(m, at + 4 + 4 * i, env.points[i].length);
        put16(m, at + 6 + 4 * i, env.points[i].value);
    }
}

}  // namespace

std::vector<uint8_t> buildModule(const Song& song)
{
    auto fail = [&](int line, const std::string& why) {
        throw SourceError{song.file + ":" + std::to_string(line) + ": " + why};
    };
    // Both checks run before any synthesis, so a bad song fails before the costly sample work
    // starts.
    if (song.instruments.empty())
        fail(1, "the song has no instruments");
    for (const Pattern& p : song.patterns)
        if (p.channels.size() != size_t(song.channels))
            fail(p.line, "pattern made before the channel count was set");

    // samples[i] belongs to instruments[i]. A synthesis error propagates out of buildModule as a
    // SourceError.
    std::vector<Sample> samples;
    for (const Instrument& ins : song.instruments)
        samples.push_back(synthesise(song, ins));

    std::vector<std::vector<uint8_t>> packed;
    size_t patternBytes = 0;
    for (const Pattern& p : song.patterns) {
        packed.push_back(packPattern(p));
        patternBytes += packed.back().size();
    }

    size_t sampleBytes = 0;
    for (const Sample& s : samples)
        sampleBytes += s.data.size();
    // The block is rounded up to a multiple of 16 bytes, so 1000 sample bytes take 1008.
    size_t blockBytes = (sampleBytes + 15) / 16 * 16;
    if (blockBytes > 0xFFFFF)
        fail(song.instruments.front().line, "the samples do not fit in the card's memory");

    size_t instrumentsAt = HeaderBytes;
    size_t patternsAt = instrumentsAt + InstrumentBytes * song.instruments.size();
    size_t samplesAt = patternsAt + patternBytes;
    // The buffer starts zero-filled, so unwritten fields and the block's padding read as zero.
    std::vector<uint8_t> m(samplesAt + blockBytes, 0);

    m[0] = 'S';
    m[1] = 'N';
    m[2] = 'G';
    put32(m, 0x04, uint32_t(song.orders.size()));
    put32(m, 0x08, uint32_t(song.restart));
    put32(m, 0x0C, uint32_t(song.channels));
    put32(m, 0x10, uint32_t(song.patterns.size()));
    put32(m, 0x14, uint32_t(song.instruments.size()));
    put8(m, 0x18, uint32_t(song.speed));
    put8(m, 0x19, uint32_t(song.tempo));
    put8(m, 0x1A, FlagSet | FlagDelta);
    put32(m, 0x1C, uint32_t(samplesAt));
    put32(m, 0x20, uint32_t(blockBytes));
    put32(m, 0x24, 0);
    put32(m, 0x28, uint32_t(song.minPeriod));
    put32(m, 0x2C, uint32_t(song.maxPeriod));
    for (size_t c = 0; c < 32; ++c)
        put8(m, 0x30 + c, 128);
    for (size_t i = 0; i < song.orders.size(); ++i)
        put8(m, 0x50 + i, uint32_t(song.orders[i]));

    // cardAddress is each sample's offset in the block. Its start and end are inclusive and its
    // loop start is absolute: a 500-byte first sample spans 0..499, and a second sample with
    // loopStart 300 starts at 500 and loops from 800.
    uint32_t cardAddress = 0;
    for (size_t i = 0; i < song.instruments.size(); ++i) {
        const Instrument& ins = song.instruments[i];
        const Sample& s = samples[i];
        size_t at = instrumentsAt + InstrumentBytes * i;
        put32(m, 0x150 + 4 * i, uint32_t(at));
        put32(m, at, 1);   // one sample; the sample map is all zeros
        put16(m, at + 0x64, ins.fadeOut);
        putEnvelope(m, at + 0x6A, ins.volumeEnvelope, 64);
        putEnvelope(m, at + 0x9E, ins.panningEnvelope, 32);
        size_t rec = at + 0x100;
        uint32_t start = cardAddress, end = cardAddress + uint32_t(s.data.size()) - 1;
        put24(m, rec, start);
        put24(m, rec + 3, s.loop == LoopMode::None ? 0 : start + s.loopStart);
        put24(m, rec + 6, end);
        put8(m, rec + 9, s.loop == LoopMode::None ? 0 : s.loop == LoopMode::Forward ? ModeLoop : ModeLoop | ModePingPong);
        put8(m, rec + 10, ins.volume);
        put8(m, rec + 11, ins.panning);
        put16(m, rec + 12, uint16_t(s.pitchOffset));
        // Delta coding, carried across the whole 8-bit block.
        for (int8_t v : s.data)
            m[samplesAt + cardAddress++] = uint8_t(v);
    }
    // Delta coding runs over the whole block, padding included, so each byte is its difference
    // from the previous byte, even across sample boundaries. For example, 10, 12, -3 become 10, 2,
    // 241 (that is, -15).
    uint8_t previous = 0;
    for (size_t i = 0; i < blockBytes; ++i) {
        uint8_t v = m[samplesAt + i];
        m[samplesAt + i] = uint8_t(v - previous);
        previous = v;
    }

    // Patterns are copied in order after the instrument records, and each one's offset goes into
    // the table at 0x350.
    size_t at = patternsAt;
    for (size_t i = 0; i < packed.size(); ++i) {
        put32(m, 0x350 + 4 * i, uint32_t(at));
        std::copy(packed[i].begin(), packed[i].end(), m.begin() + long(at));
        at += packed[i].size();
    }
    return m;
}

}
