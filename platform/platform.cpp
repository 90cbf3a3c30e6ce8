// Platform operations that do not depend on the backend, and the default
// backend: no screen, no keyboard, a retrace that never waits. Tests use it.
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

std::atomic<uint8_t> EscapeFlag{0};

namespace {
// Filled by presentFrame whatever the backend, so lastShownFrame reflects the latest frame even
// with the default backend.
uint8_t shownFrame[64000];
// uploadPalette overwrites only the first n triplets; later entries keep their earlier levels.
uint8_t palette[768];

void nullSetVideoMode(VideoMode) {}
void nullUploadPalette(int, const uint8_t*) {}
void nullWait() {}
void nullShow(const uint8_t*) {}
void nullHook() {}
void nullClock(bool) {}

// nullWait serves as both waitRetrace and idle; the entries follow the field order of
// PlatformBackend.
const PlatformBackend nullBackend = {nullSetVideoMode, nullUploadPalette, nullWait, nullShow, nullWait, nullClock, nullHook, nullHook, nullHook};
const PlatformBackend* backend = &nullBackend;

void defaultWrite(const char* text, int length)
{
    std::fwrite(text, 1, size_t(length), stdout);
    std::fflush(stdout);
}

int defaultRead()
{
    unsigned char c;
    // A failed read or end of input returns 27, so a closed terminal reads as Esc.
    return read(0, &c, 1) == 1 ? c : 27;
}

void (*consoleWrite)(const char*, int) = defaultWrite;
int (*consoleRead)() = defaultRead;
}

// Null restores the default, so backend is never null and the wrappers below call through it
// unchecked.
void setPlatformBackend(const PlatformBackend* b) { backend = b ? b : &nullBackend; }

const uint8_t* lastShownFrame() { return shownFrame; }

const uint8_t* currentPalette() { return palette; }

void setConsoleHooks(void (*write)(const char*, int), int (*read)())
{
    consoleWrite = write ? write : defaultWrite;
    consoleRead = read ? read : defaultRead;
}

void printDollarString(const char* text)
{
    const char* end = std::strchr(text, '$');
    // With no '$' the whole string is written, e.g. "ok$x" writes 2 bytes, "ok" writes 2.
    consoleWrite(text, int(end ? end - text : std::strlen(text)));
}

int readKey() { return consoleRead(); }

void setVideoMode(VideoMode mode) { backend->setVideoMode(mode); }

void uploadPalette(int n, const uint8_t* rgb)
{
    std::memcpy(palette, rgb, size_t(n) * 3);
    backend->uploadPalette(n, rgb);
}

void waitRetrace() { backend->waitRetrace(); }

void presentFrame(const uint8_t* image)
{
    // The copy is taken after the retrace wait and before the backend shows the image.
    backend->waitRetrace();
    std::memcpy(shownFrame, image, sizeof shownFrame);
    backend->showFrame(image);
}

void idleWait() { backend->idle(); }

void startClock(bool withSound) { backend->startClock(withSound); }

void stopClock() { backend->stopClock(); }

void hookKeyboard() { backend->hookKeyboard(); }

void unhookKeyboard() { backend->unhookKeyboard(); }
