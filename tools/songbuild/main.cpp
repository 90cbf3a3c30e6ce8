// songbuild SOURCE OUT: builds the song module from its readable source.
#include <cstdio>
#include <fstream>

#include "tools/songbuild/songbuild.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: songbuild SOURCE OUT\n");
        return 2;
    }
    std::vector<uint8_t> module;
    // Reading or building the song throws SourceError, which is printed and gives exit code 1; a
    // wrong argument count gives 2.
    try {
        module = songbuild::buildModule(songbuild::readSong(argv[1]));
    } catch (const songbuild::SourceError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
    // A failed open leaves the stream failed too, so this one check covers both opening and
    // writing.
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
