// The module fuzzer: every input goes through the checker; one that passes is
// printed, loaded and played for a few hundred ticks with the software card
// mixing between them. An input that starts as an XM goes through the
// converter instead, and what it makes is played the same way. Any read or write outside the module's bytes or the
// player's buffers stops the run under AddressSanitizer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "platform/platform.h"
#include "platform/soundcard.h"
#include "tools/modtool/modtool.h"

namespace {
alignas(64) uint8_t StateBlock[16384];
constexpr uint32_t Ticks = 300;
constexpr uint32_t FramesPerTick = 16;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The printer writes to stdout; the fuzzer reports on stderr.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

namespace {
// Prints, loads and plays a checked module.
void play(std::vector<uint8_t>& module)
{
    printModule(module, true);
    if (!loadModule(module.data(), StateBlock, 0x220, FrameInterval))
        __builtin_trap();   // the checker passed a module the loader refuses
    timerReset();
    startPlayer(0);
    float out[2 * FramesPerTick];
    for (uint32_t t = 0; t < Ticks; t++) {
        updateVoices();
        playerTick();
        soundcardRender(out, FramesPerTick);
        (void)getSongPosition();
    }
    stopPlayer();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > ModuleMaxBytes)
        return 0;
    // Exact-size copies: the loader decodes in place, and the sanitizer sees
    // the end of the buffer.
    std::vector<uint8_t> input(data, data + size);
    if (size >= 17 && std::memcmp(data, "Extended Module: ", 17) == 0) {
        std::vector<uint8_t> module;
        std::vector<std::string> notes;
        std::string error;
        if (convertXm(input, module, notes, error)) {
            module.shrink_to_fit();
            play(module);
        }
        return 0;
    }
    if (checkModule(data, size).empty())
        play(input);
    return 0;
}
