// The XM converter: what is carried over lands in the right fields, what is
// not is reported, malformed files are refused; and converted songs sound
// like they do in a reference player (libopenmpt's openmpt123, when it is
// installed): the loudness of every row follows the same curve.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

#include "tests/music/fixture.h"
#include "tests/music/xmsongs.h"
#include "tools/modtool/modtool.h"

using namespace musictest;
using xmbuild::demoSong;
using xmbuild::fadeSong;

namespace {
bool mentions(const std::vector<std::string>& notes, const std::string& what)
{
    for (const std::string& n : notes)
        if (n.find(what) != std::string::npos)
            return true;
    return false;
}

std::vector<uint8_t> convert(const std::vector<uint8_t>& xm, std::vector<std::string>* notesOut = nullptr)
{
    std::vector<uint8_t> module;
    std::vector<std::string> notes;
    std::string error;
    EXPECT_TRUE(convertXm(xm, module, notes, error)) << error;
    if (notesOut)
        *notesOut = notes;
    return module;
}

// Instruments are numbered from 1: instrument i is found through the four-byte offset at 0x150 + 4
// * (i - 1), so instrument 1 reads the first entry and i must never be 0.
const uint8_t* instrument(const std::vector<uint8_t>& m, uint32_t i) { return &m[readU32(&m[0x150 + 4 * (i - 1)])]; }
}

TEST(XmConverter, CarriesOverWhatThePlayerCanExpress)
{
    xmbuild::Song song = demoSong();
    std::vector<std::string> notes;
    std::vector<uint8_t> m = convert(song.build(), &notes);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(checkModule(m.data(), m.size()), "");
    EXPECT_EQ(readU32(&m[0x04]), 4u);
    EXPECT_EQ(readU32(&m[0x0C]), 4u);
    EXPECT_EQ(readU32(&m[0x14]), 4u);
    // Speed and tempo set on the song's first row are the song's own.
    EXPECT_EQ(m[0x18], 5);
    EXPECT_EQ(m[0x19], 140);

    // The lead: envelope lengths from the point ticks, sustain, and a loop
    // that ends on the last point given one more point to leave from.
    const uint8_t* lead = instrument(m, 1);
    const uint8_t* env = lead + InstrumentVolumeEnvelope;
    EXPECT_EQ(env[0], 5);   // last point, one added
    EXPECT_EQ(env[1], 2);
    EXPECT_EQ(env[2], 3);
    EXPECT_EQ(env[3], 4);
    // The points at ticks 0, 4, 10, 20 and 30 give the lengths 4, 6, 10 and 10; the fifth length
    // and the sixth value belong to the added point, which repeats the last value, 10.
    const uint16_t lengths[5] = {4, 6, 10, 10, 2}, values[6] = {0, 64, 40, 30, 10, 10};
    for (int p = 0; p < 5; p++)
        EXPECT_EQ(readU16(env + 4 + 4 * p), lengths[p]) << p;
    for (int p = 0; p < 6; p++)
        EXPECT_EQ(readU16(env + 6 + 4 * p), values[p]) << p;
    EXPECT_EQ(readU16(lead + InstrumentFadeOut), 1024);
    const uint8_t* sine = lead + InstrumentSamples;
    EXPECT_EQ(readU24(sine + SampleStart), 0u);
    EXPECT_EQ(readU24(sine + SampleEnd), 63u);
    EXPECT_EQ(sine[SampleMode], 0x08);
    EXPECT_EQ(sine[SampleVolume], 48);
    EXPECT_EQ(int16_t(readU16(sine + SamplePitchOffset)), 32);   // fine tune 16/128 semitone

    // The bass: 16-bit data after the 8-bit part, addressed in words.
    const uint8_t* square = instrument(m, 2) + InstrumentSamples;
    // The 8-bit data's byte count is a multiple of 16, and 16-bit samples start after it, counted
    // in words: bytes8 / 2. The 128-sample square then ends 127 words later.
    uint32_t bytes8 = readU32(&m[0x20]);
    EXPECT_EQ(bytes8 % 16, 0u);
    EXPECT_EQ(readU24(square + SampleStart), bytes8 / 2);
    EXPECT_EQ(readU24(square + SampleEnd), bytes8 / 2 + 127);
    EXPECT_EQ(square[SampleMode], 0x04 | 0x08 | 0x10);
    // A relative note of -12 becomes -12 * 256, so 256 per semitone; the lead's fine tune of 16
    // gave 32, which is 16/128 of that.
    EXPECT_EQ(int16_t(readU16(square + SamplePitchOffset)), -12 * 256);
    EXPECT_EQ(square[SamplePanning], 64);
    EXPECT_EQ(readU32(&m[0x24]), 128u);
    // The samples' data as decoded from the XM's delta coding.
    const uint8_t* block = &m[readU32(&m[0x1C])];
    // After the deltas are summed again, the square's first word reads 12000. The lead's sine
    // starts at 0, so byte 16 of the block is its sample 16.
    EXPECT_EQ(int16_t(readU16(block + 2 * readU24(square + SampleStart))), 12000);
    EXPECT_EQ(int8_t(block[16]), xmbuild::cycle(64, 0, 100)[16]);

    // The split instrument keeps both samples and its keyboard map; the lead
    // (one sample) maps every note to it.
    const uint8_t* split = instrument(m, 4);
    // The first word of an instrument is its sample count. demoSong maps notes 48 to 95 to the
    // second sample, so entry 47 is 0 and entry 48 is 1.
    EXPECT_EQ(readU32(split), 2u);
    EXPECT_EQ(split[InstrumentSampleMap + 47], 0);
    EXPECT_EQ(split[InstrumentSampleMap + 48], 1);

    EXPECT_TRUE(mentions(notes, "vibrato with volume slide (6xy)"));
    EXPECT_TRUE(mentions(notes, "volume-column panning") == false);
    // The first row's Fxx commands are taken into the header (0x18 and 0x19) without a note.
    EXPECT_FALSE(mentions(notes, "Fxx"));
}

TEST(XmConverter, CellsBecomeThePlayersEvents)
{
    struct Case {
        const char* what;
        xmbuild::Cell cell;
        PatternEvent expected;
        const char* note;   // reported, or nullptr
    };
    // Each case puts one cell at row 1, channel 1 and reads back the single event written there.
    // For example, effect C with 0x40 becomes the volume byte 0x50 (0x10 + 0x40), which replaces
    // the cell's own 0x20.
    const Case cases[] = {
        {"note, instrument, volume", {49, 1, 0x30, 0, 0}, {49, 1, 0x30, 0, 0}, nullptr},
        {"key off", {97, 0, 0, 0, 0}, {97, 0, 0, 0, 0}, nullptr},
        {"set volume goes to the volume column", {0, 0, 0x20, 0x0C, 0x40}, {0, 0, 0x50, 0, 0}, nullptr},
        {"volume-column slide up becomes a volume slide", {0, 0, 0x73, 0, 0}, {0, 0, 0, 0x0A, 0x30}, nullptr},
        {"volume-column tone portamento takes its speed", {49, 0, 0xF4, 0, 0}, {49, 0, 0, 0x03, 0x40}, nullptr},
        {"... or glides at the last speed beside an effect", {0, 0, 0xF4, 0x08, 0x80}, {0, 0, 0xF0, 0x08, 0x80},
         "at the last speed"},
        {"tone portamento with volume slide keeps the glide", {0, 0, 0, 0x05, 0x12}, {0, 0, 0, 0x03, 0}, "5xy"},
        {"pattern break", {0, 0, 0, 0x0D, 0x16}, {0, 0, 0, 0x0D, 0x16}, nullptr},
        {"global volume slide", {0, 0, 0, 0x11, 0x20}, {0, 0, 0, 0x11, 0x20}, nullptr},
        {"key off effect", {0, 0, 0, 0x14, 0}, {0, 0, 0, 0x14, 0}, nullptr},
        {"delayed key off is released early", {0, 0, 0, 0x14, 3}, {0, 0, 0, 0x14, 0}, "delayed key off"},
        {"vibrato is dropped", {0, 0, 0, 0x04, 0x44}, {0, 0, 0, 0, 0}, "vibrato (4xy)"},
        {"sample offset is dropped", {49, 1, 0, 0x09, 0x10}, {49, 1, 0, 0, 0}, "sample offset"},
        {"extended effects are dropped", {0, 0, 0, 0x0E, 0xC3}, {0, 0, 0, 0, 0}, "extended effects"},
        {"volume-column panning", {0, 0, 0xC8, 0, 0}, {0, 0, 0xC8, 0, 0}, "x * 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A minimal song: one instrument with one short sine sample, so that note 49 with
        // instrument 1 is valid, and one order playing the only pattern.
        xmbuild::Song s;
        s.channels = 2;
        xmbuild::Instrument in;
        xmbuild::Sample sm;
        sm.data = xmbuild::cycle(16, 0, 50);
        in.samples = {sm};
        s.instruments = {in};
        xmbuild::Pattern p(4, 2);
        p.at(1, 1) = c.cell;
        s.patterns = {p};
        s.orders = {0};
        std::vector<std::string> notes;
        std::vector<uint8_t> m = convert(s.build(), &notes);
        ASSERT_FALSE(m.empty());
        // Pattern 0 is found through the offset table at 0x350, and its first four bytes are
        // skipped. Each row is a list of events ended by a zero byte, so the empty row 0 is a
        // single 0.
        const uint8_t* row = &m[readU32(&m[0x350]) + 4];
        ASSERT_EQ(*row++, 0);   // row 0 is empty
        PatternEvent e{};
        if (*row) {
            // The low five bits of the flags give the channel. 0x20 says a note and an instrument
            // follow, 0x40 a volume byte, and 0x80 a command and its parameter. Parts that are
            // absent stay zero in e.
            uint8_t flags = *row++;
            EXPECT_EQ(flags & 0x1F, 1);
            if (flags & 0x20) {
                e.note = *row++;
                e.instrument = *row++;
            }
            if (flags & 0x40)
                e.volume = *row++;
            if (flags & 0x80) {
                e.command = *row++;
                e.parameter = *row++;
            }
        }
        // A zero right after the one event ends row 1, so nothing was written for the other
        // channel.
        EXPECT_EQ(*row, 0);
        EXPECT_EQ(e.note, c.expected.note);
        EXPECT_EQ(e.instrument, c.expected.instrument);
        EXPECT_EQ(e.volume, c.expected.volume);
        EXPECT_EQ(e.command, c.expected.command);
        EXPECT_EQ(e.parameter, c.expected.parameter);
        // A case that expects no note requires the converter to report nothing at all.
        if (c.note)
            EXPECT_TRUE(mentions(notes, c.note));
        else
            EXPECT_TRUE(notes.empty()) << notes.front();
    }
}

TEST(XmConverter, AJumpBackFromTheLastOrderIsTheSongsLoop)
{
    xmbuild::Song s;
    s.channels = 1;
    xmbuild::Pattern a(4, 1), b(4, 1);
    // The last order plays pattern b, whose last row jumps to order 1. That becomes the restart
    // position, and the jump itself is written as a pattern break, 0x0D.
    b.at(3, 0) = {0, 0, 0, 0x0B, 1};
    s.patterns = {a, b};
    s.orders = {0, 0, 1};
    std::vector<uint8_t> m = convert(s.build());
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(readU32(&m[0x08]), 1u);   // restart position
    // Pattern 1 is the table's second entry. Rows 0 to 2 are each a single zero byte, so rows[3]
    // holds row 3's flags: 0x80, meaning channel 0 followed by a command.
    const uint8_t* rows = &m[readU32(&m[0x350 + 4]) + 4];
    EXPECT_EQ(rows[3], 0x80);   // row 3: channel 0, a break
    EXPECT_EQ(rows[4], 0x0D);
}

TEST(XmConverter, MalformedFilesAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Each case damages a valid demoSong file at a place in xmbuilder's layout. Byte 58 is the low
    // byte of the version 0x0104, and bytes 64 and 65 are the order count. Pattern 0 starts at 336
    // (60 + header size 276), and 336 + 7 and + 8 are its packed length, set to 0xFFFF.
    const Case cases[] = {
        {"not an XM", [](auto& x) { x[0] = 'X'; }, "not an Extended Module"},
        {"empty", [](auto& x) { x.clear(); }, "not an Extended Module"},
        {"old version", [](auto& x) { x[58] = 0x02; }, "version"},
        {"truncated header", [](auto& x) { x.resize(200); }, "truncated header"},
        {"no orders", [](auto& x) { x[64] = x[65] = 0; }, "out of range"},
        {"truncated in a pattern", [](auto& x) { x.resize(340); }, "pattern 0"},
        {"truncated in the samples", [](auto& x) { x.pop_back(); }, "truncated in the sample data"},
        {"pattern data past the end", [](auto& x) { x[336 + 7] = 0xFF; x[336 + 8] = 0xFF; }, "pattern 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> xm = demoSong().build(), module;
        c.damage(xm);
        std::vector<std::string> notes;
        std::string error;
        EXPECT_FALSE(convertXm(xm, module, notes, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

namespace {
// Mono samples at 48 kHz from openmpt123, or empty when it is not installed.
std::vector<float> referenceRender(const std::string& xmPath)
{
    // Signed 16-bit mono at 48000 Hz goes to stdout, played once; stderr is discarded.
    std::string command = "openmpt123 --batch --quiet --stdout --no-float --channels 1 --samplerate 48000 --repeat 0 " +
                          xmPath + " 2>/dev/null";
    std::vector<float> out;
    FILE* pipe = popen(command.c_str(), "r");
    // When the command cannot start, or produces no data, the result is empty, and the caller's
    // size assertion fails.
    if (!pipe)
        return out;
    int16_t buffer[4096];
    size_t n;
    // fread counts two-byte samples, and each is scaled by 1/32768 into [-1, 1).
    while ((n = fread(buffer, 2, 4096, pipe)) > 0)
        for (size_t i = 0; i < n; i++)
            out.push_back(buffer[i] / 32768.0f);
    pclose(pipe);
    return out;
}

// The converted module through this player and the software card, as the
// program plays it, mixed to mono. The first tick comes 65536 timer counts
// after the start and is heard from the second: that much is cut, so that
// row 0 starts at sample 0 as in the reference.
std::vector<float> engineRender(std::vector<uint8_t>& module, size_t frames)
{
    // Each render starts from a reset timer and with no heard-sample source, so the position is
    // not held back. The card is powered off before the module is loaded at port 0x220.
    timerReset();
    setHeardSampleSource(nullptr);
    soundcardPowerOff();
    EXPECT_EQ(loadModule(module.data(), Block, 0x220, FrameInterval), 1);
    startPlayer(0);
    // The cut is the 65536-count lead-in plus one tick period of 2983615 / tempo counts (tempo 147
    // gives 20296, the period the timer tests expect). It is converted to output samples at
    // 1193182 counts per second.
    uint64_t skipCounts = 65536 + 2983615 / module[0x19];
    size_t skip = size_t(skipCounts * OutputRate / 1193182);
    // The stereo buffer is interleaved and rendered 256 frames at a time; the last block covers
    // whatever remains of frames + skip.
    std::vector<float> stereo(2 * (frames + skip));
    for (size_t done = 0; done < frames + skip;) {
        uint32_t n = uint32_t(std::min<size_t>(256, frames + skip - done));
        timerRun(&stereo[2 * done], n);
        done += n;
    }
    stopPlayer();
    std::vector<float> mono(frames);
    // Left and right are summed rather than averaged. The correlation ignores scale, so only the
    // shape of the loudness curve matters.
    for (size_t i = 0; i < frames; i++)
        mono[i] = stereo[2 * (skip + i)] + stereo[2 * (skip + i) + 1];
    return mono;
}

// Returns the root-mean-square level of each row-long slice, with fractional boundaries truncated.
// A row that starts at or past the end of s gets 0.
std::vector<double> rowLoudness(const std::vector<float>& s, double rowSamples, size_t rows)
{
    std::vector<double> out;
    for (size_t r = 0; r < rows; r++) {
        size_t a = size_t(r * rowSamples), b = std::min(s.size(), size_t((r + 1) * rowSamples));
        double sum = 0;
        for (size_t i = a; i < b; i++)
            sum += double(s[i]) * s[i];
        out.push_back(b > a ? std::sqrt(sum / double(b - a)) : 0);
    }
    return out;
}

// Computes the Pearson correlation over a's length, so b must be at least as long. A constant
// curve makes the denominator zero, and the resulting NaN fails any comparison.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = std::accumulate(a.begin(), a.end(), 0.0) / double(a.size());
    double mb = std::accumulate(b.begin(), b.end(), 0.0) / double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}
}

TEST(XmConverter, RowLoudnessFollowsAReferencePlayer)
{
    if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openmpt123 (Debian's libopenmpt) is not installed";
    const std::pair<const char*, xmbuild::Song> songs[] = {{"demo", demoSong()}, {"fades", fadeSong()}};
    std::vector<std::vector<double>> loudness;
    for (const auto& [name, song] : songs) {
        SCOPED_TRACE(name);
        // openmpt123 reads from a path, so the file is written into the build directory first.
        std::string path = RAIN_BINARY_DIR "/tests/xm_reference_" + std::string(name) + ".xm";
        std::vector<uint8_t> xm = song.build();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(xm.data()), std::streamsize(xm.size()));
        std::vector<float> reference = referenceRender(path);
        ASSERT_GT(reference.size(), 48000u);
        std::vector<uint8_t> module = convert(xm);
        ASSERT_FALSE(module.empty());
        // Every row the reference played (to the song's end or its loop).
        double rowSamples = 48000.0 * 2.5 * module[0x18] / module[0x19];
        size_t rows = size_t(double(reference.size()) / rowSamples);
        // Rendering the same length as the reference lets both be cut into the same rows.
        std::vector<float> ours = engineRender(module, reference.size());
        std::vector<double> a = rowLoudness(reference, rowSamples, rows), b = rowLoudness(ours, rowSamples, rows);
        // Setting XM_ROWS prints both curves side by side, row by row.
        if (std::getenv("XM_ROWS"))
            for (size_t i = 0; i < rows; i++)
                std::printf("%3zu %8.4f %8.4f\n", i, a[i], b[i]);
        double r = correlation(a, b);
        std::printf("%s: row loudness correlation with openmpt123 %.4f over %zu rows\n", name, r, rows);
        EXPECT_GE(r, 0.95);
        loudness.push_back(a);
    }
    // The measure tells songs apart: the two references do not correlate.
    size_t n = std::min(loudness[0].size(), loudness[1].size());
    loudness[0].resize(n);
    loudness[1].resize(n);
    EXPECT_LT(std::abs(correlation(loudness[0], loudness[1])), 0.5);
}
