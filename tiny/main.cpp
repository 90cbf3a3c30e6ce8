// rain64: the live show alone, small enough to pack into 64 KiB. It asks the
// prompt's question, plays in a window and prints the end message; the blocks
// of data it can make itself are made here at start-up instead of stored.
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/live.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "app/program.h"
#include "tiny/generate.h"

namespace {
volatile sig_atomic_t interrupts = 0;

void onInterrupt(int)
{
    // First Ctrl+C: end the show as Esc would; a second one leaves at once.
    interrupts = interrupts + 1;
    EscapeFlag.store(1);
    terminalInterrupted();
    if (interrupts > 1) {
        terminalRestore();
        _exit(130);
    }
}

void writeConsole(const char* text, int length)
{
    if (write(1, text, size_t(length)) < 0) {
        // A closed output changes nothing for the show.
    }
}
}

int main()
{
    // A closed standard descriptor would be handed to the display connection
    // and read as keys: keep them taken.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    setConsoleHooks(writeConsole, terminalReadKey);

    generateData();
    // RAIN64_DUMP=DIR writes the blocks made at start-up, to compare them
    // with the stored ones.
    if (const char* dir = std::getenv("RAIN64_DUMP"))
        return dumpGeneratedData(dir) ? 0 : 1;

    LiveConfig config;
    std::string error;
    if (!liveBegin(config, error)) {
        std::fprintf(stderr, "rain64: %s\n", error.c_str());
        return 1;
    }
    // RAIN64_START=ORDER starts the song, and so the script, at that order.
    ProgramSettings settings;
    if (const char* start = std::getenv("RAIN64_START")) {
        int order = std::atoi(start);
        if (order > 0 && order <= 50)
            settings.startOrder = order;
    }
    programMain(settings);
    liveEnd();
    terminalRestore();
    return 0;
}
