// The music player: module loader, tick sequencer, channel output, sound
// device driver and the timer interrupt that paces the player and the show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t FrameInterval = 16825;   // longest interval between timer interrupts, in counts

// Takes a song module into use (in place). Returns 1, or 0 for a wrong magic.
int loadModule(uint8_t* module, uint8_t* stateBlock, uint32_t port, uint32_t frameInterval);
// Starts the song at the given order and the timer that plays it.
void startPlayer(uint32_t order);
void stopPlayer();
// The song position that is being heard: order in the high byte, row in the
// low byte, always a pair that belongs together.
uint16_t getSongPosition();
// How often the song has passed its end (and gone on at its restart position)
// since startPlayer, as computed: this runs ahead of what is heard.
uint32_t getSongLaps();

// ---- Modules from outside ----
// The largest module there can be: 16 MB of samples (card addresses have 24
// bits), 128 instruments with 256 sample records each, and 256 patterns of
// 256 rows with an event on each of 32 channels, plus the header.
constexpr size_t ModuleMaxBytes = 32u << 20;
// Checks everything the loader and the player follow in a module file: the
// header's counts, every offset and length against the file's size, the
// instrument records and envelopes, each pattern of the order list decoded to
// its end, and that none of these overlap the header or the sample block the
// loader rewrites. Returns an empty string for a module that can be played,
// else what is wrong with it.
std::string checkModule(const uint8_t* module, size_t size);
// Reads a module file: a clear error for a folder, a device, an unreadable
// file or one larger than ModuleMaxBytes.
bool readModuleFile(const std::string& path, std::vector<uint8_t>& module, std::string& error);
