// The whole song played through the player and the software card: it never
// clips, no order is silent, and the kick lands where the faces flash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "music/music.h"
#include "music/player.h"
#include "platform/platform.h"
#include "platform/soundcard.h"
#include "tests/song/module_read.h"

namespace {

constexpr uint32_t Orders = 51, Rows = 64;
constexpr uint32_t Chunk = 16;   // frames rendered between position checks

// One row of the rendered mix: where it starts and what it holds.
struct RowSound {
    uint64_t start = 0;
    float peak = 0;
    double energy = 0;
    uint64_t frames = 0;
};

struct Render {
    std::vector<RowSound> rows = std::vector<RowSound>(Orders * Rows);
    std::vector<float> low;   // mono mix through a low-pass, for the kick
};

// Renders the song from 0:00 to the end of order 50 at the card's output rate.
const Render& render()
{
    static Render r = [] {
        Render out;
        static std::vector<uint8_t> module;
        alignas(64) static uint8_t block[16384];
        module = songtest::readFile(std::string(RAIN_SOURCE_DIR) + "/data/song.mod");
        timerReset();
        setHeardSampleSource(nullptr);
        soundcardPowerOff();
        if (loadModule(module.data(), block, 0x220, FrameInterval) != 1)
            return out;
        startPlayer(0);
        std::vector<float> buf(2 * Chunk);
        // Low-pass (two one-pole stages at about 150 Hz) of the mono mix.
        const double a = 1.0 - std::exp(-2.0 * 3.14159265358979 * 150.0 / OutputRate);
        double l1 = 0, l2 = 0;
        uint64_t frame = 0;
        int32_t current = -1;
        FILE* wav = std::getenv("SONG_WAV") ? std::fopen(std::getenv("SONG_WAV"), "wb") : nullptr;
        for (;;) {
            timerRun(buf.data(), Chunk);
            uint16_t pos = getSongPosition();
            uint32_t index = (pos >> 8) * Rows + (pos & 0xFF);
            if (current >= 0 && index < uint32_t(current))
                break;   // back at the start: the song is over
            if (int32_t(index) != current && index < out.rows.size()) {
                current = int32_t(index);
                out.rows[index].start = frame;
            }
            RowSound& row = out.rows[size_t(current)];
            for (uint32_t i = 0; i < Chunk; ++i) {
                float L = buf[2 * i], R = buf[2 * i + 1];
                row.peak = std::max(row.peak, std::max(std::fabs(L), std::fabs(R)));
                row.energy += double(L) * L + double(R) * R;
                double mono = 0.5 * (double(L) + R);
                l1 += a * (mono - l1);
                l2 += a * (l1 - l2);
                out.low.push_back(float(l2));
            }
            if (wav)
                std::fwrite(buf.data(), sizeof(float), buf.size(), wav);
            row.frames += Chunk;
            frame += Chunk;
            if (frame > uint64_t(200) * OutputRate)
                break;   // the song is about 167 s: something is wrong
        }
        if (wav)
            std::fclose(wav);
        stopPlayer();
        timerReset();
        soundcardPowerOff();
        Player = nullptr;
        return out;
    }();
    return r;
}

double lowEnergy(const Render& r, uint64_t from, uint64_t frames)
{
    double e = 0;
    for (uint64_t i = from; i < from + frames && i < r.low.size(); ++i)
        e += double(r.low[i]) * r.low[i];
    return e;
}

// How hard a low hit lands on a row: the rise of the low band's RMS level
// from the 30 ms before the row starts to the 60 ms after (the row's notes are
// heard a tick after it is read).
double lowHit(const Render& r, uint32_t order, uint32_t row)
{
    const uint64_t start = r.rows[order * Rows + row].start;
    const uint64_t after = OutputRate * 60 / 1000, before = OutputRate * 30 / 1000;
    return std::sqrt(lowEnergy(r, start, after) / double(after)) -
           std::sqrt(lowEnergy(r, start - before, before) / double(before));
}

TEST(SongRender, EveryRowIsReachedAndNothingClips)
{
    const Render& r = render();
    float loudest = 0;
    for (uint32_t i = 0; i < Orders * Rows; ++i) {
        ASSERT_GT(r.rows[i].frames, 0u) << "row " << i / Rows << ":" << i % Rows << " never heard";
        loudest = std::max(loudest, r.rows[i].peak);
    }
    EXPECT_LT(loudest, 1.0f) << "the mix clips";
    EXPECT_GT(loudest, 0.4f) << "the mix is far too quiet";
}

TEST(SongRender, NoOrderIsSilent)
{
    const Render& r = render();
    for (uint32_t o = 0; o < Orders; ++o) {
        double energy = 0;
        uint64_t frames = 0;
        for (uint32_t row = 0; row < Rows; ++row) {
            energy += r.rows[o * Rows + row].energy;
            frames += r.rows[o * Rows + row].frames;
        }
        double rms = std::sqrt(energy / (2.0 * double(frames)));
        EXPECT_GT(rms, 0.01) << "order " << o;
    }
}

TEST(SongRender, KickLandsOnTheFaceBeats)
{
    const Render& r = render();
    for (uint32_t o : {16u, 17u, 18u, 19u, 44u, 45u, 46u, 47u, 48u, 49u}) {
        for (uint32_t beat = 2; beat < Rows; beat += 8) {
            SCOPED_TRACE("at " + std::to_string(o) + ":" + std::to_string(beat));
            double hit = lowHit(r, o, beat);
            EXPECT_GT(hit, 0.05) << "no low hit on the beat";
            // The beat's hit is the strongest low onset until the next beat.
            for (uint32_t k = 1; k < 8 && beat + k < Rows; ++k)
                EXPECT_GT(hit, 1.4 * lowHit(r, o, beat + k)) << "row " << beat + k;
        }
    }
}

}
