// modtool: prints a song module and renders it to a WAV file.
//
//   modtool FILE [--no-patterns]
//   modtool FILE --render OUT.wav [--from ORDER] [--orders N | --seconds S]
//   modtool --from-xm IN.xm OUT
//
// The module is checked before anything is read from it: a malformed file
// gets a message and exit status 1; a bad command line, exit status 2.
// Rendering runs the player exactly as the program does, on the platform's
// audio clock with the software card.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/modtool/modtool.h"

namespace {
alignas(64) uint8_t StateBlock[16384];

constexpr double MaxSeconds = 24 * 3600;   // a render of at most a day
constexpr unsigned long MaxOrders = 1u << 20;

int usage()
{
    std::fprintf(stderr,
                 "usage: modtool FILE [--no-patterns]\n"
                 "       modtool FILE --render OUT.wav [--from ORDER] [--orders N | --seconds S]\n"
                 "       modtool --from-xm IN.xm OUT\n");
    return 2;
}

int badNumber(const char* flag, const char* text, const char* range)
{
    std::fprintf(stderr, "modtool: %s takes %s, not \"%s\"\n", flag, range, text);
    return 2;
}

// A whole decimal number in [low, high]; nothing else may follow it.
bool parseWhole(const char* text, unsigned long low, unsigned long high, uint32_t& out)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno || *end || v < low || v > high)
        return false;
    out = uint32_t(v);
    return true;
}

// A finite number of seconds in (0, MaxSeconds]; NaN and infinities are refused.
bool parseSeconds(const char* text, double& out)
{
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || errno || !std::isfinite(v) || !(v > 0) || v > MaxSeconds)
        return false;
    out = v;
    return true;
}

int render(std::vector<uint8_t>& module, const std::string& path, uint32_t from, uint32_t orders, double seconds)
{
    if (from >= readU32(&module[4])) {
        std::fprintf(stderr, "modtool: --from %u is past the song's last order (%u)\n", from, readU32(&module[4]) - 1);
        return 2;   // a number out of range for this song: a command-line error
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
    // seconds is checked finite and at most a day, so the count fits.
    uint64_t frames = 0, limit = seconds > 0 ? uint64_t(std::llround(seconds * OutputRate)) : UINT64_MAX;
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
    if (std::strcmp(argv[1], "--from-xm") == 0) {
        if (argc != 4)
            return usage();
        return convertXmFile(argv[2], argv[3]);
    }
    std::string wavPath;
    uint32_t from = 0, orders = 0;
    double seconds = 0;
    bool patterns = true, fromGiven = false;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--no-patterns")
            patterns = false;
        else if (a == "--render" && more)
            wavPath = argv[++i];
        else if (a == "--from" && more) {
            if (!parseWhole(argv[++i], 0, 255, from))
                return badNumber("--from", argv[i], "an order 0..255");
            fromGiven = true;
        } else if (a == "--orders" && more) {
            if (!parseWhole(argv[++i], 1, MaxOrders, orders))
                return badNumber("--orders", argv[i], "a count of orders 1..1048576");
        } else if (a == "--seconds" && more) {
            if (!parseSeconds(argv[++i], seconds))
                return badNumber("--seconds", argv[i], "a number of seconds above 0 and at most 86400");
        } else
            return usage();
    }
    if (orders && seconds > 0) {
        std::fprintf(stderr, "modtool: --orders and --seconds cannot be given together\n");
        return 2;
    }
    if (wavPath.empty() && (fromGiven || orders || seconds > 0)) {
        std::fprintf(stderr, "modtool: --from, --orders and --seconds go with --render\n");
        return 2;
    }
    std::vector<uint8_t> module;
    std::string error;
    if (!readModuleFile(argv[1], module, error)) {
        std::fprintf(stderr, "modtool: %s\n", error.c_str());
        return 1;
    }
    error = checkModule(module.data(), module.size());
    if (!error.empty()) {
        std::fprintf(stderr, "modtool: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!wavPath.empty()) {
        if (orders == 0 && seconds <= 0)
            orders = readU32(&module[4]) - std::min(from, readU32(&module[4]));   // to the song's end
        return render(module, wavPath, from, orders, seconds);
    }
    printModule(module, patterns);
    return 0;
}
