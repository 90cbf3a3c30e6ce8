// modtool on good and malformed module files: a clear error and exit
// status 1, never a crash or a read outside the file (the sanitizer build
// runs the tool too).
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tests/music/fixture.h"

using namespace musictest;
using modbuild::put32;

namespace {
struct ToolRun {
    int status;
    std::string output;
};

ToolRun inspect(const std::vector<uint8_t>& module, const std::string& arguments = "")
{
    std::string dir = RAIN_BINARY_DIR "/tests";
    std::string path = dir + "/modtool_case.mod";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
    std::string command = std::string(MODINSPECT_PATH) + " " + path + " " + arguments + " 2>&1";
    ToolRun r{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<uint8_t> goodModule() { return modbuild::busySong(2).build(); }
}

TEST(ModInspect, MalformedModulesAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", [](auto& m) { m.clear(); }, "truncated"},
        {"truncated header", [](auto& m) { m.resize(1000); }, "truncated"},
        {"bad magic", [](auto& m) { m[0] = 'X'; }, "bad magic"},
        {"truncated in the sample block", [](auto& m) { m.pop_back(); }, "sample block"},
        {"instrument offset past the end", [](auto& m) { put32(m, 0x150, uint32_t(m.size()) - 100); }, "instrument 1"},
        {"too many sample records", [](auto& m) { put32(m, readU32(&m[0x150]), 0x10000000); }, "sample records"},
        {"pattern offset past the end", [](auto& m) { put32(m, 0x350, 0xFFFFFFF0u); }, "pattern 0"},
        {"pattern rows past the end", [](auto& m) { put32(m, readU32(&m[0x350]), 1000000); }, "pattern 0: row"},
        {"absent pattern in the order list", [](auto& m) { m[0x50 + 1] = 7; }, "pattern 7"},
        {"no channels", [](auto& m) { put32(m, 0x0C, 0); }, "channel count"},
        {"too many channels", [](auto& m) { put32(m, 0x0C, 33); }, "channel count"},
        {"channel beyond the count", [](auto& m) { put32(m, 0x0C, 4); }, "channel"},
        {"song length 0", [](auto& m) { put32(m, 0x04, 0); }, "song length"},
        {"restart past the end", [](auto& m) { put32(m, 0x08, 2); }, "restart"},
        {"tempo 0", [](auto& m) { m[0x19] = 0; }, "tempo"},
        {"too many instruments", [](auto& m) { put32(m, 0x14, 129); }, "instrument count"},
        {"envelope past 12 points", [](auto& m) { m[readU32(&m[0x150]) + 0x6A] = 12; }, "envelope"},
        {"zero-length envelope segment", [](auto& m) { m[readU32(&m[0x150]) + 0x6E] = 0; }, "length 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> m = goodModule();
        c.damage(m);
        ToolRun r = inspect(m);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("modtool: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(inspect(m, "--render " RAIN_BINARY_DIR "/tests/modtool_case.wav").status, 1);
    }
}

TEST(ModInspect, PrintsAndRendersAGoodModule)
{
    ToolRun r = inspect(goodModule());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("8 channels"), std::string::npos);
    EXPECT_NE(r.output.find("6 points, sustain 2, loop 3..5"), std::string::npos);
    EXPECT_NE(r.output.find("Pattern 0 (64 rows)"), std::string::npos);

    std::string wav = RAIN_BINARY_DIR "/tests/modtool_case.wav";
    std::remove(wav.c_str());
    r = inspect(goodModule(), "--render " + wav + " --from 1 --seconds 2");
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream file(wav, std::ios::binary | std::ios::ate);
    EXPECT_EQ(uint64_t(file.tellg()), 44u + 2 * 48000 * 4);
}
