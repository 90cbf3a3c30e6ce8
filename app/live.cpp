// The live backend on SDL2: the 320 x 200 frame in a window, the keys, and
// the audio output that paces the show.
//
// Sync: with sound, the timer's interrupts (and so the player's ticks) run on
// the audio thread at the exact samples where they fall, so music and ticks
// never drift. Sound is rendered ahead of what is heard by the output's
// buffer; heardSample() works out the sample at the speaker so that the song
// position shown is the one heard, not the one rendered. Through PulseAudio
// (or PipeWire) the server reports that delay and it is used as measured;
// through SDL's audio it is estimated as one device buffer. The picture is
// also late by the time it takes to draw and present a frame, so that time is
// measured frame by frame and the position read is the one that will be heard
// half a frame interval after the frame appears, the middle of its time on
// screen. Without sound the same timer runs on the monotonic
// clock in a thread.
#include "app/live.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/view.h"
#ifdef RAIN_HAVE_PULSE
#include "platform/pulseout.h"
#endif

namespace {
enum class Output { None, Pulse, Sdl };

struct Live {
    LiveConfig config;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;   // the enlarged picture, the size it is shown
    // Without a graphics card the picture goes straight into the window's
    // own framebuffer instead of through a renderer.
    bool direct = false;
    SDL_Surface* surface = nullptr;   // the framebuffer last drawn into (the window owns it)
    SharpScaler scaler;
    uint32_t argb[256] = {};
    uint8_t lastFrame[64000] = {};
    bool fullscreen = false;
    uint64_t lastPresent = 0;
#ifndef RAIN_TINY
    std::thread saver;   // writes an F12 screenshot
    const char* rendererName = "none";   // SDL's own name of the renderer, kept past it
#endif

    Output output = Output::None;
    SDL_AudioDeviceID audio = 0;
    int bufferMs = DefaultAudioBufferMs;
    int audioFrames = 0;        // SDL: frames per callback
    // SDL: samples rendered before the latest callback and the steady clock
    // (us) then, in one word each so that the callback never waits for a lock
    // held by a thread the scheduler has put aside.
    std::atomic<uint64_t> stampSample{0}, stampTime{0};
    uint64_t heardFloor = 0;    // never report a sample earlier than before (main thread)
    std::atomic<uint64_t> readTime{0};   // when the show last read the position (us)
    bool polling = false;                // reads for --end do not count
    std::atomic<int64_t> presentLead{0}; // read to on screen, smoothed (us)
    std::atomic<int64_t> presentInterval{0};   // between frames on screen, smoothed (us)
    uint64_t lastShown = 0;                     // when the last frame went on screen (us)
    // For RAIN_LIVE_STATS: frames shown, their read-to-screen times, the
    // output latencies seen.
    uint64_t frames = 0, leadSum = 0, latencySum = 0, latencyCount = 0, firstFrame = 0;
    uint64_t requests = 0, renderedAtStop = 0, underruns = 0;
#ifndef RAIN_TINY
    // For RAIN_LIVE_STATS: the sample each frame was drawn for, and per frame
    // how long after that sample was heard the frame went on screen (us).
    bool stats = false;
    uint64_t aimed = 0;
    std::vector<int32_t> lateness;
#endif

    std::thread silentClock;
    std::atomic<bool> clockRunning{false};
};
Live live;

uint64_t steadyUs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void audioCallback(void*, Uint8* stream, int length)
{
    uint32_t frames = uint32_t(length) / (2 * sizeof(float));
    live.stampTime.store(0, std::memory_order_release);
    live.stampSample.store(timerSamples(), std::memory_order_relaxed);
    live.stampTime.store(steadyUs(), std::memory_order_release);
    timerRun(reinterpret_cast<float*>(stream), frames);
}

// The sample at the speaker `aheadUs` after `now` (steady clock), from the
// output's latest stamp; false before the output has one.
bool speakerSample(uint64_t now, int64_t aheadUs, uint64_t& heard, bool count)
{
    uint64_t written = 0, latency = 0, stamp = 0;
    if (live.output == Output::Pulse) {
#ifdef RAIN_HAVE_PULSE
        if (!pulseStamp(written, latency, stamp))
#endif
            return false;
    } else {
        // When the callback ran, the block before it was starting to play.
        do {
            stamp = live.stampTime.load(std::memory_order_acquire);
            written = live.stampSample.load(std::memory_order_relaxed);
        } while (stamp != 0 && live.stampTime.load(std::memory_order_acquire) != stamp);
        if (stamp == 0)
            return false;
        latency = uint64_t(live.audioFrames) * 1000000u / OutputRate;
    }
    if (count) {
        live.latencySum += latency;
        live.latencyCount++;
    }
    int64_t elapsed = int64_t(now - stamp) + aheadUs;
    heard = elapsed >= 0 ? heardFromLatency(written, latency, uint64_t(elapsed), OutputRate)
                         : heardFromLatency(written, latency + uint64_t(-elapsed), 0, OutputRate);
    return true;
}

uint64_t liveHeardSample()
{
    uint64_t now = steadyUs();
    if (!live.polling)
        live.readTime.store(now, std::memory_order_relaxed);
    // Ask for the sample at the speaker when this frame will be on screen,
    // less the user's picture delay.
    int64_t ahead = pictureAimUs(live.presentLead.load(std::memory_order_relaxed),
                                 live.presentInterval.load(std::memory_order_relaxed), live.config.pictureDelayMs);
    uint64_t h = 0;
    if (!speakerSample(now, ahead, h, true))
        return live.heardFloor;
    uint64_t rendered = timerSamples();
    if (h > rendered)
        h = rendered;
    if (h < live.heardFloor)
        h = live.heardFloor;
    live.heardFloor = h;
#ifndef RAIN_TINY
    if (!live.polling)
        live.aimed = h;
#endif
    return h;
}

void silentClockThread()
{
    auto start = std::chrono::steady_clock::now();
    while (live.clockRunning.load()) {
        auto now = std::chrono::steady_clock::now();
        uint64_t target = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count()) *
                          OutputRate / 1000000;
        uint64_t have = timerSamples();
        if (target > have)
            timerRun(nullptr, uint32_t(target - have));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// SDL's ALSA back end lets the library print its own errors ("ALSA lib ...")
// while it looks for a device; our one-line warning says all that matters.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa()
{
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* library = dlopen("libasound.so.2", RTLD_LAZY);
    if (!library)
        return;
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(library, "snd_lib_error_set_handler"));
    if (setHandler)
        setHandler(ignoreAlsaError);
}

bool openSdlAudio()
{
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // SDL renders a callback's worth at once, and the effects' motion moves
    // with the rendered ticks: callbacks of a quarter of the buffer, rounded
    // down to a power of two, 256 to 1024 frames (5 to 21 ms).
    int frames = live.bufferMs * int(OutputRate) / 4000, block = 256;
    while (block * 2 <= frames && block < 1024)
        block *= 2;
    SDL_AudioSpec want{}, have{};
    want.freq = OutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = uint16_t(block);
    want.callback = audioCallback;
    live.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!live.audio)
        return false;
    live.audioFrames = have.samples;
    SDL_PauseAudioDevice(live.audio, 0);
    return true;
}

void startLiveClock(bool withSound)
{
    live.heardFloor = 0;
    live.stampTime.store(0);
    if (withSound) {
        std::string why = "no sound server";
#ifdef RAIN_HAVE_PULSE
        // An explicit SDL audio driver (for tests, or by choice) bypasses the server.
        if (!std::getenv("SDL_AUDIODRIVER") && pulseStart(live.bufferMs, why)) {
            live.output = Output::Pulse;
            setHeardSampleSource(liveHeardSample);
            return;
        }
#endif
        if (openSdlAudio()) {
            live.output = Output::Sdl;
            setHeardSampleSource(liveHeardSample);
            return;
        }
        std::fprintf(stderr, "rain: no audio output (%s): the show runs without sound\n", SDL_GetError());
    }
    live.output = Output::None;
    live.clockRunning.store(true);
    live.silentClock = std::thread(silentClockThread);
}

void stopLiveClock()
{
#ifdef RAIN_HAVE_PULSE
    if (live.output == Output::Pulse) {
        pulseStop();
        live.requests = pulseRequests();
        live.underruns = pulseUnderruns();
        live.renderedAtStop = timerSamples();
    }
#endif
    if (live.audio) {
        SDL_CloseAudioDevice(live.audio);   // waits for a running callback
        live.audio = 0;
    }
    if (live.output != Output::None)
        setHeardSampleSource(nullptr);
    live.output = Output::None;
    if (live.clockRunning.exchange(false))
        live.silentClock.join();
}

void toggleFullscreen()
{
    live.fullscreen = !live.fullscreen;
    SDL_SetWindowFullscreen(live.window, live.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(live.fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

#ifndef RAIN_TINY   // the 64k build has no picture writer
// F12: the picture as the window shows it (4:3, 1280 x 960) and the raw
// 320 x 200 frame, written on a thread of their own so the show does not stop.
void saveScreenshot()
{
    if (live.saver.joinable())
        live.saver.join();
    std::vector<uint8_t> frame(live.lastFrame, live.lastFrame + sizeof live.lastFrame);
    std::vector<uint8_t> palette(currentPalette(), currentPalette() + 768);
    std::vector<uint32_t> argb(live.argb, live.argb + 256);
    live.saver = std::thread([frame, palette, argb] {
        std::string folder = screenshotFolder(), big, raw;
        if (!reserveScreenshotNames(folder, big, raw)) {
            std::fprintf(stderr, "rain: cannot save a screenshot in %s: %s\n", folder.c_str(), std::strerror(errno));
            return;
        }
        SharpScaler scaler;
        prepareSharpScaler(scaler, 1280, 960);
        std::vector<uint32_t> picture(1280 * 960);
        sharpScale(scaler, frame.data(), argb.data(), picture.data(), 1280 * 4);
        if (writeRgbPng(big, picture.data(), 1280, 960) && writeFramePng(raw, frame.data(), palette.data()))
            std::fprintf(stderr, "rain: saved %s (and the 320x200 frame beside it)\n", big.c_str());
        else
            std::fprintf(stderr, "rain: cannot save %s: %s\n", big.c_str(), std::strerror(errno));
    });
}
#endif

void pollEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT)
            EscapeFlag.store(1);
        else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE)
                EscapeFlag.store(1);   // press and release both count
            else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                if (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))
                    toggleFullscreen();
#ifndef RAIN_TINY
                else if (k == SDLK_F12 || k == SDLK_PRINTSCREEN)
                    saveScreenshot();
#endif
            }
        }
    }
    if (live.config.endPosition >= 0 && live.config.songPosition) {
        live.polling = true;
        if (live.config.songPosition() >= live.config.endPosition)
            EscapeFlag.store(1);
        live.polling = false;
    }
}

void destroyWindow()
{
#ifndef RAIN_TINY
    // A screenshot being written finishes (and says so) before the window goes.
    if (live.saver.joinable())
        live.saver.join();
#endif
    if (live.texture)
        SDL_DestroyTexture(live.texture);
    if (live.renderer)
        SDL_DestroyRenderer(live.renderer);
    if (live.window)
        SDL_DestroyWindow(live.window);
    live.texture = nullptr;
    live.renderer = nullptr;
    live.direct = false;
    live.surface = nullptr;
    live.window = nullptr;
    live.scaler = SharpScaler{};
}

// The window's scale: the one asked for, unless it does not fit the display's
// usable area with the decorations; by default the largest that fits.
int chooseScale(int decoW, int decoH, bool say)
{
    SDL_Rect usable;
    int display = live.window ? SDL_GetWindowDisplayIndex(live.window) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0)
        return live.config.scale ? live.config.scale : 2;
    int fit = fitWindowScale(usable.w, usable.h, decoW, decoH);
#ifdef RAIN_TINY   // no --scale option: always the largest that fits
    (void)say;
    return fit;
#endif
    if (live.config.scale == 0)
        return fit;
    if (live.config.scale > fit) {
        if (say)
            std::fprintf(stderr, "rain: --scale %d does not fit the screen (%dx%d usable): using %d\n",
                         live.config.scale, usable.w, usable.h, fit);
        return fit;
    }
    return live.config.scale;
}

// The window's framebuffer, when its pixels are 32-bit with red, green and
// blue where the enlarged picture has them; null otherwise.
SDL_Surface* directSurface()
{
    SDL_Surface* s = SDL_GetWindowSurface(live.window);
    if (!s || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xFF0000u || s->format->Gmask != 0xFF00u ||
        s->format->Bmask != 0xFFu)
        return nullptr;
    return s;
}

// Whether the renderer draws through an OpenGL done on the processor (Mesa's
// llvmpipe and its kin: no graphics driver, a virtual display, a remote
// session). There it only adds work, since frames arrive already enlarged,
// and its present returns before the display server has the picture, a few
// milliseconds to tens of them at large sizes, which the frame timing cannot
// see. The window's own framebuffer (SDL's software renderer) hands the
// picture over and waits for the server to take it.
bool glOnTheCpu(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0 ||
        !SDL_GL_GetCurrentContext())
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;   // GL_RENDERER
    if (!name)
        return false;
    const char* n = reinterpret_cast<const char*>(name);
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(n, cpu))
            return true;
    return false;
}

void setLiveVideoMode(VideoMode mode)
{
    if (mode == VideoMode::Text) {
        destroyWindow();
        return;
    }
    if (live.window)
        return;
    // The decorations are known only once the window is on screen: guess a
    // title bar and thin borders first, then correct.
    const int guessW = 8, guessH = 40;
    int scale = chooseScale(guessW, guessH, false);
    live.window = SDL_CreateWindow("rain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!live.window) {
        std::fprintf(stderr, "rain: cannot open a window: %s\n", SDL_GetError());
        EscapeFlag.store(1);
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    bool known = SDL_GetWindowBordersSize(live.window, &top, &left, &bottom, &right) == 0;
    int better = known ? chooseScale(left + right, top + bottom, true) : chooseScale(guessW, guessH, true);
    if (better != scale) {
        SDL_SetWindowSize(live.window, 320 * better, 240 * better);
        SDL_SetWindowPosition(live.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_SetWindowMinimumSize(live.window, 320, 240);
#ifndef RAIN_TINY   // the 64k build keeps the desktop's default icon
    uint32_t icon[IconSize * IconSize];
    drawWindowIcon(icon);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon, IconSize, IconSize, 32, IconSize * 4,
                                                            SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(live.window, s);
        SDL_FreeSurface(s);
    }
#endif
    live.renderer = SDL_CreateRenderer(live.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (live.renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && glOnTheCpu(live.renderer)) {
        SDL_DestroyRenderer(live.renderer);
        live.renderer = nullptr;
        // The display server's own shared-memory image, not a texture of
        // the same processor-run OpenGL behind the framebuffer.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && !std::strcmp(driver, "x11"))
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (directSurface()) {
            live.direct = true;
#ifndef RAIN_TINY
            live.rendererName = "the window's framebuffer";
#endif
        } else {
            live.renderer = SDL_CreateRenderer(live.window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (live.direct) {
        if (live.config.fullscreen)
            toggleFullscreen();
        return;
    }
    if (!live.renderer)
        live.renderer = SDL_CreateRenderer(live.window, -1, 0);
    if (!live.renderer) {
        std::fprintf(stderr, "rain: cannot draw in the window: %s\n", SDL_GetError());
        EscapeFlag.store(1);
        return;
    }
#ifndef RAIN_TINY
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(live.renderer, &info) == 0)
        live.rendererName = info.name;
#endif
    if (live.config.fullscreen)
        toggleFullscreen();
    SDL_SetRenderDrawColor(live.renderer, 0, 0, 0, 255);
    SDL_RenderClear(live.renderer);
    SDL_RenderPresent(live.renderer);
}

void uploadLivePalette(int n, const uint8_t* rgb)
{
    for (int i = 0; i < n && i < 256; i++)
        live.argb[i] = 0xFF000000u | uint32_t(dacTo8Bit(rgb[3 * i])) << 16 | uint32_t(dacTo8Bit(rgb[3 * i + 1])) << 8 |
                       dacTo8Bit(rgb[3 * i + 2]);
}

void liveWaitRetrace() { pollEvents(); }

// The 4:3 picture, centred with black bars, in an output of w x h pixels.
SDL_Rect pictureRect(int w, int h)
{
    SDL_Rect r;
    if (w * 3 > h * 4) {
        r.h = h;
        r.w = h * 4 / 3;
    } else {
        r.w = w;
        r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// The picture enlarged straight into the window's framebuffer: one pass
// over the pixels, then the display server's copy.
void showDirect(const uint8_t* image)
{
    SDL_Surface* surface = directSurface();
    if (!surface)
        return;
    SDL_Rect dst = pictureRect(surface->w, surface->h);
    bool fresh = surface != live.surface || dst.w != live.scaler.width || dst.h != live.scaler.height;
    if (fresh) {
        live.surface = surface;
        prepareSharpScaler(live.scaler, dst.w, dst.h);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    if (fresh)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    uint8_t* at = static_cast<uint8_t*>(surface->pixels) + size_t(dst.y) * size_t(surface->pitch) + size_t(dst.x) * 4;
    sharpScale(live.scaler, image, live.argb, at, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (fresh)
        SDL_UpdateWindowSurface(live.window);
    else
        SDL_UpdateWindowSurfaceRects(live.window, &dst, 1);
}

// Through a renderer: the frame is enlarged here, once, straight to the size
// it is shown (sharp, 4:3), so that presenting it is a plain copy: no
// render-target pass and no scaling in the renderer, which without a
// graphics card cost tens of milliseconds a frame at large window sizes.
// Above 1440 x 1080 (a 4K screen, fullscreen) the renderer does the last
// smooth step, to keep the per-frame work bounded.
void showRendered(const uint8_t* image)
{
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(live.renderer, &outW, &outH);
    SDL_Rect dst = pictureRect(outW, outH);
    int w = dst.w, h = dst.h;
    if (h > 1080) {
        w = 1440;
        h = 1080;
    }
    if (w != live.scaler.width || h != live.scaler.height || !live.texture) {
        if (live.texture)
            SDL_DestroyTexture(live.texture);
        live.texture = SDL_CreateTexture(live.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (live.texture)
            SDL_SetTextureScaleMode(live.texture, SDL_ScaleModeLinear);
        prepareSharpScaler(live.scaler, w, h);
        SDL_SetRenderDrawColor(live.renderer, 0, 0, 0, 255);
    }
    void* pixels;
    int pitch;
    if (live.texture && SDL_LockTexture(live.texture, nullptr, &pixels, &pitch) == 0) {
        sharpScale(live.scaler, image, live.argb, pixels, pitch);
        SDL_UnlockTexture(live.texture);
    }
    SDL_RenderClear(live.renderer);
    SDL_RenderCopy(live.renderer, live.texture, nullptr, &dst);
    SDL_RenderPresent(live.renderer);
}

void liveShowFrame(const uint8_t* image)
{
    std::memcpy(live.lastFrame, image, sizeof live.lastFrame);
    if (live.direct)
        showDirect(image);
    else if (live.renderer)
        showRendered(image);
    else
        return;
    // How long from reading the song position to the frame on screen: the
    // next frames ask for the position that far ahead.
    uint64_t shown = steadyUs();
    int64_t interval = int64_t(shown - live.lastShown);
    if (live.lastShown && interval < 200000) {   // a pause (loading, a drag) is no frame rate
        int64_t mean = live.presentInterval.load(std::memory_order_relaxed);
        live.presentInterval.store(mean + (interval - mean) / 8, std::memory_order_relaxed);
    }
    live.lastShown = shown;
    uint64_t read = live.readTime.load(std::memory_order_relaxed);
    if (read) {
        int64_t took = int64_t(shown - read);
        live.frames++;
        live.leadSum += uint64_t(took > 0 ? took : 0);
        if (live.firstFrame == 0)
            live.firstFrame = read;
        if (took > 0 && took < 200000) {
            int64_t lead = live.presentLead.load(std::memory_order_relaxed);
            live.presentLead.store(lead + (took - lead) / 8, std::memory_order_relaxed);
        }
#ifndef RAIN_TINY
        uint64_t heardNow = 0;
        if (live.stats && live.aimed && speakerSample(shown, 0, heardNow, false) && live.lateness.size() < 1000000)
            live.lateness.push_back(int32_t((int64_t(heardNow) - int64_t(live.aimed)) * 1000000 / int64_t(OutputRate)));
#endif
    }
    // Where the display gives no vertical sync, still no more than about 70
    // frames per second.
    uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t minimum = frequency / 72;
    uint64_t now = SDL_GetPerformanceCounter();
    if (live.lastPresent && now - live.lastPresent < minimum)
        SDL_Delay(uint32_t((minimum - (now - live.lastPresent)) * 1000 / frequency));
    live.lastPresent = SDL_GetPerformanceCounter();
}

void liveIdle()
{
    pollEvents();
    SDL_Delay(1);
}

void noHook() {}

const PlatformBackend liveBackend = {setLiveVideoMode, uploadLivePalette, liveWaitRetrace, liveShowFrame, liveIdle,
                                     startLiveClock,   stopLiveClock,     noHook,          noHook};
}

bool liveBegin(const LiveConfig& config, std::string& error)
{
    live.config = config;
#ifndef RAIN_TINY
    live.stats = std::getenv("RAIN_LIVE_STATS") != nullptr;
#endif
    live.bufferMs = config.audioBufferMs > 0 ? config.audioBufferMs : DefaultAudioBufferMs;
#ifdef RAIN_TINY   // no capture mode to point to
#define RAIN_CAPTURE_HINT ""
#else
#define RAIN_CAPTURE_HINT "; to render the show without a display use --capture"
#endif
    const char* noDisplay = "cannot open a window (no display found)" RAIN_CAPTURE_HINT;
    auto unset = [](const char* name) { const char* v = std::getenv(name); return !v || !*v; };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
        error = noDisplay;
        return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() +
                ")" RAIN_CAPTURE_HINT;
        return false;
    }
    // Without a display SDL falls back to drivers that draw nowhere; a show
    // nobody can see is no show (unless such a driver was asked for).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && !std::strcmp(asked, driver))) {
        SDL_Quit();
        error = noDisplay;
        return false;
    }
    setPlatformBackend(&liveBackend);
    return true;
}

void liveEnd()
{
#ifndef RAIN_TINY   // the measuring aid stays out of the 64k build
    if (live.stats && live.frames > 1) {
        if (live.requests)
            std::fprintf(stderr, "rain: sound rendered %.1f ms at a time, the output ran dry %llu times\n",
                         double(live.renderedAtStop) * 1000.0 / OutputRate / double(live.requests),
                         static_cast<unsigned long long>(live.underruns));
        double seconds = double(steadyUs() - live.firstFrame) / 1e6;
        std::fprintf(stderr, "rain: %llu frames in %.1f s (%.1f/s) through %s, position read to frame on screen "
                             "%.1f ms, output latency %.1f ms\n",
                     static_cast<unsigned long long>(live.frames), seconds, double(live.frames) / seconds,
                     live.rendererName,
                     double(live.leadSum) / double(live.frames) / 1000.0,
                     live.latencyCount ? double(live.latencySum) / double(live.latencyCount) / 1000.0 : 0.0);
        // What the program itself sees: the frame is aimed at the middle of
        // its time on screen, so it appears about half an interval before
        // its sample is heard (negative here) when all goes to plan.
        if (live.lateness.size() > 3) {
            std::vector<int32_t> v = live.lateness;
            std::sort(v.begin(), v.end());
            auto at = [&](size_t q) { return double(v[v.size() * q / 4]) / 1000.0; };
            std::fprintf(stderr, "rain: frame on screen after its sample is heard: median %+.1f ms, quartiles "
                                 "%+.1f..%+.1f ms, mean interval %.1f ms\n",
                         at(2), at(1), at(3), seconds * 1000.0 / double(live.frames));
        }
    }
#endif
    stopLiveClock();
    destroyWindow();
    setPlatformBackend(nullptr);
    SDL_Quit();
}
