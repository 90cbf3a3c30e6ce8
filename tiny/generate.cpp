// The blocks rain64 makes instead of storing. The two full-screen city
// images are drawn by the picture builder's own code. The song's sample block is synthesised at start-up by the song builder's own
// synthesis code from the instruments' settings (a table made by songparams),
// and laid into the stored module's zeroed sample space exactly as the song
// builder stores it: each sample at its card address, the whole block delta
// coded.
#include "tiny/generate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/data.h"
#include "tools/art/city.h"
#include "tools/songbuild/songbuild.h"

namespace {
struct SynthSetting {
    const char* name;
    double value;
};
struct SynthInstrument {
    const char* synth;
    const SynthSetting* settings;
    int count;
};
#include "song_settings.inc"

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t read24(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }

struct Generated {
    const char* file;
    uint8_t* begin;
    uint8_t* end;
};
const Generated GeneratedBlocks[] = {
    {"song.mod", DataSong, DataSongEnd},
    {"image1.bin", DataImage1, DataImage1End},
    {"image2.bin", DataImage2, DataImage2End},
};

void drawImage(std::vector<uint8_t> (*build)(), uint8_t* to, const uint8_t* end)
{
    std::vector<uint8_t> image = build();
    std::memcpy(to, image.data(), std::min(image.size(), size_t(end - to)));
}

void synthesiseSamples()
{
    uint8_t* m = DataSong;
    uint8_t* block = m + read32(m + 0x1C);
    uint32_t blockBytes = read32(m + 0x20);
    songbuild::Song song;
    for (uint32_t i = 0; i < read32(m + 0x14); i++) {
        const SynthInstrument& si = SongInstruments[i];
        songbuild::Instrument ins;
        ins.synth = si.synth;
        for (int k = 0; k < si.count; k++)
            ins.params[si.settings[k].name] = si.settings[k].value;
        songbuild::Sample s = songbuild::synthesise(song, ins);
        const uint8_t* rec = m + read32(m + 0x150 + 4 * i) + 0x100;
        uint32_t start = read24(rec), end = read24(rec + 3 * 2);
        if (end + 1 - start != s.data.size() || end >= blockBytes) {
            std::fprintf(stderr, "rain64: instrument %u does not fit its sample\n", i + 1);
            std::exit(1);
        }
        std::memcpy(block + start, s.data.data(), s.data.size());
    }
    uint8_t previous = 0;
    for (uint32_t i = 0; i < blockBytes; i++) {
        uint8_t v = block[i];
        block[i] = uint8_t(v - previous);
        previous = v;
    }
}
}

void generateData()
{
    synthesiseSamples();
    drawImage(buildImage1, DataImage1, DataImage1End);
    drawImage(buildImage2, DataImage2, DataImage2End);
}

bool dumpGeneratedData(const char* dir)
{
    for (const Generated& g : GeneratedBlocks) {
        std::string path = std::string(dir) + "/" + g.file;
        FILE* f = std::fopen(path.c_str(), "wb");
        size_t n = size_t(g.end - g.begin);
        if (!f || std::fwrite(g.begin, 1, n, f) != n || std::fclose(f) != 0) {
            std::fprintf(stderr, "rain64: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
