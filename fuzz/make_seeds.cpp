// make_seeds DIR: writes a small bitmap file of every header size, depth, coding
// and row order into DIR, as starting points for the fuzzer.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bmp_builder.h"

using testing_bmp::BmpBuilder;
using testing_bmp::pattern;
using testing_bmp::testPalette;

// Builds each picture in memory with a BmpBuilder, at times a copy of an earlier one with a few
// fields changed, and passes the finished bytes to the write lambda, which names and counts the
// file. Small pictures come first, once per row order, then the shapes that strain row handling.
// Some seeds hold fewer rows than they declare, which gives the fuzzer a start on missing pixel
// data.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    int written = 0;
    // Counts a file only when its stream is still good after the write. A failed one doesn't stop
    // the rest; main reports failure only if none was written.
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(dir + "/" + name + ".bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written += out.good() ? 1 : 0;
    };

    for (const int height : {5, -5}) {
        // Without this suffix the top-down pass would overwrite the bottom-up files of the same
        // name.
        const std::string order = height < 0 ? "-topdown" : "";
        for (const std::uint16_t bpp : {1, 2, 4, 8}) {
            for (const std::uint32_t header : {12u, 16u, 40u, 64u, 108u, 124u}) {
                // The 12-byte header stores its height as an unsigned 16-bit number, so a negative
                // one can't mark the rows as top-down.
                if (header == 12 && height < 0)
                    continue;
                BmpBuilder b;
                b.headerSize = header;
                b.width = 7;
                b.height = height;
                b.bitsPerPixel = bpp;
                b.palette = testPalette(1 << bpp);
                b.rows(pattern(7, 5, 1u << bpp));
                write("pal" + std::to_string(bpp) + "-h" + std::to_string(header) + order, b.build());
            }
        }
        BmpBuilder rgb;
        rgb.width = 6;
        rgb.height = height;
        rgb.rows(pattern(6, 5, 0x1000000));
        write("rgb24" + order, rgb.build());
        for (const std::uint16_t bpp : {16, 32}) {
            BmpBuilder plain;
            plain.width = 5;
            plain.height = height;
            plain.bitsPerPixel = bpp;
            plain.rows(pattern(5, 5, bpp == 16 ? 0x10000 : 0xFFFFFFFF));
            write("rgb" + std::to_string(bpp) + order, plain.build());
            for (const std::uint32_t header : {40u, 52u, 56u, 124u}) {
                BmpBuilder fields = plain;
                fields.headerSize = header;
                // Compression 3 means colour masks, 6 the same with a fourth mask for alpha. A
                // 40-byte header has no fields for masks, so they follow it.
                fields.compression = header == 40 ? 6 : 3;
                fields.masks = bpp == 16 ? std::array<std::uint32_t, 4>{0xF800, 0x07E0, 0x001F, 0}
                                         : std::array<std::uint32_t, 4>{0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
                write("fields" + std::to_string(bpp) + "-h" + std::to_string(header) + order, fields.build());
            }
        }
        // Every escape: runs, a literal, a delta, end of line, end of picture.
        BmpBuilder rle8;
        rle8.width = 8;
        rle8.height = height;
        rle8.bitsPerPixel = 8;
        rle8.compression = 1;
        rle8.palette = testPalette(16);
        rle8.pixels = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 1, 1, 2, 5, 0, 0, 9, 7, 0, 1};
        write("rle8" + order, rle8.build());
        BmpBuilder rle4 = rle8;
        rle4.bitsPerPixel = 4;
        rle4.compression = 2;
        // Traced for a width of 8: 3, 0x12 gives 1 2 1 and the literal adds 3 4 5. After the end
        // of line, the delta 1, 1 skips a pixel and a row, so 5 A land in the third row from its
        // second pixel. The run of nine 7s is one longer than the fourth row, and the fifth gets
        // no pixels.
        rle4.pixels = {3, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 1, 2, 0x5A, 0, 0, 9, 0x77, 0, 1};
        write("rle4" + order, rle4.build());
    }
    BmpBuilder gap;
    gap.width = 3;
    gap.height = 2;
    gap.bitsPerPixel = 8;
    gap.palette = testPalette(4);
    gap.coloursUsed = 4;
    gap.gap = 10;
    gap.rows(pattern(3, 2, 4));
    write("pal8-gap", gap.build());
    std::vector<std::uint8_t> cut = gap.build();
    // Three one-byte pixels are padded to a row of 4 bytes, 8 for both rows, so dropping 5 leaves
    // the first stored row's pixels and nothing of the second.
    cut.resize(cut.size() - 5);
    write("pal8-cut", cut);
    write("empty", {});

    // Narrow and flat shapes, where the cost of a row outweighs its pixels:
    // widths 1 to 4 with many rows, some files ending early, and one long row.
    for (const std::uint16_t bpp : {1, 8, 16, 24, 32}) {
        for (const std::int32_t width : {1, 2, 3, 4}) {
            BmpBuilder narrow;
            narrow.width = width;
            narrow.height = width % 2 == 0 ? -300 : 300;
            narrow.bitsPerPixel = bpp;
            if (bpp <= 8)
                narrow.palette = testPalette(1 << bpp);
            const std::uint32_t modulo = bpp <= 8 ? 1u << bpp : bpp == 16 ? 0x10000 : 0xFFFFFF;
            narrow.rows(pattern(width, 300, modulo));
            std::vector<std::uint8_t> bytes = narrow.build();
            // Rows are multiples of 4 bytes, so an odd cut can't end on a row boundary. The
            // smallest pixel data here is 300 × 4 = 1200 bytes, of which 599 remain: 149 rows and
            // 3 bytes.
            if (width >= 3)
                bytes.resize(bytes.size() - 601);  // cut short inside a row
            write("narrow" + std::to_string(bpp) + "-w" + std::to_string(width), bytes);
        }
        BmpBuilder flat;
        flat.width = 600;
        flat.bitsPerPixel = bpp;
        if (bpp <= 8)
            flat.palette = testPalette(1 << bpp);
        flat.rows(pattern(600, 1, bpp <= 8 ? 1u << bpp : 0xFFFF));
        write("flat" + std::to_string(bpp), flat.build());
    }
    // 58 bytes that declare a 16-bit picture 1 pixel wide and 8,257,537 rows
    // tall, all but its first row missing.
    BmpBuilder tall;
    tall.width = 1;
    tall.height = 8'257'537;
    tall.bitsPerPixel = 16;
    tall.pixels = {0x1F, 0x7C, 0, 0};
    write("tall16-missing", tall.build());

    std::printf("%d seeds\n", written);
    return written > 0 ? 0 : 1;
}
