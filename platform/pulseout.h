// Audio output through the PulseAudio client library (PipeWire serves the
// same protocol). Unlike SDL's audio, it tells how long a sample handed to it
// takes to reach the speaker, so the picture can follow what is heard.
#pragma once
#include <cstdint>
#include <string>

// Starts a thread that runs the audio clock (timerRun) in blocks and writes
// them to a stream holding about `bufferMs` of sound. False with a reason when
// there is no server or the library is not built in.
bool pulseStart(int bufferMs, std::string& why);
// Stops the thread; no interrupt runs after it returns.
void pulseStop();
// The latest stamp: samples written, the reported latency of the last of
// them, and the steady-clock time (microseconds) it was taken. False before
// the first write.
bool pulseStamp(uint64_t& written, uint64_t& latencyUs, uint64_t& timeUs);
// How many pieces of sound were written (for the live statistics).
uint64_t pulseRequests();
// How often the server found the stream empty (a gap in the sound).
uint64_t pulseUnderruns();
