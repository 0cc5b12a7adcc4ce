#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "pixel_buffer.h"

namespace classlib {

// One colour channel of a 16- or 32-bit pixel: the bits under `mask`, `bits`
// wide, starting at bit `shift`.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// A channel value `bits` wide as 8 bits: narrower ones are widened by bit
// replication (5-bit 31 gives 255, 6-bit 32 gives 130), wider ones keep their
// top 8 bits, and an empty channel is 0.
constexpr std::uint32_t widenChannel(std::uint32_t value, int bits) noexcept
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return (value >> (bits - 8)) & 0xFF;
    std::uint32_t out = 0;
    int shift = 8 - bits;
    for (; shift > 0; shift -= bits)
        out |= value << shift;
    out |= value >> -shift;
    return out & 0xFF;
}

// The channel under `mask`; the mask must be contiguous (checked by the reader).
Channel makeChannel(std::uint32_t mask) noexcept;

// The 8-bit value of `channel` in the pixel word `word`.
inline std::uint32_t channelValue(const Channel& channel, std::uint32_t word) noexcept
{
    return widenChannel((word & channel.mask) >> channel.shift, channel.bits);
}

// Rows `first` to `first + count - 1`.
struct RowSpan {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// The picture behind a TBitmap, in the format it was made or loaded in.
//  - bitsPerPixel 1, 2, 4, 8: palette indices, leftmost pixel in the high bits
//    of a byte; `palette` has all 2^bitsPerPixel entries.
//  - 16 and 32: little-endian words whose colours lie under `red`, `green`, `blue`.
//  - 24: blue, green, red bytes.
// Rows run from the top, `stride` bytes apart (rowBytes(), a multiple of four).
struct PixelData {
    std::int32_t width = 0;
    std::int32_t height = 0;
    TPixelFormat format = pf24bit;
    int bitsPerPixel = 24;
    std::ptrdiff_t stride = 0;
    PixelBuffer bits;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    Channel red, green, blue;
    // Rows the file's pixel data ended before, black here; 0 for a whole file
    // and for every picture made otherwise than by reading or copying one.
    std::int32_t missingRows = 0;
    // Rows known to be black because the file ended before them, so that
    // conversions can leave them as their zeroed memory is; a tall narrow file
    // can declare millions. Forgotten once the pixels may be written.
    RowSpan blackRows;

    bool indexed() const noexcept { return bitsPerPixel <= 8; }
    std::uint8_t* row(std::int32_t r) noexcept { return bits.get() + r * stride; }
    const std::uint8_t* row(std::int32_t r) const noexcept { return bits.get() + r * stride; }
};

// 0xRRGGBB of pixel `x` of a row laid out as `data`'s rows are, starting at `row`.
inline std::uint32_t rowPixelRgb(const PixelData& data, const std::uint8_t* row, std::int64_t x) noexcept
{
    switch (data.bitsPerPixel) {
    case 24: {
        const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    case 16:
    case 32: {
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * (data.bitsPerPixel / 8);
        std::uint32_t word = p[0] | std::uint32_t{p[1]} << 8;
        if (data.bitsPerPixel == 32)
            word |= std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        return channelValue(data.red, word) << 16 | channelValue(data.green, word) << 8 |
               channelValue(data.blue, word);
    }
    default: {
        const int bpp = data.bitsPerPixel;
        const auto bit = static_cast<std::ptrdiff_t>(x) * bpp;
        const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        return data.palette[index];
    }
    }
}

// 0xRRGGBB of pixel (x, y), y counted from the top; both must lie inside the picture.
inline std::uint32_t pixelRgb(const PixelData& data, int x, int y) noexcept
{
    return rowPixelRgb(data, data.row(y), x);
}

// Storage for a picture of the given size and layout; see allocatePixels.
// Masks and palette are left for the caller.
std::shared_ptr<PixelData> makePixelData(std::int32_t width, std::int32_t height, TPixelFormat format,
                                         int bitsPerPixel, Fill fill);

// Sets the masks a named 16- or 32-bit format stands for, or the default palette
// of an indexed one.
void setStandardLayout(PixelData& data);

// A private copy of `data`.
std::shared_ptr<PixelData> clonePixelData(const PixelData& data);

// The palette index of black, or -1 when the palette has none.
int blackIndex(const PixelData& data) noexcept;

// The byte that holds `index` in every pixel of a packed row of `bitsPerPixel`.
std::uint8_t repeatIndex(int index, int bitsPerPixel) noexcept;

// Converts `count` pixels of a row of `data`, starting at pixel 0, into blue,
// green, red bytes at `dst`.
void rowTo24(const PixelData& data, const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept;

// Every row of `data` so into the rows of `out`, a zeroed 24-bit picture of its
// size; the coding is looked at once, not a row, and known black rows are left.
void picture24(const PixelData& data, PixelData& out);

// The picture `data` in `format` (pf15bit, pf16bit, pf24bit or pf32bit),
// colours cut to that format's precision.
std::shared_ptr<PixelData> convertPixelData(const PixelData& data, TPixelFormat format);

// The bits per pixel of a named format; 0 for pfCustom.
int formatBits(TPixelFormat format) noexcept;

}  // namespace classlib
