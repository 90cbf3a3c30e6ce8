// The platform: everything the show needs from the machine, behind one header.
//
// The show sees a console, a 320 x 200 screen with a 256-entry palette of
// 6-bit levels and a retrace to wait for, the Esc key, one programmable
// interval timer counting 1193182 times per second, and a wavetable sound card
// (platform/soundcard.h). How they are provided (a window, a terminal, an
// audio stream, or a headless capture on a virtual clock) is chosen by the
// program's entry point through a backend; the show's own code never knows.
#pragma once
#include <atomic>
#include <cstdint>

// ---- Console ----
// Writes text up to (not including) the first '$'; CR and LF act as on a terminal.
void printDollarString(const char* text);
// Waits for a key and returns its character code (27 for Esc, 0 for keys
// without a character). Not echoed.
int readKey();

// ---- Screen ----
enum class VideoMode { Text, Graphics };
void setVideoMode(VideoMode mode);
// Sets palette entries 0..n-1 from n red, green, blue triplets (0..63 each).
void uploadPalette(int n, const uint8_t* rgb);
// Waits for the vertical retrace (or the frame clock of a capture).
void waitRetrace();
// waitRetrace, then shows the 64000-byte image.
void presentFrame(const uint8_t* image);
// Called by the main loop in a pass that draws nothing, so that it does not
// spin: live it sleeps a moment, in a capture it lets one frame's time pass.
void idleWait();

// ---- Keyboard ----
// Set to 1 when Esc is pressed or released (or the window is closed, or the
// user interrupts the program); never cleared.
extern std::atomic<uint8_t> EscapeFlag;
void hookKeyboard();
void unhookKeyboard();

// ---- Timer (channel 0 of the interval timer) ----
constexpr uint32_t TimerRate = 1193182;   // counts per second
// Installs the interrupt handler; it runs once per programmed interval, one
// call at a time.
void installTimerHandler(void (*handler)());
// Sets the count of the next interval (65536 for the value 0). Called from
// the handler it times the interval that starts at this interrupt; called
// outside it, the interval that starts now.
void programTimer(uint32_t counts);
void removeTimerHandler();

// ---- Audio clock ----
// Time runs on the audio sample clock: every interrupt falls on the first
// output sample at or after its exact time (counts carried exactly, never
// rounded per interval), and the sound card's voices are mixed sample by
// sample between them.
constexpr uint32_t OutputRate = 48000;
// Advances time by `frames` output samples, running every interrupt that
// falls due and mixing the card into `out` (interleaved stereo floats; may be
// null when nothing is heard).
void timerRun(float* out, uint32_t frames);
// Output samples rendered since the clock was reset.
uint64_t timerSamples();
// The output sample being heard right now (the rendered total less the
// output's buffering); the backend provides it, capture and silent runs hear
// what was rendered.
uint64_t heardSample();
void setHeardSampleSource(uint64_t (*source)());
// True while a heard-sample source is set: what is heard lags what is rendered.
bool heardLagsRendered();
// Everything back to the start: no handler, time zero.
void timerReset();
// Lets time run: live, on the audio output's sample clock when there is sound
// (and an output), else on the monotonic clock; in a capture, frame by frame
// as frames are shown. stopClock returns once no interrupt can run any more.
void startClock(bool withSound);
void stopClock();
// Where the card's voices are mixed: called for each span between interrupts.
void setCardRenderer(void (*render)(float* out, uint32_t frames));

// ---- Backend ----
// The operations that differ between a live window, a capture and a test.
struct PlatformBackend {
    void (*setVideoMode)(VideoMode mode);
    void (*uploadPalette)(int n, const uint8_t* rgb);
    void (*waitRetrace)();
    void (*showFrame)(const uint8_t* image);   // after waitRetrace
    void (*idle)();
    void (*startClock)(bool withSound);
    void (*stopClock)();
    void (*hookKeyboard)();
    void (*unhookKeyboard)();
};
// The default backend draws nothing and returns at once from waitRetrace; it
// keeps a copy of the last frame shown (for tests).
void setPlatformBackend(const PlatformBackend* backend);
const uint8_t* lastShownFrame();
const uint8_t* currentPalette();   // 768 bytes, 6-bit levels

// Console input and output can be redirected (tests, a closed terminal).
void setConsoleHooks(void (*write)(const char* text, int length), int (*read)());
