// The live backend: a window, the keyboard and the audio output (SDL2).
#pragma once
#include <cstdint>
#include <string>

struct LiveConfig {
    bool fullscreen = false;
    int scale = 0;              // 0: the largest that fits the display
    int audioBufferMs = 0;      // 0: the default
    int pictureDelayMs = 0;     // shows the picture this much later (earlier if negative)
    int32_t endPosition = -1;
    uint16_t (*songPosition)() = nullptr;
};

// Checks that a display can be opened; false with a reason if not.
bool liveBegin(const LiveConfig& config, std::string& error);
void liveEnd();

// The audio buffer used when none is asked for, in milliseconds. The picture
// follows the sound at the speaker whatever its size, and the show takes no
// input but Esc, so a large one costs nothing but a quarter second at the
// start; at 120 ms a 2-core machine with 15-20 busy threads ran dry about 8
// times a minute, at 250 ms about once in two minutes.
constexpr int DefaultAudioBufferMs = 250;
