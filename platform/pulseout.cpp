// The output runs on one thread of its own with its own PulseAudio main loop:
// the server asks for sound, the thread renders exactly that much (running
// the show's clock) and hands it over, then reads the stream's latency. The
// same thread does the talking to the server, so giving it a real-time
// priority keeps the whole path fed on a busy machine.
#include "platform/pulseout.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"

namespace {
struct PulseOut {
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<pa_mainloop*> loop{nullptr};
    uint32_t bufferBytes = 0;
    uint64_t targetUs = 0;
    uint64_t written = 0;   // thread only
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> underruns{0};   // times the server found the stream empty
    // The latest stamp, under a sequence count: the audio thread never waits
    // for a reader (a reader preempted on a busy machine while holding a lock
    // would starve the output), readers retry if it changed under them.
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> stampWritten{0}, latencyUs{0}, timeUs{0};
};
PulseOut pulse;

constexpr uint32_t FrameBytes = 2 * sizeof(float);

uint64_t steadyUs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The thread must run whenever the stream runs low, even when the machine is
// busy: a real-time priority where the system allows it (it sleeps in the
// main loop most of the time, so it cannot hog a core), else the highest
// niceness allowed. Failures change nothing else.
void raisePriority()
{
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0)
        return;
    pid_t self = pid_t(syscall(SYS_gettid));
    for (int nice = -15; nice < 0; nice += 5)
        if (setpriority(PRIO_PROCESS, id_t(self), nice) == 0)
            return;
}

constexpr uint32_t Piece = 240;   // frames rendered at a time: 5 ms

// Keeps about `targetUs` of sound queued ahead of the speaker, rendering it
// 5 ms at a time as the queue drains (the loop wakes every 2 ms). The server
// itself asks for sound in large chunks (as much as its sink takes at once);
// rendering those in one go would advance the clock, and with it the
// effects' motion, in visible jumps. Until the stream has timing data (the
// start), each request is filled.
void topUp(pa_stream* stream)
{
    for (int pieces = 0; pieces < 200; pieces++) {
        size_t room = pa_stream_writable_size(stream);
        if (room == size_t(-1))
            break;
        pa_usec_t latency = 0;
        int negative = 0;
        bool timed = pa_stream_get_latency(stream, &latency, &negative) >= 0;
        if (room < FrameBytes && !(timed && (negative || latency < pulse.targetUs)))
            break;
        // Below half the target the queue is refilled at once, whatever the
        // reported latency says.
        if (timed && !negative && latency >= pulse.targetUs && room < pulse.bufferBytes / 2)
            break;
        if (!timed && room < FrameBytes)
            break;
        // Timed, the queue is kept at the target even past the server's own
        // request (its buffer grows to hold it).
        void* data = nullptr;
        size_t size = timed ? Piece * FrameBytes : std::min<size_t>(room, Piece * FrameBytes);
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            break;
        uint32_t frames = uint32_t(size / FrameBytes);
        timerRun(static_cast<float*>(data), frames);
        if (pa_stream_write(stream, data, size_t(frames) * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        pulse.written += frames;
        pulse.requests.fetch_add(1, std::memory_order_relaxed);
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) < 0)
        return;
    uint32_t n = pulse.sequence.load(std::memory_order_relaxed);
    pulse.sequence.store(n + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    pulse.stampWritten.store(pulse.written, std::memory_order_relaxed);
    pulse.latencyUs.store(negative ? 0 : latency, std::memory_order_relaxed);
    pulse.timeUs.store(steadyUs(), std::memory_order_relaxed);
    pulse.sequence.store(n + 2, std::memory_order_release);
}

void onWritable(pa_stream* stream, size_t, void*) { topUp(stream); }
void onUnderflow(pa_stream*, void*) { pulse.underruns.fetch_add(1, std::memory_order_relaxed); }

// Iterates the loop until `ready` says yes (true) or no (false).
template <class F>
bool waitFor(pa_mainloop* loop, F ready)
{
    for (;;) {
        int state = ready();
        if (state != 0)
            return state > 0;
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return false;
    }
}

void run(std::promise<std::string> started)
{
    raisePriority();
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "rain");
    pa_stream* stream = nullptr;
    std::string why;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !waitFor(loop, [&] {
            pa_context_state_t s = pa_context_get_state(context);
            return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
        })) {
        why = pa_strerror(pa_context_errno(context));
    } else {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, OutputRate, 2};
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = pulse.bufferBytes;
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        stream = pa_stream_new(context, "rain", &spec, nullptr);
        pa_stream_set_write_callback(stream, onWritable, nullptr);
        pa_stream_set_underflow_callback(stream, onUnderflow, nullptr);
        auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                       PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
            !waitFor(loop, [&] {
                pa_stream_state_t s = pa_stream_get_state(stream);
                return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
            }))
            why = pa_strerror(pa_context_errno(context));
    }
    bool ok = why.empty();
    if (ok)
        pulse.loop.store(loop);
    started.set_value(why);
    while (ok && pulse.running.load()) {
        if (pa_mainloop_prepare(loop, 2000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            break;
        topUp(stream);
    }
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    if (!ok)
        pa_mainloop_free(loop);   // else freed by pulseStop, which may still wake it
}
}

bool pulseStart(int bufferMs, std::string& why)
{
    pulse.bufferBytes = uint32_t(uint64_t(bufferMs) * OutputRate / 1000) * FrameBytes;
    pulse.targetUs = uint64_t(bufferMs) * 1000;
    pulse.written = 0;
    pulse.underruns.store(0);
    pulse.sequence.store(0);
    pulse.running.store(true);
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    pulse.thread = std::thread(run, std::move(started));
    why = result.get();
    if (why.empty())
        return true;
    pulse.running.store(false);
    pulse.thread.join();
    return false;
}

void pulseStop()
{
    if (!pulse.thread.joinable())
        return;
    pulse.running.store(false);
    // A wake-up left pending makes the loop's next wait return at once.
    pa_mainloop* loop = pulse.loop.load();
    pa_mainloop_wakeup(loop);
    pulse.thread.join();
    pa_mainloop_free(loop);
    pulse.loop.store(nullptr);
}

uint64_t pulseRequests() { return pulse.requests.load(); }
uint64_t pulseUnderruns() { return pulse.underruns.load(); }

bool pulseStamp(uint64_t& written, uint64_t& latencyUs, uint64_t& timeUs)
{
    for (;;) {
        uint32_t before = pulse.sequence.load(std::memory_order_acquire);
        written = pulse.stampWritten.load(std::memory_order_relaxed);
        latencyUs = pulse.latencyUs.load(std::memory_order_relaxed);
        timeUs = pulse.timeUs.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && pulse.sequence.load(std::memory_order_relaxed) == before)
            return before != 0;
    }
}
