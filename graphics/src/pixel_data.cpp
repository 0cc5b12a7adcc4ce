/*
 * Makes, describes, copies and converts the pixel storage behind a bitmap. makePixelData gives a
 * picture its memory and geometry but no colours, so masks or a palette must be set, by
 * setStandardLayout or the caller, before its rows can be decoded. Conversions pass through blue,
 * green, red bytes: picture24 writes them straight into a 24-bit picture, while convertPixelData
 * packs its other targets from a one-row buffer filled by rowTo24. Both skip the rows listed in
 * blackRows, which is right only because their output starts zeroed.
 */
#include "pixel_data.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "graphics/exception.h"

namespace classlib {

// The width is a count of set bits, so it matches the channel only when the mask has no gaps:
// 0x07E0 gives shift 5 and 6 bits.
Channel makeChannel(std::uint32_t mask) noexcept
{
    // countr_zero(0) is 32, and shifting a 32-bit word by that is undefined; the default channel
    // keeps shift 0.
    if (mask == 0)
        return {};
    return {mask, std::countr_zero(mask), std::popcount(mask)};
}

int formatBits(TPixelFormat format) noexcept
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    // 5-5-5 pixels still occupy whole 16-bit words.
    case pf15bit:
    case pf16bit: return 16;
    case pfDevice:
    case pf24bit: return 24;
    case pf32bit: return 32;
    case pfCustom: break;
    }
    return 0;
}

std::shared_ptr<PixelData> makePixelData(std::int32_t width, std::int32_t height, TPixelFormat format,
                                         int bitsPerPixel, Fill fill)
{
    auto data = std::make_shared<PixelData>();
    data->bits = allocatePixels(width, height, bitsPerPixel, fill);
    data->width = width;
    data->height = height;
    data->format = format;
    data->bitsPerPixel = bitsPerPixel;
    // Taken from the same width and depth as the allocation, so row() stays inside the block.
    data->stride = static_cast<std::ptrdiff_t>(rowBytes(width, bitsPerPixel));
    return data;
}

// Goes by `format`, not by depth, except for the palette's size. Formats not listed, pf24bit among
// them, keep the masks and palette they have.
void setStandardLayout(PixelData& data)
{
    switch (data.format) {
    case pf15bit:
        data.red = makeChannel(0x7C00);
        data.green = makeChannel(0x03E0);
        data.blue = makeChannel(0x001F);
        break;
    case pf16bit:
        data.red = makeChannel(0xF800);
        data.green = makeChannel(0x07E0);
        data.blue = makeChannel(0x001F);
        break;
    // The top byte lies under no mask, so it is ignored when read and comes out 0 when packed.
    case pf32bit:
        data.red = makeChannel(0xFF0000);
        data.green = makeChannel(0x00FF00);
        data.blue = makeChannel(0x0000FF);
        break;
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        // A grey ramp from black to white, so index 0 is black.
        const std::size_t count = std::size_t{1} << data.bitsPerPixel;
        data.palette.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Dividing by count - 1 makes the last entry exactly 255: with 4 bits index 1 is 17
            // and index 15 is 255, with 1 bit the two are 0 and 255.
            const auto grey = static_cast<std::uint32_t>(i * 255 / (count - 1));
            data.palette[i] = grey << 16 | grey << 8 | grey;
        }
        break;
    }
    default: break;
    }
}

std::shared_ptr<PixelData> clonePixelData(const PixelData& data)
{
    auto copy = makePixelData(data.width, data.height, data.format, data.bitsPerPixel, Fill::none);
    // Both pictures have the same stride, so a single block copy takes all rows with their
    // padding, and the new memory needs no fill first.
    if (data.bits)
        std::memcpy(copy->bits.get(), data.bits.get(), static_cast<std::size_t>(data.stride) * data.height);
    copy->palette = data.palette;
    copy->red = data.red;
    copy->green = data.green;
    copy->blue = data.blue;
    copy->missingRows = data.missingRows;
    // Has to go with the pixels: conversions of the copy skip these rows too.
    copy->blackRows = data.blackRows;
    return copy;
}

// Only an entry of exactly 0 counts. Of several black entries the first wins, and an empty palette
// gives -1.
int blackIndex(const PixelData& data) noexcept
{
    const auto it = std::find(data.palette.begin(), data.palette.end(), 0u);
    return it == data.palette.end() ? -1 : static_cast<int>(it - data.palette.begin());
}

// `index` must fit in `bitsPerPixel`, or its upper bits spill into the neighbouring pixel. Index 2
// at 2 bits builds up 0x02, 0x0A, 0x2A, 0xAA.
std::uint8_t repeatIndex(int index, int bitsPerPixel) noexcept
{
    std::uint8_t pattern = 0;
    for (int b = 0; b < 8; b += bitsPerPixel)
        pattern = static_cast<std::uint8_t>(pattern << bitsPerPixel | index);
    return pattern;
}

namespace {

// Calls `f` with each row of `data` but its known black ones.
template <class F>
void forRowsNotBlack(const PixelData& data, F f)
{
    // The default span of 0, 0 makes the first loop empty and starts the second at row 0, so a
    // picture without known black rows is visited whole.
    const RowSpan black = data.blackRows;
    for (std::int32_t y = 0; y < black.first; ++y)
        f(y);
    for (std::int32_t y = black.first + black.count; y < data.height; ++y)
        f(y);
}

// Each coding's row conversion to blue, green, red bytes, inline so that a
// picture's rows run through one of them without a choice a row.
void put24(std::uint8_t* dst, std::uint32_t rgb) noexcept
{
    dst[0] = static_cast<std::uint8_t>(rgb);
    dst[1] = static_cast<std::uint8_t>(rgb >> 8);
    dst[2] = static_cast<std::uint8_t>(rgb >> 16);
}

template <int Bytes>
void wordsTo24(const PixelData& data, const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept
{
    for (std::int32_t x = 0; x < count; ++x, src += Bytes, dst += 3) {
        // Put together byte by byte, so the result depends neither on the host's byte order nor on
        // alignment.
        std::uint32_t word = src[0] | std::uint32_t{src[1]} << 8;
        if constexpr (Bytes == 4)
            word |= std::uint32_t{src[2]} << 16 | std::uint32_t{src[3]} << 24;
        dst[0] = static_cast<std::uint8_t>(channelValue(data.blue, word));
        dst[1] = static_cast<std::uint8_t>(channelValue(data.green, word));
        dst[2] = static_cast<std::uint8_t>(channelValue(data.red, word));
    }
}

// Takes a picture it doesn't need so that it has the signature rowsTo24 calls.
void bytesTo24(const PixelData&, const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept
{
    std::memcpy(dst, src, static_cast<std::size_t>(count) * 3);
}

// A byte can be any index up to 255 and is not checked, so the palette must have all 256 entries.
void indicesTo24(const PixelData& data, const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept
{
    for (std::int32_t x = 0; x < count; ++x, dst += 3)
        put24(dst, data.palette[src[x]]);
}

void packedTo24(const PixelData& data, const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept
{
    const int bpp = data.bitsPerPixel;
    const unsigned mask = (1u << bpp) - 1;
    for (std::int32_t x = 0; x < count; ++x, dst += 3) {
        const auto bit = static_cast<std::ptrdiff_t>(x) * bpp;
        // The leftmost pixel is in the high bits: at 1 bit, pixel 10 is in byte 1, shifted down by
        // 8 - 1 - 2 = 5.
        put24(dst, data.palette[(src[bit / 8] >> (8 - bpp - bit % 8)) & mask]);
    }
}

// A 16-bit picture through three small tables, one a channel, in place of
// widening every channel of every pixel; channels wider than 16 bits (a mask
// past the word) take the general way.
bool words16To24(const PixelData& data, PixelData& out)
{
    // An empty channel gets a one-entry table holding 0; its zero mask and shift then always pick
    // that entry.
    const auto table = [](const Channel& c) {
        std::vector<std::uint8_t> values(std::size_t{1} << c.bits);
        for (std::uint32_t v = 0; v < values.size(); ++v)
            values[v] = static_cast<std::uint8_t>(widenChannel(v, c.bits));
        return values;
    };
    if (std::max({data.red.bits, data.green.bits, data.blue.bits}) > 16)
        return false;
    const std::vector<std::uint8_t> red = table(data.red), green = table(data.green), blue = table(data.blue);
    const Channel r = data.red, g = data.green, b = data.blue;
    forRowsNotBlack(data, [&](std::int32_t y) {
        const std::uint8_t* src = data.row(y);
        std::uint8_t* dst = out.row(y);
        for (std::int32_t x = 0; x < data.width; ++x, src += 2, dst += 3) {
            const std::uint32_t word = src[0] | std::uint32_t{src[1]} << 8;
            // A contiguous mask keeps each index below 2^bits, inside its table. In 5-6-5, 0x8410
            // splits into 16, 32, 16 and is stored as 132, 130, 132.
            dst[0] = blue[(word & b.mask) >> b.shift];
            dst[1] = green[(word & g.mask) >> g.shift];
            dst[2] = red[(word & r.mask) >> r.shift];
        }
    });
    return true;
}

// Every row of `data` through `convert` into the rows of `out`, a zeroed picture.
template <auto Convert>
void rowsTo24(const PixelData& data, PixelData& out) noexcept
{
    forRowsNotBlack(data, [&](std::int32_t y) { Convert(data, data.row(y), out.row(y), data.width); });
}

}  // namespace

// `data` only describes the layout here; the pixels come from `src`, and blackRows plays no part.
void rowTo24(const PixelData& data, const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept
{
    switch (data.bitsPerPixel) {
    case 24: bytesTo24(data, src, dst, count); return;
    case 16: wordsTo24<2>(data, src, dst, count); return;
    case 32: wordsTo24<4>(data, src, dst, count); return;
    case 8: indicesTo24(data, src, dst, count); return;
    default: packedTo24(data, src, dst, count); return;
    }
}

void picture24(const PixelData& data, PixelData& out)
{
    switch (data.bitsPerPixel) {
    case 24: rowsTo24<bytesTo24>(data, out); return;
    case 16:
        // A refusal comes before anything is written, so the general way starts on an untouched
        // picture.
        if (!words16To24(data, out))
            rowsTo24<wordsTo24<2>>(data, out);
        return;
    case 32: rowsTo24<wordsTo24<4>>(data, out); return;
    case 8: rowsTo24<indicesTo24>(data, out); return;
    default: rowsTo24<packedTo24>(data, out); return;
    }
}

namespace {

// Undoes widenChannel for channels up to 8 bits, as replication leaves the original value in the
// top bits: 130 in 6 bits at shift 5 gives 32, then 0x0400.
std::uint32_t narrowChannel(std::uint32_t value8, const Channel& channel) noexcept
{
    if (channel.bits == 0)
        return 0;
    // Keeps the top bits, as reducing to 5-6-5 does.
    const std::uint32_t value = channel.bits <= 8 ? value8 >> (8 - channel.bits) : value8 << (channel.bits - 8);
    return (value << channel.shift) & channel.mask;
}

}  // namespace

std::shared_ptr<PixelData> convertPixelData(const PixelData& data, TPixelFormat format)
{
    const int bits = formatBits(format);
    // Turns away the indexed formats, and pfCustom through its 0 bits, before anything is
    // allocated.
    if (bits < 15)
        throw Exception("Unsupported pixel format conversion");
    auto out = makePixelData(data.width, data.height, format == pfDevice ? pf24bit : format, bits, Fill::zero);
    // Must come before the packing below, which reads the masks of `out`.
    setStandardLayout(*out);
    if (bits == 24) {
        picture24(data, *out);
        return out;
    }
    // One row without padding, overwritten for each row converted.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(data.width) * 3);
    forRowsNotBlack(data, [&](std::int32_t y) {
        rowTo24(data, data.row(y), rgb.data(), data.width);
        std::uint8_t* dst = out->row(y);
        for (std::int32_t x = 0; x < data.width; ++x) {
            const std::uint8_t* p = &rgb[static_cast<std::size_t>(x) * 3];
            const std::uint32_t word = narrowChannel(p[2], out->red) | narrowChannel(p[1], out->green) |
                                       narrowChannel(p[0], out->blue);
            // Low byte first, two or four bytes, matching how wordsTo24 reads them.
            for (int b = 0; b < bits / 8; ++b)
                *dst++ = static_cast<std::uint8_t>(word >> (8 * b));
        }
    });
    return out;
}

}  // namespace classlib
