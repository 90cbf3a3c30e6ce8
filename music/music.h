// The music player: module loader, tick sequencer, channel output, sound
// device driver and the timer interrupt that paces the player and the show.
#pragma once
#include <cstdint>

constexpr uint32_t FrameInterval = 16825;   // longest interval between timer interrupts, in counts

// Takes a song module into use (in place). Returns 1, or 0 for a wrong magic.
int loadModule(uint8_t* module, uint8_t* stateBlock, uint32_t port, uint32_t frameInterval);
// Starts the song at the given order and the timer that plays it.
void startPlayer(uint32_t order);
void stopPlayer();
// The song position that is being heard: order in the high byte, row in the
// low byte, always a pair that belongs together.
uint16_t getSongPosition();
