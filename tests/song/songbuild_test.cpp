// The song builder: it reproduces the committed module, and it turns bad
// sources away with the file and line of the fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/song/module_read.h"

namespace fs = std::filesystem;

namespace {

// The paths come from macros defined by the build, so the test runs against the tool built beside
// it.
const std::string Tool = std::string(RAIN_BINARY_DIR) + "/tools/songbuild/songbuild";
const std::string Source = std::string(RAIN_SOURCE_DIR) + "/tools/songbuild/song.txt";
const std::string Committed = std::string(RAIN_SOURCE_DIR) + "/data/song.mod";

// A per-process scratch directory, removed with everything in it when the object goes out of
// scope. Both tests use the same name, one after the other.
struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("songbuild_test_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

struct ToolRun {
    int status;
    std::string errors;
};

// Runs the tool through the shell with every path in single quotes and its stderr sent to a file.
// Returns the exit code, or -1 if the tool did not exit normally, along with what it wrote to
// stderr.
ToolRun runTool(const fs::path& source, const fs::path& out, const fs::path& errors)
{
    std::string cmd = "'" + Tool + "' '" + source.string() + "' '" + out.string() + "' 2>'" + errors.string() + "'";
    int raw = std::system(cmd.c_str());
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
}

TEST(SongBuild, ReproducesTheCommittedModuleByteForByte)
{
    TempDir dir;
    fs::path out = dir.path / "song.mod";
    ToolRun run = runTool(Source, out, dir.path / "errors.txt");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<uint8_t> built = songtest::readFile(out.string());
    std::vector<uint8_t> committed = songtest::readFile(Committed);
    // Sizes are compared first so that a length mismatch is reported as two numbers rather than a
    // bare false.
    ASSERT_EQ(built.size(), committed.size());
    EXPECT_TRUE(built == committed) << "data/song.mod is stale: rebuild it with `ninja song_module`";
}

// Each case: a small source, the line the builder must blame, and words of the reason.
struct BadSource {
    const char* name;
    const char* text;
    int line;
    const char* reason;
};

// A well-formed two-channel source. Checking that it builds shows that each bad case fails only on
// its own fault.
const char* const Minimal =
    "channels 2\n"
    "instrument 1 hit\n"
    "  synth hat\n"
    "  rate 20000\n"
    "  length 64\n"
    "track t\n"
    "02 C-4 01 .. .. ..\n"
    "pattern 0\n"
    "  ch 0 t\n"
    "order 0\n";

const BadSource BadSources[] = {
    {"unknown note", "channels 1\ntrack t\n02 H-4 01 .. .. ..\n", 3, "bad note 'H-4'"},
    {"row out of range", "track t\n64 C-4 01 .. .. ..\n", 2, "row 64 is outside 0..63"},
    {"short row", "track t\n02 C-4 01 40\n", 2, "5 fields"},
    {"bad volume byte", "track t\n02 C-4 01 60 .. ..\n", 2, "volume byte 60"},
    {"command without parameter", "track t\n02 C-4 01 .. 0A ..\n", 2, "parameter"},
    {"unknown track", "channels 2\npattern 0\n  ch 1 nothing\n", 3, "unknown track 'nothing'"},
    {"channel out of range", "channels 2\ntrack t\n02 C-4 .. .. .. ..\npattern 0\n  ch 2 t\n", 5, "channel 2"},
    {"unknown statement", "speed 3\nloudness 11\n", 2, "unknown statement 'loudness'"},
    {"unknown synth parameter",
     "channels 1\ninstrument 1 k\n synth kick\n rate 8000\n length 100\n wobble 3\ntrack t\n02 C-4 01 .. .. ..\n"
     "pattern 0\n ch 0 t\norder 0\n",
     6, "no parameter 'wobble'"},
    {"order names a missing pattern",
     "channels 1\ninstrument 1 k\n synth kick\n rate 8000\n length 100\npattern 0\norder 0\norder 0 3\n", 8,
     "pattern 3"},
    {"envelope segment too long", "instrument 1 p\n synth pad\n panenv 32,200 32\n", 3, "outside 1..127"},
    {"instrument used but not defined", "channels 1\ntrack t\n02 C-4 05 .. .. ..\npattern 0\n ch 0 t\norder 0\n", 4,
     "instrument 5"},
};

TEST(SongBuild, RejectsMalformedSourcesWithFileAndLine)
{
    TempDir dir;
    {   // The minimal source is well formed: the table's faults are the only ones.
        std::ofstream(dir.path / "ok.txt") << Minimal;
        ToolRun ok = runTool(dir.path / "ok.txt", dir.path / "ok.mod", dir.path / "ok.err");
        ASSERT_EQ(ok.status, 0) << ok.errors;
    }
    for (const BadSource& bad : BadSources) {
        SCOPED_TRACE(bad.name);
        fs::path src = dir.path / "bad.txt", out = dir.path / "bad.mod";
        // Removes the previous case's output, so the check after the run sees only what this run
        // wrote.
        fs::remove(out);
        std::ofstream(src) << bad.text;
        ToolRun run = runTool(src, out, dir.path / "bad.err");
        EXPECT_EQ(run.status, 1);
        // rfind with position 0 is a starts-with test: the message must open with "path:line: ".
        std::string prefix = src.string() + ":" + std::to_string(bad.line) + ": ";
        EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(bad.reason), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(out)) << "no module is written for a bad source";
    }
}

}
