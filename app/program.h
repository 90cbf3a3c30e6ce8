// The program's one pass: prompt, loading and tables, the show, shutdown.
#pragma once
#include <cstdint>

struct ProgramSettings {
    int port = -1;         // -1: ask at the prompt
    int startOrder = 0;
    uint8_t* song = nullptr;   // a checked module from outside; null: the show's own
};

// Runs the whole show; returns when it has shut down (after the end message).
void programMain(const ProgramSettings& settings);
// programMain in three steps, for a host that runs the show from its own
// event loop: everything up to the show; one pass of the show's main loop
// (false when it is over); the shutdown with the end message.
void programStart(const ProgramSettings& settings);
bool programStep();
void programFinish();

extern const char* const StartMessage;
extern const char* const EndMessage;
extern uint8_t StartupPalette[768];
void buildStartupPalette();
// Asks for the sound port until Esc (0: no sound) or a digit d (0x200 + 16 d).
uint32_t askSoundPort();
