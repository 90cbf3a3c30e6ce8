/*
 * Tests the start-up pieces around the show: the start-up palette, the sound-port prompt and its
 * dollar-ended messages, the terminal key reader, and the command-line parser. Prompt tests swap
 * in console hooks that feed scripted keys or capture output, and reset the hooks to null
 * afterwards. The terminal tests run the reader in a forked child, on a pseudo-terminal or a pipe,
 * and get its results back through a pipe or its exit status.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/options.h"
#include "app/program.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace {
std::string keys;
size_t nextKey;
// Hands out the scripted keys as unsigned bytes, then Esc (27) forever, so a prompt that ignores
// every key still ends.
int fakeRead() { return nextKey < keys.size() ? static_cast<unsigned char>(keys[nextKey++]) : 27; }
}

TEST(StartupPalette, GreyRampThenWhite)
{
    // Entries 0 to 63 have all three components equal to the index; every later entry is 63.
    buildStartupPalette();
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(StartupPalette[3 * i + c], i < 64 ? i : 63) << i;
}

TEST(Prompt, OnlyEscAndDigitsAnswer)
{
    // A digit d gives port 0x200 + d * 0x10, for example '5' gives 0x250, and Esc gives 0. used is
    // how many keys the prompt consumed before answering.
    const struct { std::string typed; uint32_t port; size_t used; } cases[] = {
        {"0", 0x200, 1},
        {"9", 0x290, 1},
        {"\x1b", 0, 1},
        {"ab\r\n 5", 0x250, 6},                   // letters, Enter and space do nothing
        {std::string("\0\0" "2", 3), 0x220, 3},   // keys without a character
    };
    for (const auto& c : cases) {
        keys = c.typed;
        nextKey = 0;
        setConsoleHooks(nullptr, fakeRead);
        EXPECT_EQ(askSoundPort(), c.port) << c.used;
        EXPECT_EQ(nextKey, c.used);
    }
    setConsoleHooks(nullptr, nullptr);
}

TEST(Prompt, MessagesEndWhereTheDollarIs)
{
    std::string out;
    // A static lets the lambda reach the string without capturing it.
    static std::string* sink;
    sink = &out;
    setConsoleHooks([](const char* t, int n) { sink->append(t, size_t(n)); }, nullptr);
    printDollarString(StartMessage);
    printDollarString(EndMessage);
    setConsoleHooks(nullptr, nullptr);
    EXPECT_NE(out.find("\r\nFINAL VERSION\r\nenter middle digit of your gus port (2?0h) or esc for nosound: "),
              std::string::npos);
    EXPECT_NE(out.find("\r\nplaced ??th at harbourfest 1997 64k intro compo\r\n"), std::string::npos);
    // The dollar ends each message and is never printed.
    EXPECT_EQ(out.find('$'), std::string::npos);
}

// The prompt's key reader on a real terminal (a pseudo-terminal here): escape
// sequences of arrow and function keys are keys without a character, a lone
// Esc is Esc, and the terminal's mode is put back afterwards.
TEST(Terminal, EscapeSequencesAreNotEsc)
{
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    int master;
    // The child's standard input is the pseudo-terminal, so terminalReadKey sees a real terminal.
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        unsigned char got[5];
        for (unsigned char& g : got)
            g = static_cast<unsigned char>(terminalReadKey());
        termios mode;
        tcgetattr(0, &mode);
        // After five keys, the byte is replaced with 0xEE unless canonical mode and echo are both
        // back on.
        got[4] = (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO) ? got[4] : 0xEE;
        (void)!write(results[1], got, sizeof got);
        _exit(0);
    }
    close(results[1]);
    auto send = [&](const char* s, size_t n) {
        ASSERT_EQ(write(master, s, n), ssize_t(n));
        // The pause keeps each sequence separate from the next, so the lone Esc cannot be read as
        // the start of a sequence.
        usleep(150000);   // longer than the reader waits between bytes of a sequence
    };
    send("\x1b[A", 3);      // arrow up
    send("\x1b[15~", 5);    // F5
    send("\x1bOP", 3);      // F1
    send("\x1b", 1);        // Esc alone
    send("7", 1);
    unsigned char got[5] = {};
    pollfd p = {results[0], POLLIN, 0};
    // The 5 second wait keeps a stuck child from hanging the test.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_EQ(read(results[0], got, sizeof got), 5);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 0);
    EXPECT_EQ(got[3], 27);
    EXPECT_EQ(got[4], '7');   // and the terminal was restored (else 0xEE)
    int status;
    waitpid(child, &status, 0);
    close(master);
}

TEST(Options, GoodCommandLines)
{
    Options o;
    std::string error;
    // Port digit 3 gives 0x230. "20:32" packs as order << 8 | row, and "30000/1001" splits into
    // numerator and denominator.
    const char* a1[] = {"rain", "--port", "3", "--start", "16", "--end", "20:32", "--scale=2", "--fullscreen",
                        "--audio-buffer", "120", "--picture-delay=-35"};
    ASSERT_TRUE(parseOptions(12, a1, o, error)) << error;
    EXPECT_EQ(o.audioBufferMs, 120);
    EXPECT_EQ(o.pictureDelayMs, -35);
    EXPECT_EQ(o.port, 0x230);
    EXPECT_EQ(o.startOrder, 16);
    EXPECT_EQ(o.endPosition, 20 << 8 | 32);
    EXPECT_EQ(o.scale, 2);
    EXPECT_TRUE(o.fullscreen);

    Options c;
    const char* a2[] = {"rain", "--capture", "out.mp4", "--fps", "30000/1001", "--size", "640x480", "--nosound",
                        "--shot", "4:10=a.png", "--shot=50:00=b.png", "--hq"};
    ASSERT_TRUE(parseOptions(12, a2, c, error)) << error;
    EXPECT_TRUE(c.highQuality);
    EXPECT_FALSE(c.lossless);
    EXPECT_EQ(c.capture, "out.mp4");
    EXPECT_EQ(c.fpsNum, 30000u);
    EXPECT_EQ(c.fpsDen, 1001u);
    EXPECT_EQ(c.width, 640);
    EXPECT_EQ(c.port, 0);
    ASSERT_EQ(c.shots.size(), 2u);
    EXPECT_EQ(c.shots[0].position, 4 << 8 | 10);
    EXPECT_EQ(c.shots[1].file, "b.png");
}

TEST(Options, BadCommandLinesAreRefused)
{
    // The list includes out-of-range values (start 51, row 64, width 641, audio buffer 5 or 501,
    // delay -1001), missing values and malformed numbers. It also covers conflicting choices such
    // as --nosound with --port or --hq with --lossless, and capture-only options used without
    // --capture.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},           {"--port"},           {"--port", "10"},       {"--port", "x"},
        {"--start", "51"},     {"--start", "-1"},    {"--end", "20"},        {"--end", "20:64"},
        {"--scale", "0"},      {"--fps", "19"},       {"--fps", "30/0"},      {"--size", "640"},
        {"--size", "641x480"}, {"--shot", "1:00=x.png"},                     {"--nosound", "--port", "2"},
        {"--help=yes"},        {"--capture", "x", "--shot", "1:00"},         {"stray"},
        {"--audio-buffer", "5"},  {"--audio-buffer", "501"}, {"--picture-delay", "--5"},
        {"--picture-delay", "-1001"}, {"--picture-delay", "-"},
        {"--lossless"},        {"--capture", "x.mkv", "--hq", "--lossless"}, {"--capture", "x.mp4", "--hq=1"},
    };
    for (const auto& args : bad) {
        std::vector<const char*> argv = {"rain"};
        argv.insert(argv.end(), args.begin(), args.end());
        Options o;
        std::string error;
        EXPECT_FALSE(parseOptions(int(argv.size()), argv.data(), o, error)) << args[0];
        // Each refusal must also leave a message.
        EXPECT_FALSE(error.empty());
    }
}

// Standard input that is not a terminal: each byte is a key, and the end of
// input answers the prompt with Esc (no sound) and a notice, never a loop.
TEST(Terminal, EndOfInputIsEsc)
{
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reads keys from the pipe and reports on standard error, which the parent
        // collects.
        dup2(in[0], 0);
        dup2(err[1], 2);
        close(in[1]);
        // After the one byte, end of input must give Esc on every call, not just the first.
        int a = terminalReadKey(), b = terminalReadKey(), c = terminalReadKey();
        _exit(a == 'x' && b == 27 && c == 27 ? 0 : 1);
    }
    close(in[0]);
    close(err[1]);
    ASSERT_EQ(write(in[1], "x", 1), 1);
    // Closing the write end is what makes the child see end of input.
    close(in[1]);
    int status;
    waitpid(child, &status, 0);
    char notice[256] = {};
    ssize_t n = read(err[0], notice, sizeof notice - 1);
    close(err[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::string(notice).find("no more input"), std::string::npos);
}
