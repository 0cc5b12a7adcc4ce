// metafile_make FILE...: writes each FILE ending in .emf as an enhanced metafile
// of colour bars, 3 × 2 inches: white, yellow, cyan, green, magenta, red, blue
// and black over the top two thirds, and a ramp of greys below; any other as a
// placeable metafile of one orange inch. For the dialog's real-window test.

#include <cstdio>
#include <fstream>
#include <string>

#include "metafile_maker.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: metafile_make FILE...\n");
        return 2;
    }
    const metafile_maker::Bytes bars = metafile_maker::enhanced(
        7620, 5080, 800, 600,
        {{0, 0, 100, 400, 0xFFFFFF}, {100, 0, 200, 400, 0xFFFF00}, {200, 0, 300, 400, 0x00FFFF},
         {300, 0, 400, 400, 0x00FF00}, {400, 0, 500, 400, 0xFF00FF}, {500, 0, 600, 400, 0xFF0000},
         {600, 0, 700, 400, 0x0000FF}, {700, 0, 800, 400, 0x000000}, {0, 400, 200, 600, 0x202020},
         {200, 400, 400, 600, 0x606060}, {400, 400, 600, 600, 0xA0A0A0}, {600, 400, 800, 600, 0xE0E0E0}});
    const metafile_maker::Bytes inch = metafile_maker::placeable(1440, 1440, 1440, 0xFF8000);
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const metafile_maker::Bytes& bytes = name.ends_with(".emf") ? bars : inch;
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return 1;
    }
    return 0;
}
