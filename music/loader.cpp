// The song module loader.
#include <cstring>
#include <new>

#include "music/music.h"
#include "music/player.h"
#include "startup/memory.h"

PlayerState* Player = nullptr;

int loadModule(uint8_t* module, uint8_t* stateBlock, uint32_t port, uint32_t frameInterval)
{
    std::memset(stateBlock, 0, PlayerStateBytes);
    Player = new (stateBlock) PlayerState{};
    PlayerState& s = *Player;
    s.port = port;
    s.frameInterval = frameInterval;
    s.masterVolume = 64;
    if (std::memcmp(module, "SNG\0", 4) != 0)
        return 0;

    // The header copy keeps the fixed fields as they are; the offset tables
    // become addresses (all of them, used or not; the module keeps its offsets).
    std::memcpy(&s.header, module, SongHeaderFixedBytes);
    uintptr_t base = reinterpret_cast<uintptr_t>(module);
    for (uint32_t i = 0; i < 128; i++)
        s.header.instruments[i] = base + readU32(module + SongHeaderFixedBytes + 4 * i);
    for (uint32_t i = 0; i < 256; i++)
        s.header.patterns[i] = base + readU32(module + SongHeaderFixedBytes + 512 + 4 * i);

    // Undo the delta coding of the 8-bit samples once: the flag is cleared in
    // the module first, so a second load of the same image leaves them alone.
    uint8_t* samples = module + s.header.sampleDataOffset;
    if (module[offsetof(SongHeader, flags)] & SongFlagDeltaCoded) {
        module[offsetof(SongHeader, flags)] &= uint8_t(~SongFlagDeltaCoded);
        uint8_t sum = 0;
        for (uint32_t i = 0; i < s.header.sampleBytes8; i++) {
            sum = uint8_t(sum + samples[i]);
            samples[i] = sum;
        }
    }

    uploadSamples(samples, s.header.sampleBytes8 + 2 * s.header.sampleWords16);
    buildVolumeTable(s.volumeTable);
    s.loaded = true;
    return 1;
}
