// The live backend: a window, the keyboard and the audio output (SDL2).
#pragma once
#include <cstdint>
#include <string>

struct LiveConfig {
    bool fullscreen = false;
    int scale = 4;
    int32_t endPosition = -1;
    uint16_t (*songPosition)() = nullptr;
};

// Checks that a display can be opened; false with a reason if not.
bool liveBegin(const LiveConfig& config, std::string& error);
void liveEnd();
