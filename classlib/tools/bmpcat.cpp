// bmpcat [--565] FILE: writes a bitmap file as a binary PPM on standard output,
// either as read and converted to 24 bits or as cut to 5-6-5 by the colour core.
// On failure it prints the reader's text on standard error and exits 1.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/bitmap.h"
#include "colour/picture.h"

namespace {

// Spreads a value of `bits` bits over 0 to 255 by repeating its bits, so zero stays 0 and the
// largest value becomes 255. The value must fit in `bits`, which must be above zero or the loop
// never ends.
constexpr std::uint8_t widen(unsigned value, int bits)
{
    unsigned out = 0;
    int shift = 8 - bits;
    for (; shift > 0; shift -= bits)
        out |= value << shift;
    // The shift is zero or negative here, and the value's top bits fill what is left: 16 of 5 bits
    // gives 128 | 4 = 132.
    return static_cast<std::uint8_t>(out | value >> -shift);
}

void writePpm(int width, int height, const std::vector<std::uint8_t>& rgb)
{
    std::printf("P6\n%d %d\n255\n", width, height);
    // Flushing here makes a failed write of buffered bytes count while the exit code can still
    // tell of it.
    if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size() || std::fflush(stdout) != 0)
        throw std::runtime_error("cannot write the output");
}

std::vector<std::uint8_t> picture24(const classlib::TBitmap& bitmap)
{
    std::vector<std::uint8_t> rgb;
    // The cast comes first so that the product isn't worked out in int, which could overflow.
    rgb.reserve(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, row += 3)
            rgb.insert(rgb.end(), {row[2], row[1], row[0]});
    }
    return rgb;
}

std::vector<std::uint8_t> picture565(const classlib::TBitmap& bitmap)
{
    colour::PictureState state;
    // An empty bitmap goes in as a null pointer, without asking for its first row.
    if (!bitmap.Empty())
        state.ReducePicture({bitmap.Width(), bitmap.Height(), bitmap.ScanLine(0), bitmap.RowBytes()});
    else
        state.ReducePicture({bitmap.Width(), bitmap.Height(), nullptr, 0});
    classlib::TBitmap target;
    target.SetPixelFormat(classlib::pf16bit);
    target.SetHeight(state.PictureHeight());
    target.SetWidth(state.PictureWidth());
    if (!target.Empty())
        colour::ComposePicture(state, {target.Width(), target.Height(), target.ScanLine(0), target.RowBytes()});
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(target.Width()) * target.Height() * 3);
    for (int y = 0; y < target.Height(); ++y) {
        const std::uint8_t* row = target.ScanLine(y);
        for (int x = 0; x < target.Width(); ++x, row += 2) {
            // Low byte first: 00 F8 gives 0xF800, which is red 31 and comes out as 255, 0, 0.
            const unsigned word = row[0] | row[1] << 8;
            rgb.insert(rgb.end(), {widen(word >> 11, 5), widen(word >> 5 & 0x3F, 6), widen(word & 0x1F, 5)});
        }
    }
    return rgb;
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
        // Needed before either path: picture24 steps three bytes a pixel, and ReducePicture is
        // given no pixel format.
        bitmap.SetPixelFormat(classlib::pf24bit);
        // The pixels are ready before writePpm starts, so a failed conversion leaves standard
        // output empty.
        writePpm(bitmap.Width(), bitmap.Height(), reduce ? picture565(bitmap) : picture24(bitmap));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
