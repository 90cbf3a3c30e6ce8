// modtool on good and malformed module files: a clear error and exit
// status 1, never a crash or a read outside the file (the sanitizer build
// runs the tool too).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/music/fixture.h"
#include "tests/music/xmsongs.h"

using namespace musictest;

namespace {
struct ToolRun {
    int status;
    std::string output;
};

// modtool's exit status (-1 when it did not exit) and all it printed.
ToolRun runModtool(const std::string& arguments)
{
    // The status stays -1 unless pclose reports a normal exit.
    ToolRun r{-1, ""};
    // Redirecting standard error into the pipe lets the tests search the tool's messages in
    // output.
    FILE* pipe = popen((std::string(MODINSPECT_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    int status = pclose(pipe);
    // A tool killed by a signal, such as a crash, gives -1 and so fails every check for status 1
    // or 2.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// modtool on the module, written to a file first.
ToolRun inspect(const std::vector<uint8_t>& module, const std::string& arguments = "")
{
    // Every call writes the same path, so each module replaces the last one.
    std::string path = RAIN_BINARY_DIR "/tests/modtool_case.mod";
    writeFile(path, module);
    return runModtool(path + " " + arguments);
}

// busySong(2) gives 8 channels and two orders, both playing pattern 0.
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
        // The loader rewrites the sample block in place: a record inside it
        // would be checked before decoding and played after.
        {"instrument record inside the sample block",
         [](auto& m) {
             // at is where the sample block starts; zeroing 256 bytes there gives a record with
             // zero samples that passes the other checks.
             uint32_t at = readU32(&m[0x1C]);
             std::fill(m.begin() + at, m.begin() + at + 256, 0);
             // 0x154 is the second instrument's offset entry, now pointing into the sample block.
             put32(m, 0x154, at);
         },
         "overlaps"},
        {"sample block over the last pattern",
         [](auto& m) {
             // Moving the start back 16 bytes and adding 16 to the size keeps the block's end in
             // place but makes it begin inside the last pattern.
             put32(m, 0x1C, readU32(&m[0x1C]) - 16);
             put32(m, 0x20, readU32(&m[0x20]) + 16);
         },
         "overlaps"},
        {"instrument record over the header", [](auto& m) { put32(m, 0x150, 0x100); }, "overlaps"},
    };
    // Every case damages a fresh copy of the good module, so only one fault is present at a time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> m = goodModule();
        c.damage(m);
        ToolRun r = inspect(m);
        // A malformed module must exit with 1, distinct from the 2 given for a bad command line
        // below.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("modtool: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Rendering must refuse the same damaged module, not only printing it.
        EXPECT_EQ(inspect(m, "--render " RAIN_BINARY_DIR "/tests/modtool_case.wav").status, 1);
    }
}

TEST(ModInspect, PrintsAndRendersAGoodModule)
{
    ToolRun r = inspect(goodModule());
    ASSERT_EQ(r.status, 0) << r.output;
    // The lead instrument's volume envelope has last 5, so six points, with sustain 2 and loop 3
    // to 5.
    EXPECT_NE(r.output.find("8 channels"), std::string::npos);
    EXPECT_NE(r.output.find("6 points, sustain 2, loop 3..5"), std::string::npos);
    EXPECT_NE(r.output.find("Pattern 0 (64 rows)"), std::string::npos);

    std::string wav = RAIN_BINARY_DIR "/tests/modtool_case.wav";
    std::remove(wav.c_str());
    r = inspect(goodModule(), "--render " + wav + " --from 1 --seconds 2");
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream file(wav, std::ios::binary | std::ios::ate);
    // A 44-byte header plus 2 seconds of 48000 frames of 4 bytes each.
    EXPECT_EQ(uint64_t(file.tellg()), 44u + 2 * 48000 * 4);
}

TEST(ModInspect, BadCommandLinesAndFilesGetAMessageNotAnAbort)
{
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    std::string wav = " --render " RAIN_BINARY_DIR "/tests/modtool_case.wav";
    // Each bad number or option mix must exit with 2 and name the offending option.
    const Case numbers[] = {
        {wav + " --seconds nan", 2, "--seconds"},
        {wav + " --seconds inf", 2, "--seconds"},
        {wav + " --seconds 1e30", 2, "--seconds"},
        {wav + " --seconds -1", 2, "--seconds"},
        {wav + " --seconds 2x", 2, "--seconds"},
        {wav + " --orders 0", 2, "--orders"},
        {wav + " --orders -1", 2, "--orders"},
        {wav + " --from 256", 2, "--from"},
        {wav + " --from 1 --orders 99999999999999999999", 2, "--orders"},
        {wav + " --orders 1 --seconds 1", 2, "together"},
        {" --seconds 1", 2, "with --render"},
        {wav + " --from 2", 2, "past the song's last order (1)"},
    };
    // SCOPED_TRACE names the arguments in any failure, since every case uses the same module.
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.arguments);
        ToolRun r = inspect(goodModule(), c.arguments);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }

    // A folder, a device and a file larger than any module can be.
    std::string large = RAIN_BINARY_DIR "/tests/modtool_large.mod";
    // The file starts with the letter 'S' and is then stretched below without writing data.
    std::ofstream(large).put('S');
    // The size is one byte past ModuleMaxBytes, so the tool must refuse it by size alone.
    std::filesystem::resize_file(large, ModuleMaxBytes + 1);   // sparse: nothing is written
    const std::pair<std::string, const char*> files[] = {
        {RAIN_BINARY_DIR "/tests", "is a folder"},
        {"/dev/zero", "not a regular file"},
        {large, "larger than a module can be"},
        {RAIN_BINARY_DIR "/tests/no-such-module.mod", "no such file"},
    };
    // These paths go to the tool directly; no module is written for them.
    for (const auto& [path, message] : files) {
        SCOPED_TRACE(path);
        ToolRun r = runModtool(path);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    }
    std::remove(large.c_str());
}

TEST(ModInspect, ConvertsAnXmAndReportsWhatWasLeftOut)
{
    std::string xm = RAIN_BINARY_DIR "/tests/modtool_case.xm", out = RAIN_BINARY_DIR "/tests/modtool_converted.mod";
    // The XM input is built in memory by xmbuild::demoSong and written to a file.
    writeFile(xm, xmbuild::demoSong().build());
    ToolRun r = runModtool("--from-xm " + xm + " " + out);
    ASSERT_EQ(r.status, 0) << r.output;
    // A successful conversion still lists what it dropped or approximated, vibrato among them.
    EXPECT_NE(r.output.find("Dropped or approximated:\n  - "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("vibrato"), std::string::npos) << r.output;
    // The converted song module must itself load in modtool, reporting 4 channels.
    r = runModtool(out + " --no-patterns");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("4 channels"), std::string::npos) << r.output;

    // A song module given as XM input is refused with 1, like other malformed files.
    EXPECT_EQ(runModtool("--from-xm " + out + " " + out + ".2").status, 1);   // a song module is no XM
    // Without an output file the command line is incomplete, so the status is 2.
    EXPECT_EQ(runModtool("--from-xm " + xm).status, 2);
}
