// The software card's mixer: pitch, gain law, panning, loops, ramps, and
// output that does not depend on the block size.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "data/data.h"
#include "tests/music/fixture.h"

using namespace musictest;

namespace {
class Mixer : public Music {};

void cardWith(const std::vector<int8_t>& data, uint32_t voices = 14)
{
    timerReset();
    soundcardPowerOff();
    soundcardReset(voices);
    soundcardUpload(0, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
}

void play(int v, uint32_t start, uint32_t loopStart, uint32_t end, uint8_t mode, uint16_t frequency, uint16_t volume,
          uint8_t panning = 0)
{
    soundcardSetLoop(v, loopStart, end);
    soundcardStartVoice(v, start, mode);
    soundcardSetPanning(v, panning);
    soundcardSetFrequency(v, frequency);
    soundcardMoveVolume(v, volume);
}

std::vector<float> render(uint32_t frames)
{
    std::vector<float> out(2 * size_t(frames));
    soundcardRender(out.data(), frames);
    return out;
}

// Frequency of the left channel from its rising zero crossings (interpolated).
double measuredFrequency(const std::vector<float>& out, size_t skip)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = skip + 1; i < out.size() / 2; i++) {
        float a = out[2 * (i - 1)], b = out[2 * i];
        if (a < 0 && b >= 0) {
            double t = double(i - 1) + a / (a - b);
            if (first < 0)
                first = t;
            last = t;
            crossings++;
        }
    }
    return (crossings - 1) / (last - first) * OutputRate;
}

double largestStep(const std::vector<float>& out, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = from + 1; i < to; i++)
        for (int ch = 0; ch < 2; ch++)
            m = std::max(m, double(std::fabs(out[2 * i + ch] - out[2 * (i - 1) + ch])));
    return m;
}
}

TEST_F(Mixer, LoopedSamplePlaysFTimesRateOver1024SamplesPerSecond)
{
    std::vector<int8_t> triangle;   // 0..32 rising: back and forth it is a 64-step triangle
    for (int i = 0; i <= 32; i++)
        triangle.push_back(int8_t(-96 + 6 * i));
    struct Case {
        uint32_t voices;
        uint16_t frequency;
        bool bidirectional;
    };
    const Case cases[] = {{14, 194, false}, {14, 3000, false}, {32, 1000, false}, {14, 194, true}, {20, 2470, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.voices) + " voices, F " + std::to_string(c.frequency));
        if (c.bidirectional) {
            cardWith(triangle, c.voices);
            play(3, 0, 0, 32, VoiceLooped | VoiceBidirectional, c.frequency, 0xE000);
        } else {
            cardWith(modbuild::sineCycle(64), c.voices);
            play(3, 0, 0, 63, VoiceLooped, c.frequency, 0xE000);
        }
        double rate = double(CardMixRate) / c.voices;
        double expected = c.frequency * rate / 1024 / 64;   // the loop is 64 samples long either way
        EXPECT_NEAR(measuredFrequency(render(2 * OutputRate), 100), expected, expected * 2e-4);
    }
}

TEST_F(Mixer, GainIsTheVolumeTablesLevelOver256)
{
    load(basicSong(1));
    const uint16_t* table = Player->volumeTable;
    cardWith(std::vector<int8_t>(32, 64));   // 0.5 of full scale
    for (uint32_t level : {1u, 3u, 64u, 128u, 200u, 255u}) {
        // The ramp ends on the target's high byte; the next tick's move sets the rest.
        play(0, 0, 0, 31, VoiceLooped, 512, table[level]);
        render(100);
        soundcardMoveVolume(0, table[level]);
        std::vector<float> out = render(200);
        EXPECT_EQ(out[2 * 199], 0.5f * float(level) / 256.0f) << level;
        EXPECT_EQ(out[2 * 199 + 1], 0.0f);
        soundcardStopVoice(0, 0);
        soundcardFadeToSilence(0);
        render(100);
    }
    // Small changes of volume act within SmoothSamples, large ones within FadeSamples.
    play(0, 0, 0, 31, VoiceLooped, 512, table[128]);
    render(FadeSamples);
    soundcardMoveVolume(0, table[200]);
    std::vector<float> out = render(SmoothSamples + 1);
    EXPECT_LT(out[2 * (SmoothSamples - 1)], 0.5f * 200 / 256);
    EXPECT_EQ(out[2 * SmoothSamples], 0.5f * 200 / 256);
    soundcardMoveVolume(0, table[16]);
    out = render(FadeSamples + 1);
    EXPECT_LT(out[2 * SmoothSamples], 0.5f * 200 / 256);
    EXPECT_GT(out[2 * SmoothSamples], 0.5f * 16 / 256);
    EXPECT_EQ(out[2 * FadeSamples], 0.5f * 16 / 256);
}

// 16-bit voices read signed little-endian values; their addresses count values.
TEST_F(Mixer, SixteenBitData)
{
    std::vector<int8_t> data(16, 0);
    for (int i = 0; i < 16; i++) {   // 16-bit values 0x2000 (a quarter of full scale) from byte 16 on
        data.push_back(0x00);
        data.push_back(0x20);
    }
    cardWith(data);
    play(0, 8, 8, 23, VoiceLooped | Voice16Bit, 512, 0xF000);
    std::vector<float> out = render(200);
    EXPECT_EQ(out[2 * 199], 0.25f);
}

TEST_F(Mixer, SixteenPanPositionsAtConstantPower)
{
    cardWith(std::vector<int8_t>(32, 64));
    for (uint8_t p = 0; p < 16; p++) {
        play(0, 0, 0, 31, VoiceLooped, 512, 0xF000, p);
        std::vector<float> out = render(200);
        float l = out[2 * 199] / 0.5f, r = out[2 * 199 + 1] / 0.5f;
        EXPECT_NEAR(l * l + r * r, 1.0f, 1e-6f) << int(p);
        if (p == 0) {
            EXPECT_EQ(r, 0.0f);
        } else {
            EXPECT_GT(r, 0.0f);
        }
        if (p == 15) {
            EXPECT_EQ(l, 0.0f);
        }
    }
}

TEST_F(Mixer, LoopsNeverReadPastTheirEnd)
{
    // Loop data at most 40, with 127 around it that must never be heard.
    std::vector<int8_t> data(256, 127);
    for (int i = 0; i < 100; i++)
        data[16 + i] = int8_t((i * 37) % 81 - 40);
    const float limit = 40.0f / 128 * float(soundcardGain(0xF000)) + 1e-6f;
    for (uint8_t mode : {uint8_t(VoiceLooped), uint8_t(VoiceLooped | VoiceBidirectional), uint8_t(0)}) {
        for (uint16_t f : {37, 700, 9000}) {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(f));
            cardWith(data);
            play(0, 16, 30, 115, mode, f, 0xF000);
            std::vector<float> out = render(48000);
            float peak = 0;
            for (float x : out)
                peak = std::max(peak, std::fabs(x));
            EXPECT_LE(peak, limit);
            EXPECT_EQ((soundcardVoiceControl(0) & VoiceStopped) != 0, mode == 0);
        }
    }
}

TEST_F(Mixer, OneShotStopsAfterItsEndByte)
{
    std::vector<int8_t> data = {10, 20, 30, 40, 50, 0, 100, 100};
    cardWith(data);
    play(0, 0, 0, 5, 0, 1024 * 14 * 48000 / CardMixRate, 0xF000);   // about one sample per output sample
    std::vector<float> out = render(64);
    EXPECT_GT(out[2 * 4], 0.0f);
    EXPECT_TRUE(soundcardVoiceControl(0) & VoiceStopped);
    for (size_t i = 2 * 7; i < out.size(); i++)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(Mixer, ANewSampleStartsOnlyAfterTheOldSoundHasFaded)
{
    std::vector<int8_t> data(64, 64);
    for (int i = 32; i < 64; i++)
        data[size_t(i)] = -64;
    cardWith(data);
    play(0, 0, 0, 31, VoiceLooped, 512, 0xF000);
    render(200);
    // A note start as the driver makes it: stop, fade, loop points, start, volume.
    soundcardStopVoice(0, VoiceLooped | VoiceStop);
    soundcardFadeToSilence(0);
    play(0, 32, 32, 63, VoiceLooped, 512, 0xF000);
    std::vector<float> out = render(3 * FadeSamples);
    for (uint32_t i = 1; i < FadeSamples; i++) {
        ASSERT_GE(out[2 * i], 0.0f) << i;
        ASSERT_LT(out[2 * i], out[2 * (i - 1)]) << i;
    }
    for (uint32_t i = FadeSamples; i < 2 * FadeSamples; i++)
        ASSERT_LE(out[2 * i], 0.0f) << i;
    EXPECT_EQ(out[2 * (2 * FadeSamples + 10)], -0.5f * float(soundcardGain(0xF000)));
}

// A note start through the player: the old note fades, the new one rises from
// the sample's start; no step of the output is larger than the steady
// signal's own (but for the few per cent that the rising gain adds to the
// sine's own slope).
TEST_F(Mixer, NoteStartsAreRamped)
{
    modbuild::Song s;
    s.channelCount = 1;
    s.tempo = 147;
    uint32_t at = s.addSample8(modbuild::sineCycle(32, 120));
    modbuild::Instrument in;
    in.samples.push_back({at, at, at + 31, VoiceLooped, 64, 128, 0});
    s.instruments = {in};
    modbuild::Pattern p;
    for (uint32_t row = 0; row < 64; row += 4) {
        modbuild::Event e{row, 0};
        e.note = 56;
        e.instrument = 1;
        p.events.push_back(e);
    }
    s.patterns = {p};
    s.orders = {0};
    load(s, 0x220);
    startPlayer(0);
    std::vector<float> out(2 * 48000 * 2);
    timerRun(out.data(), 48000 * 2);
    // Row 4 starts at tick 12: the first row's steady stretch comes before it.
    size_t note2 = (uint64_t(65536 + 12 * 20296) * 48000 + TimerRate - 1) / TimerRate;
    double steady = largestStep(out, note2 - 1500, note2);
    EXPECT_GT(steady, 0.01);
    EXPECT_LE(largestStep(out, 0, out.size() / 2), steady * 1.1);
}

TEST_F(Mixer, OutputDoesNotDependOnTheBlockSize)
{
    std::vector<std::vector<float>> outputs;
    for (uint32_t block : {4096u, 64u, 1u}) {
        load(modbuild::busySong(), 0x220);
        startPlayer(0);
        const uint32_t total = 4096 * 60;
        std::vector<float> out(2 * size_t(total));
        for (uint32_t done = 0; done < total; done += block)
            timerRun(out.data() + 2 * size_t(done), block);
        outputs.push_back(out);
    }
    float peak = 0;
    for (float x : outputs[0])
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.1f);
    EXPECT_TRUE(outputs[1] == outputs[0]);
    EXPECT_TRUE(outputs[2] == outputs[0]);
}

// The show's own song, once it is made: a whole pass of it never clips.
TEST_F(Mixer, TheSongDoesNotClip)
{
    std::ifstream file(RAIN_SOURCE_DIR "/data/song.mod", std::ios::binary);
    std::vector<uint8_t> song((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (song.size() < 4 || std::memcmp(song.data(), "SNG", 4) != 0)
        GTEST_SKIP() << "data/song.mod is not a song module yet";
    timerReset();
    soundcardPowerOff();
    Module = song;
    ASSERT_EQ(loadModule(Module.data(), Block, 0x220, FrameInterval), 1);
    startPlayer(0);
    std::vector<float> out(2 * 4096);
    float peak = 0;
    uint32_t orders = 0;
    uint16_t last = getSongPosition();
    for (int block = 0; orders < Player->header.songLength && block < 48000 * 600 / 4096; block++) {
        timerRun(out.data(), 4096);
        for (float x : out)
            peak = std::max(peak, std::fabs(x));
        uint16_t now = getSongPosition();
        if (now >> 8 != last >> 8)
            orders++;
        last = now;
    }
    EXPECT_LT(peak, 1.0f);
}
