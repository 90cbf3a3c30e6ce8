// Shared set-up for the music tests: a module built in memory, loaded into a
// state block of its own, with the clock and the card back at power-on.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "platform/platform.h"
#include "platform/soundcard.h"
#include "tests/music/modbuilder.h"

namespace musictest {

inline std::vector<uint8_t> Module;
alignas(64) inline uint8_t Block[16384];

// Builds and loads the song (port 0: no sound).
inline int load(const modbuild::Song& song, uint32_t port = 0)
{
    timerReset();
    setHeardSampleSource(nullptr);
    soundcardPowerOff();
    Module = song.build();
    return loadModule(Module.data(), Block, port, FrameInterval);
}

// One tick as the interrupt runs it.
inline void tick()
{
    updateVoices();
    playerTick();
}
inline void ticks(uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        tick();
}

// Ticks until n more rows have been read; returns the position after each.
inline std::vector<uint16_t> rows(uint32_t n)
{
    std::vector<uint16_t> seen;
    while (seen.size() < n) {
        tick();
        if (Player->rowTick)
            seen.push_back(getSongPosition());
    }
    return seen;
}

inline uint16_t pos(uint32_t order, uint32_t row) { return uint16_t(order << 8 | row); }

// Two channels, one instrument with one looped sample.
inline modbuild::Song basicSong(uint32_t patterns = 2, uint32_t rowsEach = 64)
{
    modbuild::Song s;
    s.channelCount = 2;
    uint32_t at = s.addSample8(modbuild::sineCycle(32));
    modbuild::Instrument in;
    in.samples.push_back({at, at, at + 31, 0x08, 40, 200, 0});
    s.instruments = {in};
    for (uint32_t p = 0; p < patterns; p++) {
        modbuild::Pattern pat;
        pat.rows = rowsEach;
        s.patterns.push_back(pat);
        s.orders.push_back(uint8_t(p));
    }
    return s;
}

class Music : public ::testing::Test {
protected:
    void TearDown() override
    {
        stopPlayer();
        timerReset();
        soundcardPowerOff();
        Player = nullptr;
    }
};

}
