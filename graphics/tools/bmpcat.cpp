// bmpcat [--565] FILE: writes a bitmap file as a binary PPM on standard output,
// either as read and converted to 24 bits or as cut to 5-6-5 by the colour core.
// On failure it prints the reader's text on standard error and exits 1.
//
// The PPM goes out a row at a time: beside the bitmap it holds one row of
// output, and for --565 one row of components and words.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/kernels.h"
#include "graphics/bitmap.h"

namespace {

// Each `bits`-wide value widened to 8 bits by bit replication, as displays do.
template <int bits>
constexpr std::array<std::uint8_t, (1 << bits)> widening()
{
    std::array<std::uint8_t, (1 << bits)> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        unsigned out = 0;
        int shift = 8 - bits;
        for (; shift > 0; shift -= bits)
            out |= value << shift;
        table[value] = static_cast<std::uint8_t>(out | value >> -shift);
    }
    return table;
}

constexpr auto kWiden5 = widening<5>();
constexpr auto kWiden6 = widening<6>();

void put(const std::uint8_t* bytes, std::size_t count)
{
    if (std::fwrite(bytes, 1, count, stdout) != count)
        throw std::runtime_error("cannot write the output");
}

void rows24(const classlib::TBitmap& bitmap, std::vector<std::uint8_t>& rgb)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* bgr = bitmap.ScanLine(y);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = bgr[i + 2];
            rgb[i + 1] = bgr[i + 1];
            rgb[i + 2] = bgr[i];
        }
        put(rgb.data(), rgb.size());
    }
}

// Each row goes through the colour core's own kernels as a picture one row
// high: the reduction and composition are per pixel, so the words are the program's.
void rows565(const classlib::TBitmap& bitmap, std::vector<std::uint8_t>& rgb)
{
    const int width = bitmap.Width();
    std::vector<std::uint8_t> components(static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> words(static_cast<std::size_t>(width) * 2);
    for (int y = 0; y < bitmap.Height(); ++y) {
        colour::reduceRows({width, 1, bitmap.ScanLine(y), 0}, components.data());
        colour::composeRows(components.data(), {width, 1, words.data(), 0});
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            const unsigned word = words[2 * x] | words[2 * x + 1] << 8;
            rgb[3 * x] = kWiden5[word >> 11];
            rgb[3 * x + 1] = kWiden6[word >> 5 & 0x3F];
            rgb[3 * x + 2] = kWiden5[word & 0x1F];
        }
        put(rgb.data(), rgb.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the PPM's bytes as they are, no \r before each \n
#endif
    const bool reduce = argc == 3 && std::strcmp(argv[1], "--565") == 0;
    if (argc != 2 && !reduce) {
        std::fprintf(stderr, "usage: bmpcat [--565] FILE\n");
        return 2;
    }
    try {
        classlib::TBitmap bitmap;
        bitmap.LoadFromFile(argv[argc - 1]);
        bitmap.SetPixelFormat(classlib::pf24bit);
        std::printf("P6\n%d %d\n255\n", bitmap.Width(), bitmap.Height());
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bitmap.Width()) * 3);
        if (reduce)
            rows565(bitmap, rgb);
        else
            rows24(bitmap, rgb);
        if (std::fflush(stdout) != 0)
            throw std::runtime_error("cannot write the output");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
