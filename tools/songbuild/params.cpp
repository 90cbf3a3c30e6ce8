// songparams SOURCE OUT: writes the instruments' synthesis settings from the
// song source as a C++ table, for a program that synthesises the samples
// itself at start-up instead of storing them. Values are written as
// hexadecimal floating-point literals, so they are exactly the parsed ones.
#include <cstdio>

#include "tools/songbuild/songbuild.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: songparams SOURCE OUT\n");
        return 2;
    }
    songbuild::Song song;
    try {
        song = songbuild::readSong(argv[1]);
    } catch (const songbuild::SourceError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the file\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Made by songparams from the song source: each instrument's synth and settings.\n");
    for (size_t i = 0; i < song.instruments.size(); i++) {
        std::fprintf(out, "static const SynthSetting Settings%zu[] = {", i);
        for (const auto& [name, value] : song.instruments[i].params)
            std::fprintf(out, "{\"%s\", %a}, ", name.c_str(), value);
        std::fprintf(out, "};\n");
    }
    std::fprintf(out, "static const SynthInstrument SongInstruments[] = {\n");
    for (size_t i = 0; i < song.instruments.size(); i++)
        std::fprintf(out, "    {\"%s\", Settings%zu, %zu},\n", song.instruments[i].synth.c_str(), i,
                     song.instruments[i].params.size());
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
