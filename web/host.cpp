// The browser host: the show behind the same platform seam as the native
// window and capture, driven from the page's event loop.
//
// The page (page.js) owns the browser: the canvas, the keys, the audio output
// and the clock. It calls in here: once for the prompt, once to start, then
// once per animation frame for one picture (rainFrame), whenever the audio
// output wants more sound (rainRenderAudio), and in a deterministic run one
// pass at a time (rainCaptureStep) on a virtual clock exactly as the native
// capture does, hashing every frame and the sound.
#include <emscripten.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "base/hash.h"
#include "music/music.h"
#include "platform/files.h"
#include "platform/platform.h"

EM_JS(void, jsConsoleWrite, (const char* text, int length), { rainPage.consoleWrite(UTF8ToString(text, length)); });
EM_JS(void, jsVideoMode, (int graphics), { rainPage.videoMode(graphics); });
EM_JS(void, jsPutFrame, (const uint8_t* rgba), { rainPage.putFrame(rgba); });
EM_JS(void, jsStartClock, (int withSound), { rainPage.startClock(withSound); });
EM_JS(void, jsStopClock, (), { rainPage.stopClock(); });

namespace {
struct Host {
    Options options;
    int key = 27;                 // the key given at the prompt
    uint32_t rgba[256] = {};
    uint32_t pixels[64000] = {};
    bool presented = false;       // this pass showed a frame
    bool idled = false;           // this pass drew nothing
    bool running = false;
    double heard = 0;             // the sample at the speaker, from the page
    bool heardFromPage = false;
    std::vector<float> sound;     // the block last rendered for the page

    // A deterministic run.
    bool capture = false;
    uint64_t frame = 0;
    uint8_t lastFrame[64000] = {};
    std::string lines;
    uint64_t soundHash = Fnv64Offset;
    uint64_t soundFrames = 0;
};
Host host;

void writeConsole(const char* text, int length) { jsConsoleWrite(text, length); }
int readPromptKey() { return host.key; }

void setMode(VideoMode mode) { jsVideoMode(mode == VideoMode::Graphics); }

void setPalette(int n, const uint8_t* rgb)
{
    // Little-endian RGBA, as ImageData holds it; the same 6- to 8-bit levels
    // as the native window.
    for (int i = 0; i < n && i < 256; i++)
        host.rgba[i] = 0xFF000000u | uint32_t(dacTo8Bit(rgb[3 * i + 2])) << 16 |
                       uint32_t(dacTo8Bit(rgb[3 * i + 1])) << 8 | dacTo8Bit(rgb[3 * i]);
}

void noWait() {}
void noHook() {}

void checkEnd()
{
    if (host.options.endPosition >= 0 && getSongPosition() >= host.options.endPosition)
        EscapeFlag.store(1);
}

// ---- Live ----
void showLive(const uint8_t* image)
{
    for (int i = 0; i < 64000; i++)
        host.pixels[i] = host.rgba[image[i]];
    jsPutFrame(reinterpret_cast<const uint8_t*>(host.pixels));
    host.presented = true;
}

void idleLive() { host.idled = true; }

uint64_t pageHeardSample()
{
    uint64_t rendered = timerSamples();
    uint64_t h = host.heard > 0 ? uint64_t(host.heard) : 0;
    return h < rendered ? h : rendered;
}

void startLiveClock(bool withSound) { jsStartClock(withSound); }
void stopLiveClock() { jsStopClock(); }

const PlatformBackend liveBackend = {setMode, setPalette, noWait, showLive, idleLive,
                                     startLiveClock, stopLiveClock, noHook, noHook};

// ---- Deterministic run: the native capture's clock, frames hashed ----
uint64_t sampleAtFrame(uint64_t k) { return k * OutputRate * host.options.fpsDen / host.options.fpsNum; }

// The digits of v in decimal (at least `width`, zeros in front) or, with
// base 16, in lower-case hexadecimal.
void appendNumber(std::string& out, uint64_t v, unsigned base, int width)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v != 0 || n < width);
    while (n > 0)
        out += digits[--n];
}

// The line of one frame, as the native capture writes it: index, song
// position (order:row, the row in two digits), the hash in 16 hex digits.
// Written out here rather than through snprintf, whose formatting code is
// large and slow before the browser has optimised it.
void appendFrameLine(std::string& out, uint64_t frame, uint16_t position, uint64_t hash)
{
    appendNumber(out, frame, 10, 1);
    out += ' ';
    appendNumber(out, position >> 8, 10, 1);
    out += ':';
    appendNumber(out, position & 0xFF, 10, 2);
    out += ' ';
    appendNumber(out, hash, 16, 16);
    out += '\n';
}

void showCapture(const uint8_t* image)
{
    if (image != host.lastFrame)
        std::memcpy(host.lastFrame, image, sizeof host.lastFrame);
    appendFrameLine(host.lines, host.frame, getSongPosition(), fnv1a64(currentPalette(), 768, fnv1a64(image, 64000)));
    // Let one frame's time pass and take its sound: the hash of the bytes a
    // WAV file's data would hold.
    uint32_t n = uint32_t(sampleAtFrame(host.frame + 1) - timerSamples());
    host.sound.resize(size_t(n) * 2);
    timerRun(host.sound.data(), n);
    uint64_t h = host.soundHash;
    for (float x : host.sound) {
        const uint16_t v = uint16_t(sampleTo16(x));
        const uint8_t le[2] = {uint8_t(v), uint8_t(v >> 8)};
        h = fnv1a64(le, 2, h);
    }
    host.soundHash = h;
    host.soundFrames += n;
    host.frame++;
    checkEnd();
}

void idleCapture() { showCapture(host.lastFrame); }

const PlatformBackend captureBackend = {setMode, setPalette, noWait, showCapture, idleCapture,
                                        [](bool) {}, [] {}, noHook, noHook};

ProgramSettings settingsFor(int key)
{
    ProgramSettings s;
    s.port = host.options.port;
    s.startOrder = host.options.startOrder;
    host.key = key;
    return s;
}
}

extern "C" {

// The command line of the page (its URL parameters, as the page turns them
// into the native program's options, separated by NUL bytes). Returns 0, or 1
// after writing the reason to the page's console.
EMSCRIPTEN_KEEPALIVE int rainOptions(const char* args, int length)
{
    std::vector<std::string> words;
    words.push_back("rain");
    for (int i = 0; i < length;) {
        std::string w(args + i);
        i += int(w.size()) + 1;
        words.push_back(w);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    std::string error;
    host.options = Options{};
    setConsoleHooks(writeConsole, readPromptKey);
    if (!parseOptions(int(argv.size()), argv.data(), host.options, error)) {
        std::string text = "rain: " + error + "\r\n";
        writeConsole(text.c_str(), int(text.size()));
        return 1;
    }
    host.capture = !host.options.capture.empty();
    return 0;
}

// The start message with the prompt; the page then waits for the key.
EMSCRIPTEN_KEEPALIVE void rainPrompt() { printDollarString(StartMessage); }

// Starts the show as if the key had been typed at the prompt (27: Esc, no
// sound; a digit: sound). The page has cleared its console: programStart
// prints the prompt again with the answer.
EMSCRIPTEN_KEEPALIVE void rainStart(int key)
{
    setPlatformBackend(&liveBackend);
    setHeardSampleSource(nullptr);
    host.running = true;
    programStart(settingsFor(key));
}

// The page's audio output gives the sample being heard (or -1: the clock is
// the rendered total).
EMSCRIPTEN_KEEPALIVE void rainSetHeard(double sample)
{
    host.heard = sample;
    if (sample >= 0 && !host.heardFromPage) {
        setHeardSampleSource(pageHeardSample);
        host.heardFromPage = true;
    } else if (sample < 0 && host.heardFromPage) {
        setHeardSampleSource(nullptr);
        host.heardFromPage = false;
    }
}

// Renders the next `frames` samples of sound (interleaved stereo floats) and
// returns where they are.
EMSCRIPTEN_KEEPALIVE float* rainRenderAudio(int frames)
{
    host.sound.resize(size_t(frames) * 2);
    timerRun(host.sound.data(), uint32_t(frames));
    return host.sound.data();
}

// Without sound: lets time run up to the given sample.
EMSCRIPTEN_KEEPALIVE void rainRunClock(double sample)
{
    // In spans, however long the page was away.
    uint64_t target = sample > 0 ? uint64_t(sample) : 0;
    while (timerSamples() < target) {
        uint64_t n = target - timerSamples();
        timerRun(nullptr, uint32_t(n < (1u << 24) ? n : (1u << 24)));
    }
}

EMSCRIPTEN_KEEPALIVE double rainRenderedSamples() { return double(timerSamples()); }

EMSCRIPTEN_KEEPALIVE void rainEscape() { EscapeFlag.store(1); }

EMSCRIPTEN_KEEPALIVE int rainSongPosition() { return getSongPosition(); }

// One picture: passes of the main loop until one shows a frame or has
// nothing to draw. Returns 0 once the show is over (after the shutdown and
// the end message).
EMSCRIPTEN_KEEPALIVE int rainFrame()
{
    if (!host.running)
        return 0;
    checkEnd();
    host.presented = host.idled = false;
    // A pass fires at most one script entry; the script has a few hundred.
    for (int pass = 0; pass < 1000 && !host.presented && !host.idled; pass++) {
        if (!programStep()) {
            host.running = false;
            programFinish();
            setPlatformBackend(nullptr);
            return 0;
        }
    }
    return 1;
}

// A deterministic run on the capture's clock: starts it, the header line first.
EMSCRIPTEN_KEEPALIVE void rainCaptureStart()
{
    setPlatformBackend(&captureBackend);
    setHeardSampleSource(nullptr);
    host.running = true;
    host.lines.clear();
    host.lines += "rain-hashes 1 fps=";
    appendNumber(host.lines, host.options.fpsNum, 10, 1);
    host.lines += '/';
    appendNumber(host.lines, host.options.fpsDen, 10, 1);
    host.lines += '\n';
    // As the native capture: sound unless the options say otherwise, no prompt.
    ProgramSettings s = settingsFor(27);
    if (s.port < 0)
        s.port = 0x220;
    programStart(s);
}

// One pass of the deterministic run; 0 when it is over. The lines so far
// are in rainCaptureText.
EMSCRIPTEN_KEEPALIVE int rainCaptureStep()
{
    if (!host.running)
        return 0;
    if (programStep())
        return 1;
    host.running = false;
    programFinish();
    setPlatformBackend(nullptr);
    host.lines += "sound ";
    appendNumber(host.lines, host.soundFrames, 10, 1);
    host.lines += ' ';
    appendNumber(host.lines, host.soundHash, 16, 16);
    host.lines += '\n';
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* rainCaptureText() { return host.lines.c_str(); }
EMSCRIPTEN_KEEPALIVE double rainCaptureFrames() { return double(host.frame); }
EMSCRIPTEN_KEEPALIVE int rainIsCapture() { return host.capture; }
// The port the options chose (0: no sound), or -1 when the prompt asks.
EMSCRIPTEN_KEEPALIVE int rainOptionPort() { return host.options.port; }
}

int main() { return 0; }
