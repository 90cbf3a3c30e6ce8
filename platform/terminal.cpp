/*
 * Reads one key for the prompt. When standard input is not a terminal, each byte is a key as it
 * stands. On a terminal, it saves the current mode, turns off line buffering and echo, reads one
 * byte, folds an escape sequence into key 0, and then restores the mode. The interrupted flag, set
 * from outside, makes a pending read restore the terminal and exit at once.
 */
#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
termios savedMode;
// The exchange in terminalRestore lets only the first caller put the saved mode back, whether that
// is the normal path, giveUp or a signal handler.
std::atomic<bool> rawActive{false};
std::atomic<bool> interrupted{false};

// Waits up to `ms` milliseconds for another byte of an escape sequence.
bool nextByte(unsigned char& c, int ms)
{
    pollfd p = {0, POLLIN, 0};
    // A timeout or an error counts as no byte, so an Esc followed by 40 ms of silence stays a lone
    // Esc (27).
    if (poll(&p, 1, ms) <= 0)
        return false;
    return read(0, &c, 1) == 1;
}

void endOfInput()
{
    std::fputs("\nrain: no more input at the prompt: running without sound\n", stderr);
}

void giveUp()
{
    terminalRestore();
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::_Exit(130);
}
}

void terminalRestore()
{
    if (rawActive.exchange(false))
        tcsetattr(0, TCSANOW, &savedMode);
}

void terminalInterrupted() { interrupted.store(true); }

int terminalReadKey()
{
    unsigned char c;
    if (!isatty(0)) {
        for (;;) {
            ssize_t n = read(0, &c, 1);
            if (n == 1)
                return c;
            // A read cut short by a signal is retried, unless the interrupt flag was set.
            if (n < 0 && errno == EINTR && !interrupted.load())
                continue;
            if (interrupted.load())
                giveUp();
            endOfInput();
            return 27;
        }
    }
    if (tcgetattr(0, &savedMode) == 0) {
        termios raw = savedMode;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);   // keep ISIG: Ctrl+C still interrupts
        // With VMIN 1 and VTIME 0, read blocks until exactly one byte is there.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(0, TCSANOW, &raw) == 0)
            rawActive.store(true);
    }
    int key;
    for (;;) {
        ssize_t n = read(0, &c, 1);
        if (interrupted.load())
            giveUp();
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1) {
            endOfInput();
            key = 27;
            break;
        }
        key = c;
        if (c == 27) {
            // A lone Esc, or the start of a key's escape sequence (arrows,
            // function keys, Alt+key), which counts as a key without a character.
            unsigned char d;
            if (nextByte(d, 40)) {
                key = 0;
                if (d == '[') {
                    // A CSI sequence ends on a byte in 0x40..0x7E. For Up, which arrives as Esc [
                    // A, the 'A' (0x41) ends the loop; a stall of 40 ms also ends it.
                    while (nextByte(d, 40) && !(d >= 0x40 && d <= 0x7E)) {
                    }
                } else if (d == 'O') {
                    // An SS3 sequence such as Esc O P has just one byte after the O.
                    nextByte(d, 40);
                }
            }
        }
        break;
    }
    terminalRestore();
    return key;
}
