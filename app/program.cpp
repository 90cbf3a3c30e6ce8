// Start-up, memory layout and shutdown.
#include "app/program.h"

#include <cfenv>
#include <cstring>

#include "data/data.h"
#include "music/music.h"
#include "platform/platform.h"
#include "polygon/engine.h"
#include "raycast/lens.h"
#include "raycast/vortex.h"
#include "startup/filters.h"
#include "startup/memory.h"
#include "timeline/pictures.h"
#include "timeline/text.h"
#include "timeline/timeline.h"

#define RAIN_BANNER "rain - 64k intro by qrx, 1997 - played by the rain engine"

// Both messages end in '$', as every string this file passes to printDollarString does.
const char* const StartMessage = RAIN_BANNER "\r\nFINAL VERSION\r\n"
                                             "enter middle digit of your gus port (2?0h) or esc for nosound: $";
const char* const EndMessage = RAIN_BANNER "\r\nplaced ??th at harbourfest 1997 64k intro compo\r\n$";

uint8_t StartupPalette[768];

// For example, entry 10 gets bytes 10,10,10, and entries 63 and up get 63,63,63.
void buildStartupPalette()
{
    // A black-to-white ramp over entries 0..63; everything above is white.
    for (int i = 0; i < 256; i++)
        std::memset(StartupPalette + 3 * i, i < 63 ? i : 63, 3);
}

uint32_t askSoundPort()
{
    // Blocks until Esc (27) or a digit arrives; every other key is ignored.
    for (;;) {
        int key = readKey();
        if (key == 27)
            return 0;
        if (key >= '0' && key <= '9')
            return 0x200 + 16 * uint32_t(key - '0');
    }
}

void programStart(const ProgramSettings& settings)
{
    // Round to nearest, ties to even, for every conversion; the effects rely on it.
    std::fesetround(FE_TONEAREST);

    printDollarString(StartMessage);
    uint32_t port;
    if (settings.port < 0) {
        port = askSoundPort();
    } else {
        port = uint32_t(settings.port);
        // With the port given, the answer is printed instead of prompted: "esc" when sound is off,
        // and only the line break otherwise.
        printDollarString(port ? "\r\n$" : "esc\r\n$");
    }
    if (settings.port < 0)
        printDollarString("\r\n$");

    // The player's state first, then the frames and the effect tables.
    layOutMemory();
    // An outside song replaces the built-in DataSong, and its state goes into PlayerStateBlock,
    // which layOutMemory has just placed.
    loadModule(settings.song ? settings.song : DataSong, PlayerStateBlock, port, FrameInterval);
    buildLensTable(128.0f);
    buildBlobSprite();
    for (uint8_t* f : LayerFrames)
        std::memset(f, 0, FrameBytes);
    hookKeyboard();
    setVideoMode(VideoMode::Graphics);
    buildStartupPalette();
    // The palette must be built before it is uploaded, because uploadPalette reads StartupPalette.
    uploadPalette(256, StartupPalette);
    initPolyEngine();
    buildGlyphIndex();
    clampFullImage1();
    startPlayer(uint32_t(settings.startOrder));
    // The clock is told whether sound is on, with port 0 meaning none.
    startClock(port != 0);
    PostFilterSlots[0] = blurFilter;
    beginTimeline();
}

bool programStep() { return stepTimeline(); }

void programFinish()
{
    // Undoes programStart in reverse order: the clock stops before the player, and text mode
    // returns before the keyboard is released, so the end message prints in text mode.
    stopClock();
    stopPlayer();
    setVideoMode(VideoMode::Text);
    unhookKeyboard();
    printDollarString(EndMessage);
}

void programMain(const ProgramSettings& settings)
{
    programStart(settings);
    // Each step runs one pass of the timeline, until the timeline reports the end.
    while (programStep()) {
    }
    programFinish();
}
