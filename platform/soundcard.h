// The software wavetable card: 32 voices playing from 1 MB of card memory.
//
// It stands in for the wavetable card at the port the user chose. The music
// driver talks to it only through the voice operations below (the card's
// registers, in effect) and only when a port was chosen; with no sound the
// card is never touched and never heard.
//
// Registers act at once: a volume written is the volume read back, a ramp is
// finished as far as the driver can see. What is heard follows the registers
// with short ramps that run in rendered time: every change of volume or
// panning glides, a fade to silence glides down, and a voice started while it
// is still sounding (or still fading) starts its new sample only once that
// sound has faded out. Ticks come between rendered spans, so a tick's voice
// changes all take effect on the same output sample.
#pragma once
#include <cstdint>

constexpr int CardVoices = 32;
constexpr uint32_t CardMemoryBytes = 1u << 20;   // 20-bit card addresses
constexpr uint32_t CardMixRate = 617400;         // mixing steps per second for one voice

// Voice mode bits (the voice control register).
constexpr uint8_t VoiceStopped = 0x01;   // read: the voice has stopped
constexpr uint8_t VoiceStop = 0x03;      // write: stop the voice
constexpr uint8_t Voice16Bit = 0x04;     // 16-bit data (addresses count 16-bit values)
constexpr uint8_t VoiceLooped = 0x08;
constexpr uint8_t VoiceBidirectional = 0x10;
constexpr uint8_t VoiceBackwards = 0x40;   // read: running backwards

// Output ramps, in output samples: a fade to silence and a volume jump of
// 0x1000 or more (a factor of two) take FadeSamples, smaller changes of volume
// or panning SmoothSamples.
constexpr uint32_t FadeSamples = 64;
constexpr uint32_t SmoothSamples = 16;

// Back to power-on: every voice stopped and silent, the given number of
// active voices (14..32; the mixing rate is 617400 / voices steps per second),
// and the card's mixer registered with the platform's audio clock.
void soundcardReset(uint32_t activeVoices);
// Writes bytes into card memory from the address on (stops at the end of the
// card's memory).
void soundcardUpload(uint32_t address, const uint8_t* bytes, uint32_t count);
// Stops the voice where it is (it keeps sounding its current value at its
// current volume, as the card does) and records the mode bits.
void soundcardStopVoice(int voice, uint8_t mode);
// Ramps the voice down to silence.
void soundcardFadeToSilence(int voice);
// True when the voice's volume ramp is finished. The card's registers ramp at
// once; the audible ramp runs in rendered time and holds back any start
// behind it, so a start may always be given when this says so.
bool soundcardRampDone(int voice);
void soundcardSetLoop(int voice, uint32_t loopStart, uint32_t end);
// Starts the voice at the address with the control bits (mode bits, plus
// VoiceBackwards to run backwards). A voice that is still sounding fades out
// first and the new sample begins after the fade.
void soundcardStartVoice(int voice, uint32_t address, uint8_t control);
// The voice control register: VoiceStopped, VoiceBackwards and the mode bits.
uint8_t soundcardVoiceControl(int voice);
void soundcardSetPanning(int voice, uint8_t panning);        // 0 (left) .. 15 (right)
void soundcardSetFrequency(int voice, uint16_t control);      // F: F / 1024 samples per mixing step
// Moves the volume to the target: a change below 0x1000 at once, a larger one
// as the card's ramp, which ends on the target's high byte (within the bounds
// 0x1000..0xFC00).
void soundcardMoveVolume(int voice, uint16_t volume);
uint16_t soundcardVolume(int voice);
// Gain of a volume value: 0 for 0, else 2^((V >> 12) - 15) * (1 + (V & 0xFFF) / 4096).
double soundcardGain(uint16_t volume);
// Bytes taken into card memory since power-off (tests).
uint64_t soundcardUploadedBytes();
// The card's mixer: adds every voice into interleaved stereo floats (full
// scale 1.0, no clipping) at the platform's output rate.
void soundcardRender(float* stereoOut, uint32_t frames);
// Everything back to power-on with no renderer registered (tests).
void soundcardPowerOff();
