// One channel's event in a song module's packed pattern: a flag byte with the
// channel in its low five bits and a bit for each group of fields that
// follows (0x20 note and instrument, 0x40 volume, 0x80 command and
// parameter), then those fields. The zero byte that ends a row is the
// caller's to write.
#pragma once
#include <cstdint>
#include <vector>

inline void putEvent(std::vector<uint8_t>& out, uint32_t channel, uint8_t note, uint8_t instrument,
                     uint8_t volume, uint8_t command, uint8_t parameter)
{
    bool hasNote = note || instrument, hasVolume = volume != 0, hasCommand = command || parameter;
    out.push_back(uint8_t(channel | (hasNote ? 0x20 : 0) | (hasVolume ? 0x40 : 0) | (hasCommand ? 0x80 : 0)));
    if (hasNote) {
        out.push_back(note);
        out.push_back(instrument);
    }
    if (hasVolume)
        out.push_back(volume);
    if (hasCommand) {
        out.push_back(command);
        out.push_back(parameter);
    }
}
