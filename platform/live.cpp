// The live backend on SDL2: the 320 x 200 frame in a resizable window, the
// Esc key, and the audio output that paces the show.
//
// Sync: with sound, the timer's interrupts (and so the player's ticks) run
// inside the audio callback at the exact samples where they fall, so music
// and ticks never drift. The callback renders ahead of what is heard by about
// one device buffer; each callback notes the samples rendered before it and
// when it ran, and heardSample() estimates the sample at the speaker from
// that, so the song position shown is the one heard, not the one rendered.
// Without sound the same timer runs on the monotonic clock in a thread.
#include "platform/live.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/files.h"
#include "platform/platform.h"

namespace {
constexpr int AudioBlock = 256;   // frames per callback: 5.3 ms at 48 kHz

struct Live {
    LiveConfig config;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frameTexture = nullptr;
    SDL_Texture* scaled = nullptr;
    int scaledFactor = 0;
    uint32_t argb[256] = {};
    uint8_t lastFrame[64000] = {};
    bool fullscreen = false;
    uint64_t lastPresent = 0;

    SDL_AudioDeviceID audio = 0;
    int audioFrames = AudioBlock;
    std::mutex stampLock;
    uint64_t stampSample = 0;   // samples rendered before the latest callback
    uint64_t stampTime = 0;     // performance counter at that callback
    uint64_t heardFloor = 0;    // never report a sample earlier than before

    std::thread silentClock;
    std::atomic<bool> clockRunning{false};
};
Live live;

void audioCallback(void*, Uint8* stream, int length)
{
    uint32_t frames = uint32_t(length) / (2 * sizeof(float));
    uint64_t before = timerSamples();
    {
        std::lock_guard<std::mutex> l(live.stampLock);
        live.stampSample = before;
        live.stampTime = SDL_GetPerformanceCounter();
    }
    timerRun(reinterpret_cast<float*>(stream), frames);
}

uint64_t liveHeardSample()
{
    std::lock_guard<std::mutex> l(live.stampLock);
    if (live.stampTime == 0)
        return 0;
    // When the callback ran, the block before it was starting to play.
    double since = double(SDL_GetPerformanceCounter() - live.stampTime) / double(SDL_GetPerformanceFrequency());
    double heard = double(live.stampSample) - live.audioFrames + since * OutputRate;
    if (heard < 0)
        heard = 0;
    uint64_t h = uint64_t(heard);
    uint64_t limit = live.stampSample + uint64_t(live.audioFrames);
    if (h > limit)
        h = limit;
    if (h < live.heardFloor)
        h = live.heardFloor;
    live.heardFloor = h;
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

void startLiveClock(bool withSound)
{
    if (withSound) {
        SDL_AudioSpec want{}, have{};
        want.freq = OutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = AudioBlock;
        want.callback = audioCallback;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            live.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (live.audio) {
            live.audioFrames = have.samples;
            setHeardSampleSource(liveHeardSample);
            SDL_PauseAudioDevice(live.audio, 0);
            return;
        }
        std::fprintf(stderr, "rain: no audio output (%s): the show runs without sound\n", SDL_GetError());
    }
    live.clockRunning.store(true);
    live.silentClock = std::thread(silentClockThread);
}

void stopLiveClock()
{
    if (live.audio) {
        SDL_CloseAudioDevice(live.audio);   // waits for a running callback
        live.audio = 0;
        setHeardSampleSource(nullptr);
    }
    if (live.clockRunning.exchange(false))
        live.silentClock.join();
}

void toggleFullscreen()
{
    live.fullscreen = !live.fullscreen;
    SDL_SetWindowFullscreen(live.window, live.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(live.fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

#ifndef RAIN_TINY
void saveScreenshot()
{
    char name[32];
    for (int i = 1; i < 10000; i++) {
        std::snprintf(name, sizeof name, "rain-%04d.png", i);
        if (access(name, F_OK) != 0)
            break;
    }
    if (writeFramePng(name, live.lastFrame, currentPalette()))
        std::fprintf(stderr, "rain: saved %s\n", name);
    else
        std::fprintf(stderr, "rain: cannot save %s\n", name);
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
#ifndef RAIN_TINY   // the 64k build has no picture writer
                else if (k == SDLK_F12 || k == SDLK_PRINTSCREEN)
                    saveScreenshot();
#endif
            }
        }
    }
    if (live.config.endPosition >= 0 && live.config.songPosition &&
        live.config.songPosition() >= live.config.endPosition)
        EscapeFlag.store(1);
}

void destroyWindow()
{
    if (live.scaled)
        SDL_DestroyTexture(live.scaled);
    if (live.frameTexture)
        SDL_DestroyTexture(live.frameTexture);
    if (live.renderer)
        SDL_DestroyRenderer(live.renderer);
    if (live.window)
        SDL_DestroyWindow(live.window);
    live.scaled = live.frameTexture = nullptr;
    live.renderer = nullptr;
    live.window = nullptr;
    live.scaledFactor = 0;
}

void setLiveVideoMode(VideoMode mode)
{
    if (mode == VideoMode::Text) {
        destroyWindow();
        return;
    }
    if (live.window)
        return;
    int w = 320 * live.config.scale, h = 240 * live.config.scale;
    live.window = SDL_CreateWindow("rain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!live.window) {
        std::fprintf(stderr, "rain: cannot open a window: %s\n", SDL_GetError());
        EscapeFlag.store(1);
        return;
    }
    SDL_SetWindowMinimumSize(live.window, 320, 240);
    live.renderer = SDL_CreateRenderer(live.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!live.renderer)
        live.renderer = SDL_CreateRenderer(live.window, -1, 0);
    if (!live.renderer) {
        std::fprintf(stderr, "rain: cannot draw in the window: %s\n", SDL_GetError());
        EscapeFlag.store(1);
        return;
    }
    live.frameTexture = SDL_CreateTexture(live.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    SDL_SetTextureScaleMode(live.frameTexture, SDL_ScaleModeNearest);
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

// The 4:3 picture, centred with black bars.
SDL_Rect pictureRect()
{
    int w, h;
    SDL_GetRendererOutputSize(live.renderer, &w, &h);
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

void liveShowFrame(const uint8_t* image)
{
    std::memcpy(live.lastFrame, image, sizeof live.lastFrame);
    if (!live.renderer)
        return;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(live.frameTexture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < 200; y++) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < 320; x++)
                row[x] = live.argb[image[y * 320 + x]];
        }
        SDL_UnlockTexture(live.frameTexture);
    }
    SDL_Rect dst = pictureRect();
    // Enlarge by a whole factor with nearest neighbour first (every row the
    // same height), then smoothly to the window.
    int factor = (dst.h + 199) / 200;
    if (factor > 8)
        factor = 8;
    if (factor != live.scaledFactor && SDL_RenderTargetSupported(live.renderer)) {
        if (live.scaled)
            SDL_DestroyTexture(live.scaled);
        live.scaled = SDL_CreateTexture(live.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        320 * factor, 200 * factor);
        if (live.scaled)
            SDL_SetTextureScaleMode(live.scaled, SDL_ScaleModeLinear);
        live.scaledFactor = factor;
    }
    SDL_SetRenderDrawColor(live.renderer, 0, 0, 0, 255);
    if (live.scaled && SDL_SetRenderTarget(live.renderer, live.scaled) == 0) {
        SDL_RenderCopy(live.renderer, live.frameTexture, nullptr, nullptr);
        SDL_SetRenderTarget(live.renderer, nullptr);
        SDL_RenderClear(live.renderer);
        SDL_RenderCopy(live.renderer, live.scaled, nullptr, &dst);
    } else {
        SDL_RenderClear(live.renderer);
        SDL_RenderCopy(live.renderer, live.frameTexture, nullptr, &dst);
    }
    SDL_RenderPresent(live.renderer);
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
    stopLiveClock();
    destroyWindow();
    setPlatformBackend(nullptr);
    SDL_Quit();
}
