// The video encoder of a capture: an ffmpeg process fed with 320 x 200 grey
// frames on one pipe and 16-bit stereo sound on another, each written by a
// thread of its own from a short queue. The queues hold about one second of
// the show; when they are full the show waits for the encoder (backpressure),
// so memory stays bounded whatever the encoder's speed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/view.h"

// What the video is for.
enum class VideoChoice {
    Standard,   // plays everywhere, small, faster than real time
    High,       // for video sites: larger and sharper, slower than real time
    Lossless,   // an exact archive: the 320 x 200 frames and the sound, bit for bit
};

struct EncoderSettings {
    std::string output;   // .mp4, .mkv or .webm
    uint32_t fpsNum = 60, fpsDen = 1;
    int width = 0, height = 0;   // 0: the choice's own size
    VideoChoice choice = VideoChoice::Standard;
};

// Turns the show's 320 x 200 grey frames into the video's frames: enlarged
// the way the live window does it (platform/view.h) and in limited-range
// yuv420p, ready for the encoder.
struct VideoFrameMaker {
    SharpScaler scaler;
    uint8_t level[256] = {};      // full-range grey to limited-range luma
    std::vector<uint8_t> frame;   // the luma plane, then both chroma planes
};
void prepareVideoFrameMaker(VideoFrameMaker& maker, int width, int height);
void makeVideoFrame(VideoFrameMaker& maker, const uint8_t* grey);

// True when the file name ends in `tail` (lower case), whatever the case.
bool endsWith(const std::string& name, const char* tail);
// The frame size the video is encoded at: the one asked for, else the
// choice's own for the container.
void videoSize(const EncoderSettings& settings, int& width, int& height);
// Checks that the output's container fits the choice; false with a reason.
bool checkVideoOutput(const EncoderSettings& settings, std::string& error);
// The encoder's full command line (settings already checked).
std::vector<std::string> encoderArguments(const EncoderSettings& settings);
// The encoder's usual speed on a two-core machine, in times real time, for
// telling the user up front what to expect.
double typicalEncoderSpeed(const EncoderSettings& settings);

// Starts the encoder. On failure returns false with a one-line reason.
// The program to run is "ffmpeg", looked up on PATH.
bool encoderStart(const EncoderSettings& settings, std::string& error);
// Queue one frame (64000 grey levels) or one frame's sound (interleaved
// 16-bit little-endian stereo). Waits while the queue is full. Returns false
// once the encoder has stopped taking input.
bool encoderSendFrame(std::vector<uint8_t>&& grey);
bool encoderSendSound(std::vector<uint8_t>&& sound);
// Frames the encoder has taken from its pipe so far.
uint64_t encoderFramesTaken();
// Closes both inputs (after the queued data), waits for the encoder to
// finish the file. Returns false with a reason if it failed.
bool encoderFinish(std::string& error);
