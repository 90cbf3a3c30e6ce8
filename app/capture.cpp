// The capture backend.
//
// Frame k is the picture composed at song time k / fps; showing it lets one
// frame's time pass on the audio clock, so the sound rendered alongside it is
// exactly the span [k, k + 1) / fps. Video and sound therefore always have the
// same length, whatever ends the show.
#include "app/capture.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/hash.h"
#include "platform/files.h"
#include "platform/platform.h"

extern char** environ;

namespace {
enum class Kind { Video, Wav, Frames, Null, Hashes };

// One of the encoder's inputs, written by a thread of its own from a queue,
// so that the show never waits on whichever input the encoder is not
// reading at the moment.
struct EncoderPipe {
    int fd = -1;
    std::mutex lock;
    std::condition_variable ready;
    std::condition_variable room;
    std::deque<std::vector<uint8_t>> queue;
    size_t limit = 0;   // blocks queued at most before the show waits
    bool closing = false;
    bool failed = false;
    std::thread writer;
};

struct Capture {
    CaptureConfig config;
    Kind kind = Kind::Null;
    uint64_t frame = 0;
    uint8_t lastFrame[64000] = {};
    uint8_t grey[256] = {};
    pid_t encoder = -1;
    bool failed = false;
    std::string failure;
    EncoderPipe video;
    EncoderPipe audio;
    WavWriter wav;
    FILE* hashes = nullptr;          // Kind::Hashes: one line per frame, then the sound's
    uint64_t soundHash = Fnv64Offset;
    uint64_t soundFrames = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastProgress;
};
Capture* cap;

bool endsWith(const std::string& s, const char* tail)
{
    size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

uint64_t sampleAtFrame(uint64_t k)
{
    return k * OutputRate * cap->config.fpsDen / cap->config.fpsNum;
}

bool writeAll(int fd, const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

void pipeWriter(EncoderPipe* pipe)
{
    EncoderPipe& p = *pipe;
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::unique_lock<std::mutex> l(p.lock);
            p.ready.wait(l, [&] { return p.closing || !p.queue.empty(); });
            if (p.queue.empty())
                break;
            block = std::move(p.queue.front());
            p.queue.pop_front();
        }
        p.room.notify_one();
        if (!p.failed && !writeAll(p.fd, block.data(), block.size()))
            p.failed = true;
    }
    close(p.fd);
    p.fd = -1;
}

bool send(EncoderPipe& p, std::vector<uint8_t>&& block)
{
    std::unique_lock<std::mutex> l(p.lock);
    p.room.wait(l, [&] { return p.failed || p.queue.size() < p.limit; });
    if (p.failed)
        return false;
    p.queue.push_back(std::move(block));
    p.ready.notify_one();
    return true;
}

void finish(EncoderPipe& p)
{
    if (!p.writer.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(p.lock);
        p.closing = true;
    }
    p.ready.notify_one();
    p.writer.join();
}

void fail(const std::string& why)
{
    if (!cap->failed) {
        cap->failed = true;
        cap->failure = why;
    }
    EscapeFlag.store(1);
}

// The hash of the bytes a WAV file's data chunk would hold for this sound.
void hashSound(const float* stereo, uint32_t frames)
{
    for (uint32_t i = 0; i < frames * 2; i++) {
        uint16_t v = uint16_t(sampleTo16(stereo[i]));
        const uint8_t le[2] = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
        cap->soundHash = fnv1a64(le, 2, cap->soundHash);
    }
    cap->soundFrames += frames;
}

// Lets one frame's time pass: runs the timer and the card for exactly the
// samples up to the next frame boundary and sends them to the sound output.
void advanceOneFrame()
{
    uint64_t target = sampleAtFrame(cap->frame + 1);
    uint32_t n = uint32_t(target - timerSamples());
    std::vector<float> sound(size_t(n) * 2);
    timerRun(sound.data(), n);
    cap->frame++;
    if (cap->kind == Kind::Video) {
        std::vector<uint8_t> bytes(sound.size() * sizeof(float));
        std::memcpy(bytes.data(), sound.data(), bytes.size());
        if (!send(cap->audio, std::move(bytes)))
            fail("the video encoder stopped (ffmpeg's messages above say why)");
    } else if (cap->wav.file) {
        wavWrite(cap->wav, sound.data(), n);
    } else if (cap->kind == Kind::Hashes) {
        hashSound(sound.data(), n);
    }
}

void drawProgress(bool final)
{
    if (!cap->config.progress || !cap->config.songPosition)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!final && now - cap->lastProgress < std::chrono::milliseconds(200))
        return;
    cap->lastProgress = now;
    uint16_t p = cap->config.songPosition();
    double done = double((p >> 8) * 64 + (p & 0xFF)) / (50 * 64 + 62);
    if (done > 1.0)
        done = 1.0;
    int bar = int(done * 40);
    char line[128];
    double seconds = double(cap->frame) * cap->config.fpsDen / cap->config.fpsNum;
    std::snprintf(line, sizeof line, "\r[%.*s%.*s] %3d%%  %02d:%02d  song %02d:%02d", bar,
                  "########################################", 40 - bar, "........................................",
                  int(done * 100), int(seconds) / 60, int(seconds) % 60, p >> 8, p & 0xFF);
    std::fputs(line, stderr);
    if (final)
        std::fputs("\n", stderr);
}

void checkPosition()
{
    if (!cap->config.songPosition)
        return;
    uint16_t p = cap->config.songPosition();
    if (cap->config.endPosition >= 0 && p >= cap->config.endPosition)
        EscapeFlag.store(1);
}

void showFrame(const uint8_t* image)
{
    if (image != cap->lastFrame)
        std::memcpy(cap->lastFrame, image, sizeof cap->lastFrame);
    if (cap->config.songPosition) {
        uint16_t p = cap->config.songPosition();
        for (CaptureShot& s : cap->config.shots)
            if (!s.taken && p >= s.position) {
                s.taken = true;
                if (!writeFramePng(s.file, image, currentPalette()))
                    fail("cannot write " + s.file + ": " + std::strerror(errno));
            }
    }
    if (cap->kind == Kind::Hashes) {
        uint16_t p = cap->config.songPosition ? cap->config.songPosition() : 0;
        uint64_t h = fnv1a64(currentPalette(), 768, fnv1a64(image, 64000));
        if (std::fprintf(cap->hashes, "%llu %d:%02d %016llx\n", static_cast<unsigned long long>(cap->frame), p >> 8,
                         p & 0xFF, static_cast<unsigned long long>(h)) < 0)
            fail("cannot write " + cap->config.output + ": " + std::strerror(errno));
    } else if (cap->kind == Kind::Video) {
        std::vector<uint8_t> grey(64000);
        for (size_t i = 0; i < grey.size(); i++)
            grey[i] = cap->grey[image[i]];
        if (!send(cap->video, std::move(grey)))
            fail("the video encoder stopped (ffmpeg's messages above say why)");
    } else if (cap->kind == Kind::Frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(cap->frame));
        if (!writeFramePng(cap->config.output + name, image, currentPalette()))
            fail("cannot write " + cap->config.output + name + ": " + std::strerror(errno));
    }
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
    for (int i = 0; i < n && i < 256; i++)
        cap->grey[i] = dacTo8Bit(rgb[i * 3]);   // the show's palette is grey
}
void noWait() {}
void noHook() {}
void noClock(bool) {}

const PlatformBackend captureBackend = {setVideoModeCapture, uploadPaletteCapture, noWait, showFrame,
                                        idle, noClock, noHook, noHook, noHook};

bool startEncoder(std::string& error)
{
    const CaptureConfig& c = cap->config;
    int video[2], sound[2];
    if (pipe2(video, O_CLOEXEC) || pipe2(sound, O_CLOEXEC)) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        return false;
    }
    // Whole-factor nearest-neighbour enlargement first, so every source row
    // gets the same height, then a smooth scale to the 4:3 frame.
    int factor = (c.height + 199) / 200;
    char filter[160], rate[48], size[32];
    std::snprintf(filter, sizeof filter, "scale=iw*%d:ih*%d:flags=neighbor,scale=%d:%d:flags=bicubic,setsar=1",
                  factor, factor, c.width, c.height);
    std::snprintf(rate, sizeof rate, "%u/%u", c.fpsNum, c.fpsDen);
    std::snprintf(size, sizeof size, "320x200");
    std::string out = "file:" + c.output;   // a local file, whatever the name looks like
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "gray", "-s", size, "-framerate", rate,
                                     "-i", "pipe:3", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", "pipe:4",
                                     "-vf", filter, "-pix_fmt", "yuv420p"};
    if (endsWith(c.output, ".webm"))
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                                 "-b:v", "0", "-crf", "32", "-c:a", "libopus", "-b:a", "160k"});
    else if (endsWith(c.output, ".mkv"))
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-c:a", "flac"});
    else
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-c:a", "aac", "-b:a",
                                 "192k", "-movflags", "+faststart"});
    args.push_back(out);

    // The encoder reads the frames on descriptor 3 and the sound on 4. Move
    // the read ends clear of those numbers first: a dup2 onto itself would
    // keep the close-on-exec flag, and the child would lose the pipe.
    int videoIn = fcntl(video[0], F_DUPFD_CLOEXEC, 10), soundIn = fcntl(sound[0], F_DUPFD_CLOEXEC, 10);
    close(video[0]);
    close(sound[0]);
    video[0] = videoIn;
    sound[0] = soundIn;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, video[0], 3);
    posix_spawn_file_actions_adddup2(&actions, sound[0], 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: Ctrl+C at the terminal reaches only us, and we
    // close the encoder's input so that it finishes a playable file.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&cap->encoder, "ffmpeg", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(video[0]);
    close(sound[0]);
    if (rc != 0) {
        close(video[1]);
        close(sound[1]);
        cap->encoder = -1;
        error = std::string("cannot run ffmpeg (install the ffmpeg package): ") + std::strerror(rc);
        return false;
    }
    // Up to 20 seconds of the show may wait in each queue: more than the
    // encoder reads ahead on either input before it takes from the other.
    size_t frames = size_t(20.0 * c.fpsNum / c.fpsDen) + 16;
    cap->video.fd = video[1];
    cap->video.limit = frames;
    cap->video.writer = std::thread(pipeWriter, &cap->video);
    cap->audio.fd = sound[1];
    cap->audio.limit = frames;
    cap->audio.writer = std::thread(pipeWriter, &cap->audio);
    return true;
}
}

bool captureBegin(const CaptureConfig& config, std::string& error)
{
    std::signal(SIGPIPE, SIG_IGN);
    cap = new Capture;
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

    if (cap->kind == Kind::Frames) {
        if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + out + ": " + std::strerror(errno);
            return false;
        }
        struct stat st;
        if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = out + " is not a folder";
            return false;
        }
        if (!wavOpen(cap->wav, out + "/sound.wav", OutputRate)) {
            error = "cannot write " + out + "/sound.wav: " + std::strerror(errno);
            return false;
        }
    } else if (cap->kind == Kind::Wav) {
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
        std::fprintf(cap->hashes, "rain-hashes 1 fps=%u/%u\n", config.fpsNum, config.fpsDen);
    } else if (cap->kind == Kind::Video) {
        if (!startEncoder(error))
            return false;
    }
    cap->started = std::chrono::steady_clock::now();
    setPlatformBackend(&captureBackend);
    return true;
}

uint64_t captureFrames() { return cap ? cap->frame : 0; }

bool captureEnd(std::string& error)
{
    if (!cap)
        return true;
    drawProgress(true);
    bool ok = !cap->failed;
    finish(cap->video);
    finish(cap->audio);
    if (cap->encoder > 0) {
        int status = 0;
        while (waitpid(cap->encoder, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (ok)
                cap->failure = "ffmpeg could not write " + cap->config.output;
            ok = false;
        }
    }
    if (cap->wav.file && !wavClose(cap->wav) && ok) {
        cap->failure = "cannot finish the sound file";
        ok = false;
    }
    if (cap->hashes) {
        std::fprintf(cap->hashes, "sound %llu %016llx\n", static_cast<unsigned long long>(cap->soundFrames),
                     static_cast<unsigned long long>(cap->soundHash));
        if (std::fclose(cap->hashes) != 0 && ok) {
            cap->failure = "cannot finish " + cap->config.output;
            ok = false;
        }
        cap->hashes = nullptr;
    }
    if (ok && cap->kind == Kind::Null) {
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap->started).count();
        double show = double(cap->frame) * cap->config.fpsDen / cap->config.fpsNum;
        std::printf("rendered %llu frames (%.1f s of show) in %.2f s: %.1f times faster than real time\n",
                    static_cast<unsigned long long>(cap->frame), show, wall, wall > 0 ? show / wall : 0.0);
    }
    for (const CaptureShot& s : cap->config.shots)
        if (!s.taken)
            std::fprintf(stderr, "rain: the show ended before %02d:%02d: %s not written\n", s.position >> 8,
                         s.position & 0xFF, s.file.c_str());
    if (!ok)
        error = cap->failure;
    setPlatformBackend(nullptr);
    delete cap;
    cap = nullptr;
    return ok;
}
