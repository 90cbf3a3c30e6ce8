// End-to-end checks of rain64, the packed live-only program: the data it
// makes at start-up, and the show in a window under a virtual X display with
// a silent audio driver.
#include <gtest/gtest.h>

#include "tests/support/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {
const std::string Rain64 = std::string(RAIN_BINARY_DIR) + "/rain64";
const std::string EndMessage = "placed ??th at harbourfest 1997 64k intro compo\r\n";

using namespace testsupport;

// Runs `script` (which starts rain64 in the background as $pid, its console
// going to $log) under a virtual X display, then waits up to 60 s for the
// program to end. Returns its console output; `status` gets its exit status.
std::string underX(const std::string& script, int& status)
{
    std::string log = (fs::path(testing::TempDir()) / "rain64_live.txt").string();
    std::string all = "log=" + log + "; " + script +
                      "; for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
                      "kill $pid 2>/dev/null; wait $pid; echo status=$?";
    Result r = run("xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '" + all + "' 2>&1");
    size_t at = r.out.find("status=");
    status = at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 7);
    return readFile(log);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}

// What rain64 makes at start-up equals the stored data byte for byte.
TEST(Tiny, MadeBlocksEqualTheStoredData)
{
    if (!fs::exists(Rain64))
        GTEST_SKIP() << "rain64 is not built";
    fs::path dir = scratch("rain64_blocks");
    fs::create_directories(dir);
    Result r = run("RAIN64_DUMP=" + dir.string() + " " + Rain64 + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        made.insert(name);
        EXPECT_EQ(readFile(entry.path()), readFile(fs::path(RAIN_SOURCE_DIR) / "data" / name)) << name;
    }
    EXPECT_EQ(made, (std::set<std::string>{"image1.bin", "image2.bin", "song.mod"}));
}

// A digit answers the prompt; mid-show the window holds a grey-level scene,
// not a black one; Esc ends the show with the end message.
TEST(Tiny, LiveShowAnswersThePromptShowsTheSceneAndEndsOnEsc)
{
    if (!fs::exists(Rain64))
        GTEST_SKIP() << "rain64 is not built";
    if (!have("xvfb-run") || !have("xdotool") || !have("ffmpeg"))
        GTEST_SKIP() << "xvfb-run, xdotool and ffmpeg are needed";
    fs::path shot = scratch("rain64_shot.rgb");
    int status;
    std::string text = underX(
        "printf 5 | SDL_AUDIODRIVER=dummy RAIN64_START=16 " + Rain64 + " >$log 2>&1 & pid=$!; "
        "w=$(timeout 20 xdotool search --sync --name \"^rain$\" | head -1); sleep 3; "
        "ffmpeg -v error -f x11grab -video_size 1280x1024 -i \"$DISPLAY\" -frames:v 1 -f rawvideo "
        "-pix_fmt rgb24 -y " + shot.string() + "; "
        "xdotool key --window \"$w\" Escape",
        status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("enter middle digit of your gus port (2?0h) or esc for nosound: \r\n"), std::string::npos)
        << text;
    EXPECT_TRUE(endsWith(text, EndMessage)) << text;

    // The window (1280 x 960 at the default scale) fills the top of the screen.
    std::string rgb = readFile(shot);
    ASSERT_EQ(rgb.size(), size_t(1280 * 1024 * 3));
    std::set<unsigned char> levels;
    uint64_t sum = 0;
    for (size_t i = 0; i < size_t(1280 * 960 * 3); i += 3) {
        unsigned char r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        ASSERT_TRUE(r == g && g == b) << "the show is grey only";
        levels.insert(r);
        sum += r;
    }
    EXPECT_GT(sum / (1280 * 960), 8u) << "the scene is not black";
    EXPECT_GT(levels.size(), 16u) << "the scene is not flat";
}

// Started at the last order with the sound declined, the show runs to the
// end of its script by itself and says goodbye.
TEST(Tiny, LiveShowEndsAtTheEndOfTheScript)
{
    if (!fs::exists(Rain64))
        GTEST_SKIP() << "rain64 is not built";
    if (!have("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is needed";
    int status;
    std::string text =
        underX("printf \"\\033\" | SDL_AUDIODRIVER=dummy RAIN64_START=50 " + Rain64 + " >$log 2>&1 & pid=$!", status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("or esc for nosound: \r\n"), std::string::npos) << text;
    EXPECT_TRUE(endsWith(text, EndMessage)) << text;
}
