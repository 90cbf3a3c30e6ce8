// The sound-device driver: hands each channel's requests and output values to
// the card's voice of the same number.
//
// The card here is the software card of platform/soundcard.h. Its operations
// stand for the register writes of the wavetable card; the port timing, the
// doubled writes and the mix control bits change nothing that is heard and
// have no counterpart. With no sound (port 0) nothing here touches the card.
#include <algorithm>
#include <bit>

#include "music/player.h"
#include "platform/soundcard.h"

namespace {
constexpr uint32_t MinimumVoices = 14;
constexpr uint32_t UploadBlock = 16;
}

void buildVolumeTable(uint16_t* table)
{
    // Linear level L (0..256) to the card's logarithmic volume: exponent
    // 7 + floor(log2 L) in the top nibble, the bits of L below its leading one
    // as a 12-bit mantissa.
    table[0] = 0;
    for (uint32_t level = 1; level < 256; level++) {
        uint32_t b = uint32_t(std::bit_width(level)) - 1;
        table[level] = uint16_t((7 + b) << 12 | ((level << (12 - b)) & 0xFFF));
    }
    table[256] = 0xEFFF;
}

void resetCard(uint32_t voices)
{
    PlayerState& s = *Player;
    if (!s.port)
        return;
    s.activeVoices = std::max(voices, MinimumVoices);
    soundcardReset(s.activeVoices);
}

void uploadSamples(const uint8_t* source, uint32_t count)
{
    if (!Player->port)
        return;
    // Whole 16-byte blocks only; a shorter tail is not sent. The software card
    // keeps no memory across runs, so the block is always uploaded.
    uint32_t blocks = count / UploadBlock;
    for (uint32_t b = 0; b < blocks; b++)
        soundcardUpload(b * UploadBlock, source + b * UploadBlock, UploadBlock);
}

void updateVoices()
{
    PlayerState& s = *Player;
    if (!s.port)
        return;
    uint32_t channels = std::min<uint32_t>(s.header.channelCount, 32);
    // Pass 1: stop and fade every voice that gets a new note.
    for (uint32_t i = 0; i < channels; i++) {
        ChannelState& c = s.channels[i];
        if (c.active && c.noteOnPending) {
            soundcardStopVoice(int(i), uint8_t(c.mode | VoiceStop));
            soundcardFadeToSilence(int(i));
            c.noteOnPending = false;
        }
    }
    // Pass 2: every fade is over before any voice starts again.
    for (uint32_t i = 0; i < channels; i++)
        while (!soundcardRampDone(int(i))) {
        }
    // Pass 3: loop points, starts, and this tick's panning, pitch and volume.
    for (uint32_t i = 0; i < channels; i++) {
        ChannelState& c = s.channels[i];
        int v = int(i);
        if (!c.active) {
            soundcardFadeToSilence(v);
        } else {
            if (c.newSample)
                soundcardSetLoop(v, c.loopStart, c.end);
            if (c.restartOffset != -1) {
                uint32_t address = std::min(c.start + uint32_t(c.restartOffset), c.end - 1);
                soundcardStartVoice(v, address, uint8_t((soundcardVoiceControl(v) & VoiceBackwards) | c.mode));
            }
            if (soundcardVoiceControl(v) & VoiceStopped) {
                soundcardFadeToSilence(v);
            } else {
                soundcardSetPanning(v, c.outPanning);
                soundcardSetFrequency(v, c.outFrequency);
                soundcardMoveVolume(v, c.outVolume);
            }
        }
        c.newSample = false;
        c.restartOffset = -1;
    }
}
