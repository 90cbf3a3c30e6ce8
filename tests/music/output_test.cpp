// Channel output: volume scaling, fade-out, envelopes, panning and pitch.
#include <cmath>

#include "tests/music/fixture.h"

using namespace musictest;

namespace {
class Output : public Music {
protected:
    // Channel 0 with the instrument's record, key down, fade full.
    ChannelState& channelWith(modbuild::Instrument in, uint32_t port = 0x220)
    {
        in.samples = {{0, 0, 31, 0x08, 64, 128, 0}};
        modbuild::Song s = basicSong(1);
        s.instruments = {in};
        load(s, port);
        startPlayer(0);
        ChannelState& c = Player->channels[0];
        c.instrument = at(Player->header.instruments[0]);
        c.keyHeld = true;
        c.fade = FadeFull;
        return c;
    }
    // One tick's output for a channel volume of 64 (128 after scaling).
    static int volumeTick(ChannelState& c)
    {
        c.tickVolume = 64;
        c.tickPanning = 128;
        channelOutput(c);
        return c.tickVolume;
    }
    static std::vector<int> volumeTicks(ChannelState& c, int n)
    {
        std::vector<int> v;
        for (int i = 0; i < n; i++)
            v.push_back(volumeTick(c));
        return v;
    }
};

void setEnvelope(modbuild::Envelope& e, std::vector<uint16_t> lengths, std::vector<uint16_t> values, uint8_t sustain,
                 uint8_t loopStart, uint8_t loopEnd)
{
    e.last = uint8_t(values.size() - 1);
    e.sustain = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    for (size_t i = 0; i < values.size(); i++) {
        e.length[i] = i < lengths.size() ? lengths[i] : 0;
        e.value[i] = values[i];
    }
}
}

TEST_F(Output, SustainedEnvelopeRestsThenRunsToItsLastPoint)
{
    // Six points, sustain at 2, loop 3..5: the loop end is the last point, so the loop never runs.
    modbuild::Instrument in;
    setEnvelope(in.volume, {2, 2, 3, 2, 2}, {0, 64, 32, 48, 16, 8}, 2, 3, 5);
    ChannelState& c = channelWith(in);
    EXPECT_EQ(volumeTicks(c, 7), (std::vector<int>{0, 64, 128, 96, 64, 64, 64}));
    c.keyHeld = false;
    EXPECT_EQ(volumeTicks(c, 10), (std::vector<int>{64, 74, 84, 96, 64, 32, 24, 16, 16, 16}));
}

TEST_F(Output, LoopEndRules)
{
    modbuild::Instrument in;
    // Loop 1..3, the loop end's segment 2 ticks long: its value shows for one
    // tick, then the walk goes on at tick 1 of the loop start's segment.
    setEnvelope(in.volume, {1, 2, 2, 2}, {0, 10, 20, 30, 40}, 0xFF, 1, 3);
    ChannelState& c = channelWith(in);
    EXPECT_EQ(volumeTicks(c, 11), (std::vector<int>{0, 20, 30, 40, 50, 60, 30, 40, 50, 60, 30}));
    // A loop end whose segment is 1 tick long is passed without looping.
    setEnvelope(in.volume, {1, 2, 2, 1}, {0, 10, 20, 30, 40}, 0xFF, 1, 3);
    ChannelState& d = channelWith(in);
    EXPECT_EQ(volumeTicks(d, 8), (std::vector<int>{0, 20, 30, 40, 50, 60, 80, 80}));
}

TEST_F(Output, SustainHoldsOnlyOnArrival)
{
    modbuild::Instrument in;
    setEnvelope(in.volume, {4, 4}, {0, 64, 64}, 0, 0xFF, 0xFF);
    ChannelState& c = channelWith(in);
    EXPECT_EQ(volumeTicks(c, 3), (std::vector<int>{0, 0, 0}));
    c.volumeTick = 1;   // on the sustain point, but not arrived there
    EXPECT_EQ(volumeTicks(c, 4), (std::vector<int>{32, 64, 96, 128}));
}

TEST_F(Output, FadeOutAndVolumeScaling)
{
    modbuild::Instrument in;
    in.fadeOut = 349;
    ChannelState& c = channelWith(in);
    c.keyHeld = false;
    for (int t = 0; t < 93; t++)
        volumeTick(c);
    EXPECT_EQ(c.fade, 0x8000 - 93 * 349);
    EXPECT_EQ(volumeTick(c), 1);   // this tick still uses the fade from before
    EXPECT_EQ(c.fade, 0);
    EXPECT_EQ(volumeTick(c), 0);
    EXPECT_EQ(c.outVolume, 0);

    in.fadeOut = 0;
    ChannelState& d = channelWith(in);
    d.keyHeld = false;
    volumeTicks(d, 200);
    EXPECT_EQ(volumeTick(d), 128);
    EXPECT_EQ(d.outVolume, 0xEFFF);

    Player->globalVolume = 32;
    EXPECT_EQ(volumeTick(d), 64);
    EXPECT_EQ(d.outVolume, 0xE000);

    in.volume.value[0] = 32;   // a single point of 32 halves the volume
    ChannelState& e = channelWith(in);
    EXPECT_EQ(volumeTick(e), 64);

    // A channel without an instrument record sends its plain volume.
    ChannelState& plain = Player->channels[1];
    Player->globalVolume = 16;
    plain.tickVolume = 64;
    plain.tickPanning = plain.panning;
    channelOutput(plain);
    EXPECT_EQ(plain.outVolume, 0xE000);
    EXPECT_EQ(plain.outPanning, 8);   // from channel panning 128
}

TEST_F(Output, PanningEnvelopeMovesWithinTheNearerEdge)
{
    struct Case {
        uint16_t envelope;
        uint8_t panning, expected;
    };
    const Case cases[] = {
        {0, 100, 0},   {64, 200, 255}, {48, 200, 227}, {16, 200, 172},   // floor(-27.5) = -28
        {32, 77, 77},  {0, 0, 0},      {64, 0, 0},     {0, 255, 255},   {64, 255, 255},
    };
    for (const Case& k : cases) {
        modbuild::Instrument in;
        in.panning.value[0] = k.envelope;
        ChannelState& c = channelWith(in);
        c.tickVolume = 64;
        c.tickPanning = k.panning;
        channelOutput(c);
        EXPECT_EQ(c.tickPanning, k.expected) << k.envelope << " " << int(k.panning);
        EXPECT_EQ(c.outPanning, k.expected >> 4);
    }
}

TEST_F(Output, PeriodToPitch)
{
    EXPECT_EQ(periodToPitch(0), 6848u);
    EXPECT_EQ(periodToPitch(-3072), 13696u);
    EXPECT_EQ(periodToPitch(3072), 3424u);
    EXPECT_EQ(periodToPitch(0x3000), 428u);
    EXPECT_EQ(periodToPitch(-0x8000), 11131415u);
    EXPECT_EQ(periodToPitch(0x10000), 6848u);   // only the low 16 bits count
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(PitchNibble0[k], uint32_t(std::lround(32768 * std::exp2(-k / 3072.0)))) << k;
        EXPECT_EQ(PitchNibble1[k], uint32_t(std::lround(32768 * std::exp2(-k / 192.0)))) << k;
        EXPECT_EQ(PitchNibble2[k], uint32_t(std::lround(32768 * std::exp2(-k / 12.0)))) << k;
        EXPECT_EQ(PitchNibble3[k], uint32_t(std::lround(11131415 * std::exp2(-4.0 * k / 3)))) << k;
    }
    // The card's frequency control: (pitch * N) div 494, bit 0 cleared; N = 14 here.
    modbuild::Instrument in;
    ChannelState& c = channelWith(in);
    c.tickPeriod = 0;
    channelOutput(c);
    EXPECT_EQ(c.outFrequency, 194);
    c.tickPeriod = -3072;
    channelOutput(c);
    EXPECT_EQ(c.outFrequency, 388);   // 13696 * 14 / 494 = 388.1
    ChannelState& silent = channelWith(in, 0);
    channelOutput(silent);
    EXPECT_EQ(silent.outFrequency, 0);
}
