// Headless capture: the show on a virtual clock at a fixed frame rate, to a
// video with sound, a folder of PNG frames with a WAV, a WAV alone, or nowhere.
// The same build gives the same frames and the same sound on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/encoder.h"

struct CaptureShot {
    uint16_t position;
    std::string file;
    bool taken = false;
};

struct CaptureConfig {
    std::string output;          // .mp4/.mkv/.webm, .wav, "null", or a folder
    uint32_t fpsNum = 60, fpsDen = 1;
    int width = 0, height = 0;   // video size; 0: the video choice's own
    VideoChoice video = VideoChoice::Standard;
    std::vector<CaptureShot> shots;
    int32_t endPosition = -1;    // order << 8 | row, or -1
    uint16_t (*songPosition)() = nullptr;
    bool progress = false;       // a progress bar on standard error
};

// Checks the output and starts the encoder; on failure returns false with a
// one-line reason. Installs the capture backend.
bool captureBegin(const CaptureConfig& config, std::string& error);
// Finishes the files (also after an interrupted show). Returns false with a
// reason if anything could not be written.
bool captureEnd(std::string& error);
// Frames written so far.
uint64_t captureFrames();
// For the interrupt handler (async-signal-safe): says at once that the
// capture's file is being finished.
void captureInterrupted();
