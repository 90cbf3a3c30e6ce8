// The ffmpeg process behind a video capture, and the two pipes that feed it.
#include "app/encoder.h"

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/view.h"

extern char** environ;

namespace {
// One of the encoder's inputs, written by a thread of its own from a queue,
// so that the show never waits on whichever input the encoder is not
// reading at the moment.
struct EncoderPipe {
    int fd = -1;
    std::mutex lock;
    std::condition_variable ready;   // something queued, or closing
    std::condition_variable room;    // a block taken, or failed
    std::deque<std::vector<uint8_t>> queue;
    size_t limit = 0;   // blocks queued at most before the show waits
    bool closing = false;
    bool failed = false;
    uint64_t written = 0;   // blocks written into the pipe
    std::thread writer;
    // Frames only, for every video but the archive: each 320 x 200 grey
    // frame is enlarged to the video's size here, on the writer's thread.
    VideoFrameMaker* maker = nullptr;
};

struct Encoder {
    pid_t process = -1;
    EncoderPipe video;
    EncoderPipe sound;
    VideoFrameMaker maker;
};
Encoder* encoder;

bool writeAll(int fd, const uint8_t* p, size_t n)
{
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
        if (p.maker) {
            makeVideoFrame(*p.maker, block.data());
            block.swap(p.maker->frame);
        }
        bool ok = writeAll(p.fd, block.data(), block.size());
        if (p.maker)
            block.swap(p.maker->frame);   // keeps the frame's buffer for the next one
        {
            std::lock_guard<std::mutex> l(p.lock);
            if (ok) {
                p.written++;
            } else {
                // The encoder has gone: nothing queued can reach it any more.
                p.failed = true;
                p.queue.clear();
            }
        }
        p.room.notify_one();
        if (!ok)
            break;
    }
    // End of input: the encoder finishes its file once both pipes close.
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
    l.unlock();
    p.ready.notify_one();
    return true;
}

void startClosing(EncoderPipe& p)
{
    {
        std::lock_guard<std::mutex> l(p.lock);
        p.closing = true;
    }
    p.ready.notify_one();
}

void startWriter(EncoderPipe& p, int fd, size_t limit)
{
    p.fd = fd;
    p.limit = limit;
    p.writer = std::thread(pipeWriter, &p);
}

std::string rateText(const EncoderSettings& s)
{
    return std::to_string(s.fpsNum) + "/" + std::to_string(s.fpsDen);
}
}

void prepareVideoFrameMaker(VideoFrameMaker& m, int width, int height)
{
    prepareSharpScaler(m.scaler, width, height);
    // Limited range: black at 16, white at 235, as every player expects of
    // yuv420p. No colour: both chroma planes stay at 128.
    for (int i = 0; i < 256; i++)
        m.level[i] = uint8_t(16 + (i * 219 + 127) / 255);
    size_t luma = size_t(width) * size_t(height);
    m.frame.assign(luma + luma / 2, 128);
}

void makeVideoFrame(VideoFrameMaker& m, const uint8_t* grey)
{
    uint8_t levels[64000];
    for (size_t i = 0; i < sizeof levels; i++)
        levels[i] = m.level[grey[i]];
    size_t luma = size_t(m.scaler.width) * size_t(m.scaler.height);
    if (m.frame.size() != luma + luma / 2)
        m.frame.assign(luma + luma / 2, 128);
    sharpScaleLevels(m.scaler, levels, m.frame.data(), m.scaler.width);
}

void videoSize(const EncoderSettings& s, int& width, int& height)
{
    width = s.width;
    height = s.height;
    if (width)
        return;
    switch (s.choice) {
    case VideoChoice::Standard:
        // VP9, even at its fastest, takes nearly twice x264's time per pixel:
        // a smaller frame keeps the .webm faster than real time too.
        if (endsWith(s.output, ".webm"))
            width = 720, height = 540;
        else
            width = 960, height = 720;
        break;
    case VideoChoice::High: width = 1440, height = 1080; break;
    case VideoChoice::Lossless: width = 320, height = 200; break;
    }
}

bool checkVideoOutput(const EncoderSettings& s, std::string& error)
{
    if (s.choice == VideoChoice::Lossless) {
        if (!endsWith(s.output, ".mkv")) {
            error = "--lossless writes a .mkv file (FFV1 and FLAC)";
            return false;
        }
        if (s.width || s.height) {
            error = "--lossless keeps the 320x200 frames: drop --size";
            return false;
        }
    }
    return true;
}

std::vector<std::string> encoderArguments(const EncoderSettings& s)
{
    // Raw input on descriptors 3 (frames) and 4 (sound): the formats are
    // given in full, so the encoder need not look ahead to guess them.
    bool archive = s.choice == VideoChoice::Lossless;
    int width, height;
    videoSize(s, width, height);
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                  "-probesize", "32", "-f", "rawvideo", "-pix_fmt", archive ? "gray" : "yuv420p",
                                  "-s", archive ? "320x200" : size, "-framerate", rateText(s), "-i", "pipe:3",
                                  "-probesize", "32", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:4"};
    if (archive) {
        // The frames as they are, tagged to be shown at 4:3 (pixels 6:5
        // taller than wide, as on the original screen).
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "60", "-slices", "4", "-slicecrc", "1",
                           "-aspect", "4:3", "-c:a", "flac", "file:" + s.output});
        return a;
    }
    // The frames arrive enlarged, in limited-range yuv420p (makeVideoFrame):
    // the encoder only encodes. Its own scaling runs on one thread, ahead of
    // the encoding threads, and held the whole capture back.
    a.insert(a.end(), {"-vf", "setsar=1,setparams=range=tv", "-pix_fmt", "yuv420p", "-color_range", "tv"});
    bool high = s.choice == VideoChoice::High;
    if (endsWith(s.output, ".webm")) {
        if (high)
            a.insert(a.end(), {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "2", "-row-mt", "1",
                               "-b:v", "0", "-crf", "20", "-c:a", "libopus", "-b:a", "256k"});
        else
            a.insert(a.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                               "-b:v", "0", "-crf", "24", "-c:a", "libopus", "-b:a", "160k"});
    } else {
        if (high)
            a.insert(a.end(), {"-c:v", "libx264", "-profile:v", "high", "-preset", "medium", "-crf", "14"});
        else
            // A fixed pattern of B-frames: the same size and quality here
            // as choosing them frame by frame, for a twelfth less work.
            a.insert(a.end(), {"-c:v", "libx264", "-profile:v", "high", "-preset", "superfast", "-crf", "18",
                               "-x264-params", "b-adapt=0"});
        a.insert(a.end(), {"-c:a", "aac", "-b:a", high ? "256k" : "192k"});
        if (!high)
            a.insert(a.end(), {"-aac_coder", "fast"});   // halves the work on the encoder's main thread
        if (endsWith(s.output, ".mp4"))
            a.insert(a.end(), {"-movflags", "+faststart"});
    }
    a.push_back("file:" + s.output);   // a local file, whatever the name looks like
    return a;
}

double typicalEncoderSpeed(const EncoderSettings& s)
{
    bool webm = endsWith(s.output, ".webm");
    switch (s.choice) {
    case VideoChoice::Standard: return webm ? 2.0 : 2.5;
    case VideoChoice::High: return webm ? 0.1 : 0.2;
    case VideoChoice::Lossless: return 15.0;
    }
    return 1.0;
}

bool encoderStart(const EncoderSettings& s, std::string& error)
{
    std::signal(SIGPIPE, SIG_IGN);
    int video[2], sound[2];
    if (pipe2(video, O_CLOEXEC)) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(sound, O_CLOEXEC)) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        close(video[0]);
        close(video[1]);
        return false;
    }
    // A frame at a time through the pipe where the system allows it (a
    // 960 x 720 frame is about 1 MB, sixteen of the default 64 KB pipes):
    // fewer wake-ups of the encoder and of the writer.
    fcntl(video[1], F_SETPIPE_SZ, 1 << 20);
    std::vector<std::string> args = encoderArguments(s);

    // The encoder reads the frames on descriptor 3 and the sound on 4. Move
    // the read ends clear of those numbers first: a dup2 onto itself would
    // keep the close-on-exec flag, and the child would lose the pipe.
    int videoIn = fcntl(video[0], F_DUPFD_CLOEXEC, 10), soundIn = fcntl(sound[0], F_DUPFD_CLOEXEC, 10);
    close(video[0]);
    close(sound[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, videoIn, 3);
    posix_spawn_file_actions_adddup2(&actions, soundIn, 4);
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
    pid_t process = -1;
    int rc = posix_spawnp(&process, "ffmpeg", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(videoIn);
    close(soundIn);
    if (rc != 0) {
        close(video[1]);
        close(sound[1]);
        error = std::string("cannot run ffmpeg (install the ffmpeg package): ") + std::strerror(rc);
        return false;
    }
    encoder = new Encoder;
    encoder->process = process;
    if (s.choice != VideoChoice::Lossless) {
        int width, height;
        videoSize(s, width, height);
        prepareVideoFrameMaker(encoder->maker, width, height);
        encoder->video.maker = &encoder->maker;
    }
    // About one second of the show in each queue, and never more than 4 MB
    // of frames: the encoder reads its inputs nearly in step, so more would
    // only cost memory and make an interrupted capture slower to finish.
    size_t blocks = size_t((uint64_t(s.fpsNum) + s.fpsDen - 1) / s.fpsDen);
    if (blocks > 64)
        blocks = 64;
    startWriter(encoder->video, video[1], blocks);
    startWriter(encoder->sound, sound[1], blocks);
    return true;
}

bool encoderSendFrame(std::vector<uint8_t>&& grey) { return encoder && send(encoder->video, std::move(grey)); }

bool encoderSendSound(std::vector<uint8_t>&& sound) { return encoder && send(encoder->sound, std::move(sound)); }

uint64_t encoderFramesTaken()
{
    if (!encoder)
        return 0;
    std::lock_guard<std::mutex> l(encoder->video.lock);
    return encoder->video.written;
}

bool encoderFinish(std::string& error)
{
    if (!encoder)
        return true;
    // Close both inputs together: the encoder may be waiting for the end of
    // one of them before it reads the rest of the other.
    startClosing(encoder->video);
    startClosing(encoder->sound);
    encoder->video.writer.join();
    encoder->sound.writer.join();
    int status = 0;
    while (waitpid(encoder->process, &status, 0) < 0 && errno == EINTR) {
    }
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok)
        error = WIFSIGNALED(status) ? "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status))
                                    : "ffmpeg failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    delete encoder;
    encoder = nullptr;
    return ok;
}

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
