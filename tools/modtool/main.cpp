// modtool: prints a song module and renders it to a WAV file.
//
//   modtool FILE [--no-patterns]
//   modtool FILE --render OUT.wav [--from ORDER] [--orders N | --seconds S]
//
// The module is checked before anything is read from it: a malformed file
// gets a message and exit status 1. Rendering runs the player exactly as the
// program does, on the platform's audio clock with the software card.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/modtool/modtool.h"

namespace {
alignas(64) uint8_t StateBlock[16384];

int usage()
{
    std::fprintf(stderr,
                 "usage: modtool FILE [--no-patterns]\n"
                 "       modtool FILE --render OUT.wav [--from ORDER] [--orders N | --seconds S]\n");
    return 2;
}

int render(std::vector<uint8_t>& module, const std::string& path, uint32_t from, uint32_t orders, double seconds)
{
    if (from >= readU32(&module[4])) {
        std::fprintf(stderr, "modtool: order %u is past the song's end\n", from);
        return 1;
    }
    if (!loadModule(module.data(), StateBlock, 0x220, FrameInterval))
        return 1;
    WavWriter wav;
    if (!wavOpen(wav, path, OutputRate)) {
        std::fprintf(stderr, "modtool: cannot write %s\n", path.c_str());
        return 1;
    }
    timerReset();
    startPlayer(from);
    constexpr uint32_t Block = 64;
    float out[2 * Block];
    uint64_t frames = 0, limit = seconds > 0 ? uint64_t(seconds * OutputRate) : UINT64_MAX;
    uint32_t changes = 0;
    uint16_t last = getSongPosition();
    // With a count of orders, play until the position has left that many.
    while (frames < limit && (orders == 0 || changes < orders)) {
        uint32_t n = uint32_t(std::min<uint64_t>(Block, limit - frames));
        timerRun(out, n);
        wavWrite(wav, out, n);
        frames += n;
        uint16_t now = getSongPosition();
        if (now >> 8 != last >> 8)
            changes++;
        last = now;
    }
    stopPlayer();
    if (!wavClose(wav)) {
        std::fprintf(stderr, "modtool: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %.2f s from order %u\n", path.c_str(), double(frames) / OutputRate, from);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string wavPath;
    uint32_t from = 0, orders = 0;
    double seconds = 0;
    bool patterns = true;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--no-patterns")
            patterns = false;
        else if (a == "--render" && more)
            wavPath = argv[++i];
        else if (a == "--from" && more)
            from = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--orders" && more)
            orders = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--seconds" && more)
            seconds = std::strtod(argv[++i], nullptr);
        else
            return usage();
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "modtool: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> module((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error = checkModule(module);
    if (!error.empty()) {
        std::fprintf(stderr, "modtool: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!wavPath.empty()) {
        if (orders == 0 && seconds <= 0)
            orders = readU32(&module[4]) - from;   // to the song's end
        return render(module, wavPath, from, orders, seconds);
    }
    printModule(module, patterns);
    return 0;
}
