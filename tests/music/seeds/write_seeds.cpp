// Writes the module fuzzer's seed corpus into a folder: the test modules of
// tests/music/modbuilder.h in a few shapes (delta-coded or not, 16-bit data,
// breaks, envelopes with sustain and loops), and two XM songs for the
// converter. The show's own song is copied in by the CI stage.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/music/modbuilder.h"
#include "tests/music/xmsongs.h"

using namespace modbuild;

namespace {
template <typename S>
void write(const std::string& folder, const char* name, const S& song)
{
    std::vector<uint8_t> m = song.build();
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size()));
}

Song shortSong()
{
    Song s;
    s.channelCount = 3;
    uint32_t at = s.addSample8(sineCycle(32));
    Instrument in;
    in.samples.push_back({at, at, at + 31, 0x08, 64, 128, 0});
    in.samples.push_back({0, 0, 0, 0x04, 40, 60, -300});
    for (int n = 0; n < 96; n++)
        in.sampleMap[n] = uint8_t(n % 3);   // index 2 names no sample
    in.volume.last = 3;
    in.volume.sustain = 1;
    in.volume.loopStart = 1;
    in.volume.loopEnd = 2;
    const uint16_t lens[4] = {2, 3, 2, 0}, vals[4] = {64, 20, 50, 0};
    for (int p = 0; p < 4; p++) {
        in.volume.length[p] = lens[p];
        in.volume.value[p] = vals[p];
    }
    in.fadeOut = 4000;
    s.instruments = {in};
    s.samples16 = {1000, -2000, 3000, -4000, 5000, -6000, 7000, -8000};
    s.instruments[0].samples[1] = {s.address16(0), s.address16(0), s.address16(7), 0x1C, 40, 60, -300};
    Pattern a;
    a.rows = 8;
    a.events = {{0, 0, 49, 1, 0x30, 0x03, 0x10}, {0, 1, 50, 1, 0xC4, 0x2D, 0x01}, {1, 2, 97, 0, 0, 0x0D, 0x02},
                {2, 0, 0, 0, 0xF0, 0x11, 0x08}, {3, 1, 37, 255, 0x50, 0x14, 0x00}};
    Pattern b;
    b.rows = 4;
    b.events = {{0, 2, 60, 1, 0, 0x01, 0x20}, {1, 2, 0, 0, 0, 0x02, 0x40}, {2, 0, 0, 0, 0, 0x31, 0x01}};
    s.patterns = {a, b};
    s.orders = {0, 1, 0};
    s.restartPosition = 1;
    s.speed = 2;
    s.tempo = 255;
    return s;
}
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    write(folder, "busy-delta.mod", busySong(2));
    Song plain = busySong(1);
    plain.deltaCode = false;
    plain.flags = 3;
    write(folder, "busy-plain.mod", plain);
    write(folder, "short.mod", shortSong());
    write(folder, "demo.xm", xmbuild::demoSong());
    write(folder, "fades.xm", xmbuild::fadeSong());
    return 0;
}
