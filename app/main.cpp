// The program's entry point: the command line, the choice of backend (a live
// window or a headless capture), and a clean way out on Ctrl+C.
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/capture.h"
#include "app/live.h"
#include "app/options.h"
#include "app/program.h"
#include "music/music.h"
#include "platform/platform.h"
#include "platform/terminal.h"

#ifndef RAIN_VERSION
#define RAIN_VERSION "1.0.0"
#endif

namespace {
volatile sig_atomic_t interrupts = 0;

void onInterrupt(int)
{
    // First Ctrl+C: end the show as Esc would (or give up at the prompt);
    // a second one leaves at once. The terminal is put back either way.
    interrupts = interrupts + 1;
    EscapeFlag.store(1);
    if (interrupts == 1)
        captureInterrupted();
    terminalInterrupted();
    if (interrupts > 1) {
        terminalRestore();
        _exit(130);
    }
}

void writeConsole(const char* text, int length)
{
    std::fwrite(text, 1, size_t(length), stdout);
    std::fflush(stdout);
}
}

// A song module from outside, checked to be safe to play from the order given.
static bool readSongFile(const std::string& path, int startOrder, std::vector<uint8_t>& song, std::string& error)
{
    if (!readModuleFile(path, song, error))
        return false;
    error = checkModule(song.data(), song.size());
    if (!error.empty()) {
        error = path + ": cannot be played: " + error;
        if (song.size() >= 17 && std::memcmp(song.data(), "Extended Module: ", 17) == 0)
            error += " (an XM: convert it with modtool --from-xm first)";
        return false;
    }
    uint32_t length;   // the checked song length, 1..256
    std::memcpy(&length, &song[4], 4);
    if (uint32_t(startOrder) >= length) {
        error = path + ": --start " + std::to_string(startOrder) + " is past the song's last order (" +
                std::to_string(length - 1) + ")";
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    // A closed standard descriptor would be handed to the next file or pipe
    // opened (the display connection, say) and read as keys: keep them taken.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // A closed output (rain | head) must not kill the show.
    std::signal(SIGPIPE, SIG_IGN);

    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "rain: %s\n\n%s", error.c_str(), usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("rain %s\n", RAIN_VERSION);
        return 0;
    }

    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    setConsoleHooks(writeConsole, terminalReadKey);

    ProgramSettings settings;
    settings.port = options.port;
    settings.startOrder = options.startOrder;
    static std::vector<uint8_t> song;   // read in place by the player until the end
    if (!options.songFile.empty()) {
        if (!readSongFile(options.songFile, options.startOrder, song, error)) {
            std::fprintf(stderr, "rain: %s\n", error.c_str());
            return 1;
        }
        settings.song = song.data();
    }
    bool capture = !options.capture.empty();
    if (capture) {
        // A capture asks nothing: it has sound unless --nosound says otherwise.
        if (settings.port < 0)
            settings.port = 0x220;
        CaptureConfig c;
        c.output = options.capture;
        c.fpsNum = options.fpsNum;
        c.fpsDen = options.fpsDen;
        c.width = options.width;
        c.height = options.height;
        c.video = options.lossless ? VideoChoice::Lossless
                  : options.highQuality ? VideoChoice::High : VideoChoice::Standard;
        for (const SongShot& s : options.shots)
            c.shots.push_back({s.position, s.file, false});
        c.endPosition = options.endPosition;
        c.songPosition = getSongPosition;
        c.progress = isatty(2) && options.capture != "null";
        if (!captureBegin(c, error)) {
            std::fprintf(stderr, "rain: %s\n", error.c_str());
            return 1;
        }
        // The console shows the messages; the show itself is silent there.
        setConsoleHooks([](const char*, int) {}, terminalReadKey);
    } else {
        LiveConfig c;
        c.fullscreen = options.fullscreen;
        c.scale = options.scale;
        c.audioBufferMs = options.audioBufferMs;
        c.pictureDelayMs = options.pictureDelayMs;
        c.endPosition = options.endPosition;
        c.songPosition = getSongPosition;
        if (!liveBegin(c, error)) {
            std::fprintf(stderr, "rain: %s\n", error.c_str());
            return 1;
        }
    }

    programMain(settings);

    int status = 0;
    if (capture) {
        if (!captureEnd(error)) {
            std::fprintf(stderr, "rain: %s\n", error.c_str());
            status = 1;
        }
    } else {
        liveEnd();
    }
    terminalRestore();
    return status;
}
