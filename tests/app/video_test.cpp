// The video capture end to end, through the real encoder and through
// stand-ins for it that fail, stall or read slowly.
#include <gtest/gtest.h>

#include "tests/support/process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {
const std::string Rain = std::string(RAIN_BINARY_DIR) + "/rain";

using testsupport::readFile;
using testsupport::Result;
using testsupport::scratch;

// Runs a shell command line under a time limit, so that a hang fails the test
// instead of stopping the run (status 124 means it hung).
Result run(const std::string& command) { return testsupport::run("timeout 120 sh -c '" + command + "'"); }

bool haveFfmpeg() { return run("command -v ffmpeg && command -v ffprobe").status == 0; }

// The frame count from rain's closing line "wrote ...: M:SS of show (N frames) ...".
long framesWritten(const std::string& out)
{
    size_t at = out.find(" of show (");
    return at == std::string::npos ? -1 : std::atol(out.c_str() + at + 10);
}

// ffprobe's value of one stream entry, e.g. probe(file, "v:0", "nb_read_frames").
std::string probe(const fs::path& file, const char* stream, const char* entry)
{
    Result r = run(std::string("ffprobe -v error -count_frames -select_streams ") + stream + " -show_entries stream=" +
                   entry + " -of csv=p=0 " + file.string());
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == ','))
        r.out.pop_back();
    return r.out;
}

// The grey levels of a 320 x 200 indexed PNG as rain writes it (one IDAT,
// no row filters), through its palette.
std::string pngGreys(const fs::path& file)
{
    std::string png = readFile(file), idat, plte;
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t n = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                     uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        std::string type = png.substr(at + 4, 4);
        if (type == "IDAT")
            idat += png.substr(at + 8, n);
        else if (type == "PLTE")
            plte = png.substr(at + 8, n);
        at += 12 + n;
    }
    std::vector<uint8_t> raw(321 * 200);
    uLongf size = raw.size();
    if (plte.size() != 768 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
        size != raw.size())
        return {};
    std::string greys;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            greys.push_back(plte[raw[y * 321 + 1 + x] * 3]);
    return greys;
}
}

// A few seconds of the show as an mp4: H.264 High in yuv420p at 960x720 and
// 60 fps, AAC stereo, every frame rain wrote, and sound as long as the video.
TEST(Video, ShortMp4HasTheExpectedStreams)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    fs::path out = scratch("rain_short.mp4");
    Result r = run(Rain + " --capture " + out.string() + " --start 16 --end 17:00");
    ASSERT_EQ(r.status, 0) << r.out;
    long frames = framesWritten(r.out);
    ASSERT_GT(frames, 120) << r.out;
    EXPECT_EQ(probe(out, "v:0", "codec_name,profile,pix_fmt,width,height,avg_frame_rate"),
              "h264,High,960,720,yuv420p,60/1");
    EXPECT_EQ(probe(out, "v:0", "nb_read_frames"), std::to_string(frames));
    EXPECT_EQ(probe(out, "a:0", "codec_name,sample_rate,channels"), "aac,48000,2");
    double video = std::atof(probe(out, "v:0", "duration").c_str());
    double sound = std::atof(probe(out, "a:0", "duration").c_str());
    EXPECT_NEAR(video, frames / 60.0, 0.001);
    EXPECT_NEAR(sound, video, 0.03);
    // The index is at the front, for playing while downloading.
    std::string head = readFile(out).substr(0, 64);
    EXPECT_LT(head.find("moov"), head.find("mdat") == std::string::npos ? 64 : head.find("mdat"));
}

// The lossless archive holds exactly the frames and the sound of a PNG and
// WAV capture of the same stretch, and is tagged to be shown at 4:3.
TEST(Video, LosslessArchiveRoundTripsExactly)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    fs::path mkv = scratch("rain_archive.mkv"), dir = scratch("rain_archive_frames");
    const std::string stretch = " --start 16 --end 16:40 --fps 50";
    ASSERT_EQ(run(Rain + " --capture " + mkv.string() + " --lossless" + stretch).status, 0);
    ASSERT_EQ(run(Rain + " --capture " + dir.string() + stretch).status, 0);
    EXPECT_EQ(probe(mkv, "v:0", "codec_name,pix_fmt,width,height,display_aspect_ratio"), "ffv1,320,200,4:3,gray");
    EXPECT_EQ(probe(mkv, "a:0", "codec_name"), "flac");

    fs::path pictures = scratch("rain_archive.gray"), sound = scratch("rain_archive.pcm");
    ASSERT_EQ(run("ffmpeg -v error -i " + mkv.string() + " -f rawvideo -pix_fmt gray " + pictures.string() +
                  " -f s16le " + sound.string())
                  .status,
              0);
    std::string decoded = readFile(pictures);
    size_t frames = 0;
    for (; fs::exists(dir / ("frame" + std::string(6 - std::to_string(frames).size(), '0') +
                             std::to_string(frames) + ".png"));
         frames++) {
    }
    ASSERT_GT(frames, 50u);
    ASSERT_EQ(decoded.size(), frames * 64000);
    for (size_t k = 0; k < frames; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06zu.png", k);
        ASSERT_TRUE(pngGreys(dir / name) == decoded.substr(k * 64000, 64000)) << name;
    }
    std::string wav = readFile(dir / "sound.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(wav.substr(44) == readFile(sound)) << "sound differs";
}

// Ctrl+C says at once that the file is being finished, and leaves a
// playable file with pictures and sound.
TEST(Video, InterruptedMp4IsPlayable)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    fs::path out = scratch("rain_interrupted.mp4"), log = scratch("rain_interrupted.txt");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        execl(Rain.c_str(), Rain.c_str(), "--capture", out.c_str(), "--start", "13", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(child, SIGINT);
    int status = -1;
    for (int i = 0; i < 600 && waitpid(child, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!WIFEXITED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "rain did not finish within a minute of Ctrl+C";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readFile(log).find("interrupted: finishing " + out.string()), std::string::npos) << readFile(log);
    EXPECT_EQ(probe(out, "v:0", "codec_name"), "h264");
    EXPECT_EQ(probe(out, "a:0", "codec_name"), "aac");
    EXPECT_GT(std::atof(probe(out, "v:0", "duration").c_str()), 0.5);
}

// An encoder that fails, stalls or is slow never hangs the capture: a
// failure is reported, and a slow one gets every frame and all the sound
// (backpressure, not loss). The stand-in takes rain's place for ffmpeg on
// PATH; "slow" counts what it is sent.
TEST(Video, FailingOrSlowEncoderNeverHangs)
{
    fs::path bin = scratch("rain_standin");
    fs::create_directories(bin);
    struct Case {
        const char* name;
        const char* script;
        const char* end;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"dies at once", "exit 1", "17:00", 1, "video encoder stopped"},
        {"reads a little, stalls, dies", "head -c 3000000 <&3 >/dev/null; sleep 2; exit 1", "17:00", 1,
         "video encoder stopped"},
        {"slow", "sleep 2; wc -c <&3 >\"$DIR/video\" & wc -c <&4 >\"$DIR/sound\" & wait", "17:00", 0, "wrote "},
        // As the encoder does while it probes: one input to its end before
        // the other. A show shorter than the queues must still finish.
        {"all sound first, short show", "wc -c <&4 >\"$DIR/sound\"; wc -c <&3 >\"$DIR/video\"", "16:04", 0, "wrote "},
    };
    for (const Case& c : cases) {
        std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        fs::remove(bin / "video");
        fs::remove(bin / "sound");
        Result r = run("DIR=" + bin.string() + " PATH=" + bin.string() + ":$PATH " + Rain + " --capture " +
                       (bin / "x.mp4").string() + " --start 16 --end " + c.end + " 2>&1");
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
        if (c.status == 0) {
            long frames = framesWritten(r.out);
            // Every frame, enlarged to 960 x 720 in yuv420p.
            EXPECT_EQ(std::atol(readFile(bin / "video").c_str()), frames * 960 * 720 * 3 / 2) << c.name;
            EXPECT_EQ(std::atol(readFile(bin / "sound").c_str()), frames * 800 * 4) << c.name;
        }
    }
}

// Early failures in a capture are reported at once with their reason, with
// no hang: a picture into a missing folder during a video, a full disk under
// a WAV, and outputs that do not fit the video choice.
TEST(Video, FailuresAreReportedWithTheirReason)
{
    fs::path full = scratch("rain_full.wav");
    fs::create_symlink("/dev/full", full);
    struct Case {
        std::string flags;
        bool needsFfmpeg;
        const char* message;
    };
    const Case cases[] = {
        {"--capture " + scratch("rain_shot.mp4").string() + " --start 16 --end 17:00 --shot 16:01=/nonexistent/a.png",
         true, "cannot write /nonexistent/a.png: No such file or directory"},
        {"--capture " + full.string(), false, "No space left on device"},
        {"--capture x.mp4 --lossless", false, "--lossless writes a .mkv"},
        {"--capture x.mkv --lossless --size 640x400", false, "drop --size"},
        {"--capture " + scratch("rain_dir").string() + " --hq", false, "make videos"},
    };
    for (const Case& c : cases) {
        if (c.needsFfmpeg && !haveFfmpeg())
            continue;
        Result r = run(Rain + " " + c.flags + " 2>&1");
        EXPECT_EQ(r.status, 1) << c.flags << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.flags << ": " << r.out;
    }
}
