// The capture backend.
//
// Frame k is the picture composed at song time k / fps; showing it lets one
// frame's time pass on the audio clock, so the sound rendered alongside it is
// exactly the span [k, k + 1) / fps. Video and sound therefore always have the
// same length, whatever ends the show.
#include "app/capture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

#include "base/hash.h"
#include "app/encoder.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {
// The kind is picked by openOutputs from the output's name: "null", a video ending, ".wav",
// ".hashes", or anything else, which is taken as a folder of frames.
enum class Kind { Video, Wav, Frames, Null, Hashes };

// The one capture in progress, reached through cap; captureBegin creates it and captureEnd deletes
// it, so every backend function below needs captureBegin to have succeeded.
struct Capture {
    CaptureConfig config;
    Kind kind = Kind::Null;
    uint64_t frame = 0;
    // The last picture shown, one palette index per pixel (320 x 200); idle shows it again when a
    // pass draws nothing.
    uint8_t lastFrame[64000] = {};
    // Palette index to 8-bit grey, filled by uploadPaletteCapture and used to turn each frame into
    // the encoder's grey frame.
    uint8_t grey[256] = {};
    // Only the first failure's reason is kept in failure; later calls to fail only raise
    // EscapeFlag again.
    bool failed = false;
    std::string failure;
    WavWriter wav;
    FILE* hashes = nullptr;          // Kind::Hashes: one line per frame, then the sound's
    // Chained across calls to hashSound, so the final value covers the whole sound in order.
    uint64_t soundHash = Fnv64Offset;
    uint64_t soundFrames = 0;
    std::string wavPath;
    // Stays 0xFFFF until frame 0 is shown, when showFrame stores the song position.
    uint16_t firstPosition = 0xFFFF;   // the song position of frame 0
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastProgress;
    // Recent (wall time, frames taken) points, for the progress line's speed.
    std::deque<std::pair<std::chrono::steady_clock::time_point, uint64_t>> speedPoints;
};
// Null outside captureBegin and captureEnd; captureFrames and captureEnd check it.
Capture* cap;

// What the interrupt handler prints, made ready before the show starts.
char interruptNote[600];
// Read by the signal handler through captureInterrupted, so it is a volatile sig_atomic_t; 0 means
// print nothing.
volatile sig_atomic_t interruptNoteLength = 0;

void prepareInterruptNote(const std::string& output)
{
    // Cleared first, so a "null" capture leaves the handler silent.
    interruptNoteLength = 0;
    if (output == "null")
        return;
    int n = std::snprintf(interruptNote, sizeof interruptNote,
                          "\nrain: interrupted: finishing %.400s (Ctrl+C again to stop at once)\n", output.c_str());
    // If the text were cut short, snprintf would return the full length; the clamp keeps the
    // length within the buffer, without the terminator.
    interruptNoteLength = n < int(sizeof interruptNote) ? n : int(sizeof interruptNote) - 1;
}

uint64_t sampleAtFrame(uint64_t k)
{
    // The absolute sample count at frame k's boundary, floored. At 30000/1001 fps, frames get
    // sample counts that differ by at most one, but the total up to any frame stays exact, so
    // rounding never builds up.
    return k * OutputRate * cap->config.fpsDen / cap->config.fpsNum;
}

void fail(const std::string& why)
{
    // Only the first reason is kept; the show is always asked to stop through EscapeFlag.
    if (!cap->failed) {
        cap->failed = true;
        cap->failure = why;
    }
    EscapeFlag.store(1);
}

// The hash of the bytes a WAV file's data chunk would hold for this sound.
void hashSound(const float* stereo, uint32_t frames)
{
    // frames counts stereo pairs, so the loop walks 2 * frames interleaved samples. Each one is
    // hashed as two little-endian bytes, the order a WAV data chunk stores them in.
    for (uint32_t i = 0; i < frames * 2; i++) {
        uint16_t v = uint16_t(sampleTo16(stereo[i]));
        const uint8_t le[2] = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
        cap->soundHash = fnv1a64(le, 2, cap->soundHash);
    }
    cap->soundFrames += frames;
}

const char* const EncoderStopped = "the video encoder stopped (ffmpeg's messages above say why)";

// Lets one frame's time pass: runs the timer and the card for exactly the
// samples up to the next frame boundary and sends them to the sound output.
void advanceOneFrame()
{
    // The target comes from the absolute frame number, not from the previous frame's length, so n
    // takes up any earlier rounding.
    uint64_t target = sampleAtFrame(cap->frame + 1);
    uint32_t n = uint32_t(target - timerSamples());
    std::vector<float> sound(size_t(n) * 2);
    timerRun(sound.data(), n);
    // Raised after the sound is run, so the next call computes the boundary after this one.
    cap->frame++;
    if (cap->kind == Kind::Video) {
        // The same 16-bit samples as the WAV output, so that a lossless
        // video holds exactly the sound of a WAV capture.
        std::vector<uint8_t> bytes(sound.size() * 2);
        for (size_t i = 0; i < sound.size(); i++) {
            uint16_t v = uint16_t(sampleTo16(sound[i]));
            bytes[i * 2] = uint8_t(v);
            bytes[i * 2 + 1] = uint8_t(v >> 8);
        }
        // Once a failure is recorded, nothing more is queued; the show still advances until
        // EscapeFlag ends it.
        if (!cap->failed && !encoderSendSound(std::move(bytes)))
            fail(EncoderStopped);
    } else if (cap->wav.file && !cap->failed) {
        // wav.file is open only for Wav and Frames captures, so Null and Hashes fall through.
        if (!wavWrite(cap->wav, sound.data(), n))
            fail("cannot write " + cap->wavPath + ": " + std::strerror(errno));
    } else if (cap->kind == Kind::Hashes) {
        hashSound(sound.data(), n);
    }
}

// Frames to seconds at the capture's rate: 3600 frames at 60/1 fps is 60.0 s.
double showSeconds(uint64_t frames) { return double(frames) * cap->config.fpsDen / cap->config.fpsNum; }

std::string clockText(double seconds)
{
    char text[32];
    // Rounded to the nearest second: 59.6 s becomes 60 and prints as "1:00".
    int s = int(seconds + 0.5);
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

// Frames that have reached their destination: for a video, those the encoder
// has taken (the show runs ahead of it by at most its queue).
uint64_t framesDone() { return cap->kind == Kind::Video ? encoderFramesTaken() : cap->frame; }

void drawProgress(bool final)
{
    if (!cap->config.progress || !cap->config.songPosition)
        return;
    auto now = std::chrono::steady_clock::now();
    // Redrawn at most four times a second, except for the last line.
    if (!final && now - cap->lastProgress < std::chrono::milliseconds(250))
        return;
    cap->lastProgress = now;
    uint16_t p = cap->config.songPosition();
    // Share of the show done, from the song position between the first frame
    // and the end.
    int first = (cap->firstPosition >> 8) * 64 + (cap->firstPosition & 0xFF);
    int last = cap->config.endPosition >= 0 ? (cap->config.endPosition >> 8) * 64 + (cap->config.endPosition & 0xFF)
                                            : 50 * 64 + 62;
    int at = (p >> 8) * 64 + (p & 0xFF);
    // If the end is not after the first position, the show counts as done.
    double done = last > first ? double(at - first) / double(last - first) : 1.0;
    done = done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done;
    // Speed over the last few seconds, as the encoder (or the disk) takes it.
    uint64_t taken = final ? cap->frame : framesDone();
    cap->speedPoints.emplace_back(now, taken);
    // At least two points are kept, and points older than five seconds are dropped, so the speed
    // follows recent progress.
    while (cap->speedPoints.size() > 2 && now - cap->speedPoints.front().first > std::chrono::seconds(5))
        cap->speedPoints.pop_front();
    double wall = std::chrono::duration<double>(now - cap->speedPoints.front().first).count();
    // Speed is reported as 0 until the points span more than half a second.
    double speed = wall > 0.5 ? showSeconds(taken - cap->speedPoints.front().second) / wall : 0.0;
    std::string left = "";
    if (speed > 0 && done > 0.01 && !final)
        left = "  " + clockText((showSeconds(cap->frame) / done - showSeconds(taken)) / speed) + " left";
    // done runs from 0 to 1, so bar is 0 to 30; the format takes bar '#' characters and 30 - bar
    // dots.
    int bar = int(done * 30);
    char line[200];
    std::snprintf(line, sizeof line, "\r[%.*s%.*s] %3d%%  %s of show  song %02d:%02d  %.2fx real time%s   ", bar,
                  "##############################", 30 - bar, "..............................", int(done * 100),
                  clockText(showSeconds(taken)).c_str(), p >> 8, p & 0xFF, speed, left.c_str());
    std::fputs(line, stderr);
    if (final)
        std::fputs("\n", stderr);
}

void checkPosition()
{
    if (!cap->config.songPosition)
        return;
    uint16_t p = cap->config.songPosition();
    // Compared in packed form, so the order counts before the row.
    if (cap->config.endPosition >= 0 && p >= cap->config.endPosition)
        EscapeFlag.store(1);
}

void showFrame(const uint8_t* image)
{
    // Read before this frame's time passes, so it is the song position the first picture belongs
    // to.
    if (cap->frame == 0 && cap->config.songPosition)
        cap->firstPosition = cap->config.songPosition();
    // idle passes lastFrame itself, and the copy is skipped then.
    if (image != cap->lastFrame)
        std::memcpy(cap->lastFrame, image, sizeof cap->lastFrame);
    if (cap->config.songPosition) {
        uint16_t p = cap->config.songPosition();
        // Each shot is written once, at the first frame at or past its position; a shot whose
        // position is already passed is written at frame 0.
        for (CaptureShot& s : cap->config.shots)
            if (!s.taken && p >= s.position) {
                s.taken = true;
                if (!writeFramePng(s.file, image, currentPalette()))
                    fail("cannot write " + s.file + ": " + std::strerror(errno));
            }
    }
    if (cap->kind == Kind::Hashes) {
        uint16_t p = cap->config.songPosition ? cap->config.songPosition() : 0;
        // The hash covers the 64000 pixels, then chains the 768 bytes of the palette.
        uint64_t h = fnv1a64(currentPalette(), 768, fnv1a64(image, 64000));
        if (std::fprintf(cap->hashes, "%llu %d:%02d %016llx\n", static_cast<unsigned long long>(cap->frame), p >> 8,
                         p & 0xFF, static_cast<unsigned long long>(h)) < 0)
            fail("cannot write " + cap->config.output + ": " + std::strerror(errno));
    } else if (cap->kind == Kind::Video) {
        // Only the palette lookup runs here; the encoder's writer thread enlarges the frame.
        std::vector<uint8_t> grey(64000);
        for (size_t i = 0; i < grey.size(); i++)
            grey[i] = cap->grey[image[i]];
        if (!cap->failed && !encoderSendFrame(std::move(grey)))
            fail(EncoderStopped);
    } else if (cap->kind == Kind::Frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(cap->frame));
        if (!writeFramePng(cap->config.output + name, image, currentPalette()))
            fail("cannot write " + cap->config.output + name + ": " + std::strerror(errno));
    }
    // The picture for frame k goes out first, then its span of sound. The end check comes last, so
    // the frame that reaches the end position is still written along with its sound.
    advanceOneFrame();
    checkPosition();
    drawProgress(false);
}

void idle()
{
    // Nothing drawn in this pass: the screen keeps its picture for a frame.
    showFrame(cap->lastFrame);
}

void setVideoModeCapture(VideoMode) {}
void uploadPaletteCapture(int n, const uint8_t* rgb)
{
    // Only the first byte of each entry is read, and at most 256 entries are stored.
    for (int i = 0; i < n && i < 256; i++)
        cap->grey[i] = dacTo8Bit(rgb[i * 3]);   // the show's palette is grey
}
void noWait() {}
void noHook() {}
void noClock(bool) {}

const PlatformBackend captureBackend = {setVideoModeCapture, uploadPaletteCapture, noWait, showFrame,
                                        idle, noClock, noHook, noHook, noHook};
}

namespace {
// The outputs of a new capture record: its folder, files or encoder.
bool openOutputs(const CaptureConfig& config, std::string& error)
{
    // The config is copied, so the shots' taken flags change in this copy, not in the caller's.
    cap->config = config;
    const std::string& out = config.output;
    if (out == "null")
        cap->kind = Kind::Null;
    else if (endsWith(out, ".mp4") || endsWith(out, ".mkv") || endsWith(out, ".webm"))
        cap->kind = Kind::Video;
    else if (endsWith(out, ".wav"))
        cap->kind = Kind::Wav;
    else if (endsWith(out, ".hashes"))
        cap->kind = Kind::Hashes;
    else
        cap->kind = Kind::Frames;
    // Only video outputs accept a choice other than Standard.
    if (cap->kind != Kind::Video && config.video != VideoChoice::Standard) {
        error = "--hq and --lossless make videos: use an .mp4, .mkv or .webm output (.mkv for --lossless)";
        return false;
    }

    if (cap->kind == Kind::Frames) {
        // An existing path is accepted here; the stat below then rejects one that is not a folder.
        if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + out + ": " + std::strerror(errno);
            return false;
        }
        struct stat st;
        if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = out + " is not a folder";
            return false;
        }
        // A frames capture also writes its sound to sound.wav inside the folder.
        cap->wavPath = out + "/sound.wav";
        if (!wavOpen(cap->wav, cap->wavPath, OutputRate)) {
            error = "cannot write " + out + "/sound.wav: " + std::strerror(errno);
            return false;
        }
    } else if (cap->kind == Kind::Wav) {
        cap->wavPath = out;
        if (!wavOpen(cap->wav, out, OutputRate)) {
            error = "cannot write " + out + ": " + std::strerror(errno);
            return false;
        }
    } else if (cap->kind == Kind::Hashes) {
        cap->hashes = std::fopen(out.c_str(), "w");
        if (!cap->hashes) {
            error = "cannot write " + out + ": " + std::strerror(errno);
            return false;
        }
        // The header line comes before any frame lines.
        std::fprintf(cap->hashes, "rain-hashes 1 fps=%u/%u\n", config.fpsNum, config.fpsDen);
    } else if (cap->kind == Kind::Video) {
        EncoderSettings e;
        e.output = out;
        e.fpsNum = config.fpsNum;
        e.fpsDen = config.fpsDen;
        e.width = config.width;
        e.height = config.height;
        e.choice = config.video;
        // The output is checked against the choice before ffmpeg is started.
        if (!checkVideoOutput(e, error) || !encoderStart(e, error))
            return false;
        if (config.video == VideoChoice::High)
            std::fprintf(stderr, "rain: high quality: the encoder runs at about %.2fx real time on two cores\n",
                         typicalEncoderSpeed(e));
    }
    return true;
}
}

bool captureBegin(const CaptureConfig& config, std::string& error)
{
    // With SIGPIPE ignored, a write to a pipe whose reader has gone returns an error instead of
    // ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    cap = new Capture;
    if (!openOutputs(config, error)) {
        delete cap;
        cap = nullptr;
        return false;
    }
    // Prepared before the backend is installed, so an interrupt during the show already has its
    // note.
    prepareInterruptNote(config.output);
    cap->started = std::chrono::steady_clock::now();
    setPlatformBackend(&captureBackend);
    return true;
}

uint64_t captureFrames() { return cap ? cap->frame : 0; }

bool captureEnd(std::string& error)
{
    if (!cap)
        return true;
    bool ok = !cap->failed;
    std::string why;
    // encoderFinish returns true when no encoder was started, so only video captures can fail
    // here.
    if (!encoderFinish(why) && ok) {
        cap->failure = why + ": " + cap->config.output + " is not complete";
        ok = false;
    }
    if (cap->hashes) {
        std::fprintf(cap->hashes, "sound %llu %016llx\n", static_cast<unsigned long long>(cap->soundFrames),
                     static_cast<unsigned long long>(cap->soundHash));
        // Each "&& ok" keeps the first reason recorded, whichever step failed first.
        if (std::fclose(cap->hashes) != 0 && ok) {
            cap->failure = "cannot finish " + cap->config.output;
            ok = false;
        }
        cap->hashes = nullptr;
    }
    // The final progress line comes after the encoder has finished, so it shows every frame.
    drawProgress(true);
    if (cap->wav.file && !wavClose(cap->wav) && ok) {
        cap->failure = "cannot finish " + cap->wavPath + ": " + std::strerror(errno);
        ok = false;
    }
    // Cleared so that an interrupt from here on prints nothing.
    interruptNoteLength = 0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap->started).count();
    double show = showSeconds(cap->frame);
    if (ok && cap->kind == Kind::Null) {
        std::printf("rendered %llu frames (%.1f s of show) in %.2f s: %.1f times faster than real time\n",
                    static_cast<unsigned long long>(cap->frame), show, wall, wall > 0 ? show / wall : 0.0);
    } else if (ok) {
        std::string what = cap->config.output;
        struct stat st;
        char size[32];
        // Files get their size; a folder instead gets its frame count and the WAV.
        if (cap->kind != Kind::Frames && stat(what.c_str(), &st) == 0) {
            std::snprintf(size, sizeof size, ", %.1f MB", double(st.st_size) / 1e6);
            what += size;
        }
        else if (cap->kind == Kind::Frames)
            what += ": " + std::to_string(cap->frame) + " frames and sound.wav";
        std::printf("wrote %s: %s of show (%llu frames) in %s (%.2fx real time)\n", what.c_str(),
                    clockText(show).c_str(), static_cast<unsigned long long>(cap->frame), clockText(wall).c_str(),
                    wall > 0 ? show / wall : 0.0);
    }
    // A shot still untaken means the song never reached its position.
    for (const CaptureShot& s : cap->config.shots)
        if (!s.taken)
            std::fprintf(stderr, "rain: the show ended before %02d:%02d: %s not written\n", s.position >> 8,
                         s.position & 0xFF, s.file.c_str());
    if (!ok)
        error = cap->failure;
    // The backend is removed before the record is deleted, so no backend call can reach a freed
    // cap.
    setPlatformBackend(nullptr);
    delete cap;
    cap = nullptr;
    return ok;
}

void captureInterrupted()
{
    // Reads the length once and writes straight to standard error with write, which may be called
    // from a signal handler; the result does not change anything.
    int n = interruptNoteLength;
    if (n > 0 && write(2, interruptNote, size_t(n)) < 0) {
    }
}
