// End-to-end checks of the rain program itself: the command line, the
// headless capture and the live window (under a virtual X display).
#include <gtest/gtest.h>

#include "tests/support/process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/music/modbuilder.h"

namespace fs = std::filesystem;

namespace {
const std::string Rain = std::string(RAIN_BINARY_DIR) + "/rain";

using namespace testsupport;
}

TEST(App, HelpVersionAndBadFlags)
{
    Result help = run(Rain + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--capture OUT"), std::string::npos);
    EXPECT_EQ(run(Rain + " --version").status, 0);

    for (const char* bad : {"--bogus", "--port 12", "--fps 0", "--start", "--shot 1:00=x.png"}) {
        Result r = run(Rain + " " + bad + " 2>&1");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.out.find("usage: rain"), std::string::npos) << bad;
    }
}

TEST(App, NoDisplayIsAClearError)
{
    Result r = run("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + Rain + " --nosound 2>&1 </dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot open a window"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--capture"), std::string::npos);
}

// Two captures of the same stretch give the same frames and the same sound.
TEST(App, CaptureIsDeterministic)
{
    fs::path a = scratch("rain_capture_a"), b = scratch("rain_capture_b");
    for (const fs::path& dir : {a, b}) {
        Result r = run(Rain + " --capture " + dir.string() + " --start 16 --end 16:24 --fps 30 --shot 16:10=" +
                       (dir / "shot.png").string() + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(a)) {
        std::string name = entry.path().filename().string();
        ASSERT_TRUE(fs::exists(b / name)) << name;
        EXPECT_EQ(readFile(entry.path()), readFile(b / name)) << name;
        files++;
    }
    EXPECT_GT(files, 40u);
    EXPECT_TRUE(fs::exists(a / "sound.wav"));
    EXPECT_TRUE(fs::exists(a / "frame000000.png"));
    EXPECT_TRUE(fs::exists(a / "shot.png"));
    // The sound covers exactly the frames: 48000 / 30 samples per frame.
    size_t frames = files - 2;
    EXPECT_EQ(fs::file_size(a / "sound.wav"), 44 + frames * 1600 * 4);
}

// Another song: the show follows it and ends where the song first ends; a
// module that cannot be played is refused before anything starts.
TEST(App, AnotherSongPlaysUntilItEnds)
{
    modbuild::Song song = modbuild::busySong(1);
    song.patterns[0].rows = 16;
    fs::path module = scratch("rain_song.mod");
    std::vector<uint8_t> bytes = song.build();
    std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fs::path wav = scratch("rain_song.wav");
    Result r = run(Rain + " --capture " + wav.string() + " --fps 20 --song " + module.string() + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    // 16 rows of 3 ticks at tempo 147 (60888 timer counts a row) are about
    // 0.82 s: the show stops within a frame of the song's end.
    double seconds = double(fs::file_size(wav) - 44) / (48000 * 4);
    EXPECT_NEAR(seconds, 16 * 60888 / 1193182.0, 0.1);

    // A one-row song never moves its position, and still ends the show.
    song.patterns[0].rows = 1;
    song.patterns[0].events.clear();
    std::vector<uint8_t> oneRow = song.build();
    fs::path one = scratch("rain_one_row.mod");
    std::ofstream(one, std::ios::binary).write(reinterpret_cast<const char*>(oneRow.data()), std::streamsize(oneRow.size()));
    r = run("timeout 60 " + Rain + " --capture null --nosound --song " + one.string() + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;

    r = run(Rain + " --capture null --start 3 --song " + module.string() + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("past the song's last order (0)"), std::string::npos) << r.out;

    bytes[0x19] = 0;   // tempo 0
    std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    for (const std::string& args : {"--song " + module.string(), "--song " + fs::path(testing::TempDir()).string(),
                                    "--song " + module.string() + "x"}) {
        r = run(Rain + " --capture null " + args + " 2>&1");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out.rfind("rain: ", 0), 0u) << r.out;
    }
}

// Runs the live program in a real window under a virtual X display: waits
// for its window, lets the show run a moment, presses Esc. Returns the
// console output; `status` gets the program's exit status.
std::string playLiveAndPressEsc(const std::string& environment, const std::string& flags, int& status,
                                const std::vector<std::string>& keysFirst = {})
{
    std::string keys;
    for (const std::string& k : keysFirst)
        keys += "xdotool key --window \"$w\" " + k + "; sleep 0.7; ";
    // One log per run: ctest may run several live tests at once.
    std::string log = (fs::path(testing::TempDir()) / ("rain_live_" + std::to_string(getpid()) + ".txt")).string();
    std::string script = environment + " " + Rain + " " + flags + " --scale 1 >" + log +
                         " 2>&1 & pid=$!; "
                         "w=$(timeout 20 xdotool search --sync --name \"^rain$\" | head -1); "
                         "sleep 1.5; " + keys +
                         "xdotool key --window \"$w\" Escape; "
                         "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
                         "kill $pid 2>/dev/null; wait $pid; echo status=$?";
    Result r = run("xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '" + script + "' 2>&1");
    size_t at = r.out.find("status=");
    status = at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 7);
    std::string text = readFile(log);
    fs::remove(log);
    return text;
}

// No sound: Esc ends the show, and the end message closes the console output.
TEST(App, LiveWindowEndsOnEsc)
{
    if (!have("xvfb-run") || !have("xdotool"))
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    int status;
    std::string text = playLiveAndPressEsc("SDL_AUDIODRIVER=dummy", "--nosound", status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("enter middle digit of your gus port (2?0h) or esc for nosound: "), std::string::npos);
    size_t end = text.rfind("placed ??th at harbourfest 1997 64k intro compo\r\n");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(end + 49, text.size()) << "the end message is the last thing printed";
}

// Sound asked for but no audio output: one warning, then the show as usual.
// Through ALSA with no sound card, the library's own complaints stay hidden.
TEST(App, NoAudioOutputWarnsAndPlaysSilently)
{
    if (!have("xvfb-run") || !have("xdotool"))
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    for (const char* driver : {"nosuchdriver", "alsa"}) {
        int status;
        std::string text = playLiveAndPressEsc(std::string("PULSE_SERVER=unix:/nonexistent AUDIODEV=/nonexistent "
                                                           "SDL_AUDIODRIVER=") + driver,
                                               "--port 2", status);
        EXPECT_EQ(status, 0) << text;
        size_t warning = text.find("rain: no audio output");
        EXPECT_NE(warning, std::string::npos) << text;
        EXPECT_EQ(text.find("rain: no audio output", warning + 1), std::string::npos) << text;
        EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
        EXPECT_NE(text.find("placed ??th at harbourfest 1997 64k intro compo"), std::string::npos) << text;
    }
}

// F12 twice: two pairs of pictures in ~/Pictures/rain, the window's 1280 x
// 960 view and the raw frame, numbered on.
TEST(App, ScreenshotsGoToThePicturesFolder)
{
    if (!have("xvfb-run") || !have("xdotool"))
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    fs::path home = scratch("rain_home");
    fs::create_directories(home);
    int status;
    std::string text = playLiveAndPressEsc("HOME=" + home.string() + " XDG_PICTURES_DIR= SDL_AUDIODRIVER=dummy",
                                           "--nosound", status, {"F12", "F12"});
    EXPECT_EQ(status, 0) << text;
    fs::path folder = home / "Pictures" / "rain";
    for (const char* name : {"rain-0001.png", "rain-0001-320x200.png", "rain-0002.png", "rain-0002-320x200.png"}) {
        std::string png = readFile(folder / name);
        ASSERT_GT(png.size(), 24u) << name << "\n" << text;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    }
    std::string big = readFile(folder / "rain-0001.png");
    EXPECT_EQ(big.substr(16, 8), std::string("\0\0\x05\0\0\0\x03\xc0", 8)) << "1280 x 960";
    EXPECT_NE(text.find("saved " + (folder / "rain-0001.png").string()), std::string::npos) << text;
    fs::remove_all(home);
}
