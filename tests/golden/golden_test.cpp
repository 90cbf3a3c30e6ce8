// The whole show, rendered headless with sound, must give exactly the frames
// and the sound recorded in show-20fps.hashes, in every build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "compare.h"

namespace {
// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// golden test below treats as an error for the recorded listing.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
}

TEST(HashListing, ReportsTheFirstDifferingFrameAndItsPosition)
{
    // A small listing in the capture's form: a header, four frames of index, song position and
    // hash (frames 1 and 2 share position 0:01), then the sound line; each case below changes one
    // part of it.
    const std::string golden = "rain-hashes 1 fps=20/1\n0 0:00 aa\n1 0:01 bb\n2 0:01 cc\n3 0:02 dd\nsound 9600 11\n";
    const struct {
        const char* actual;
        const char* report;   // expected substring; empty: the listings agree
    } cases[] = {
        {"rain-hashes 1 fps=20/1\n0 0:00 aa\n1 0:01 bb\n2 0:01 cc\n3 0:02 dd\nsound 9600 11\n", ""},
        {"rain-hashes 1 fps=20/1\n0 0:00 aa\n1 0:01 b0\n2 0:01 cc\n3 0:02 d0\nsound 9600 11\n",
         "frame 1 is the first to differ: expected song position 0:01 hash bb, got 0:01 hash b0 (2 of 4 frames differ)"},
        {"rain-hashes 1 fps=20/1\n0 0:00 aa\n1 0:01 bb\n2 0:02 cc\n3 0:02 dd\nsound 9600 11\n",
         "frame 2 is the first to differ: expected song position 0:01 hash cc, got 0:02 hash cc"},
        {"rain-hashes 1 fps=20/1\n0 0:00 aa\n1 0:01 bb\n2 0:01 cc\nsound 7200 11\n", "expected 4 frames, got 3"},
        {"rain-hashes 1 fps=20/1\n0 0:00 aa\n1 0:01 bb\n2 0:01 cc\n3 0:02 dd\nsound 9600 12\n",
         "sound differs: expected \"sound 9600 11\", got \"sound 9600 12\""},
        {"rain-hashes 1 fps=60/1\n0 0:00 aa\n1 0:01 bb\n2 0:01 cc\n3 0:02 dd\nsound 9600 11\n", "header differs"},
    };
    for (const auto& c : cases) {
        const std::string report = compareHashListings(golden, c.actual);
        // An empty expected report means the two listings must agree exactly, so the whole report
        // has to be empty rather than merely contain some text.
        if (*c.report == 0)
            EXPECT_EQ(report, "");
        else
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
}

TEST(Golden, WholeShowGivesTheRecordedFramesAndSound)
{
    // In the build folder, so that two builds tested at once do not share it.
    const std::string out = std::string(RAIN_BINARY_DIR) + "/golden-run.hashes";
    // Removing the previous output first means a run that writes nothing cannot pass by comparing
    // against a file left over from an earlier run.
    std::filesystem::remove(out);
    const std::string command = std::string(RAIN_BINARY_DIR) + "/rain --capture " + out + " " RAIN_GOLDEN_ARGS;
    // A non-zero result from the command stops the test here, so a program that failed is reported
    // as such rather than as a list of differing frames.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string golden = readFile(RAIN_GOLDEN_FILE);
    ASSERT_FALSE(golden.empty()) << "cannot read " RAIN_GOLDEN_FILE;
    // compareHashListings returns an empty string only when header, every frame and the sound line
    // all match.
    EXPECT_EQ(compareHashListings(golden, readFile(out)), "")
        << "the show no longer gives the recorded frames. If the change is intended, rewrite the file with\n"
           "  cmake --build build --target update-golden\n"
           "and commit it with the reason.";
}
