#include "bmp/pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace classlib::bmp {

namespace {

// Where decoded rows go: the picture in its own format, or converted to 24 bits
// where the own format cannot hold the result (see plan).
enum class Target { own, rgb24 };

// The row of the picture that stored row `n` lands in.
struct RowMap {
    std::int32_t height;
    bool topDown;
    std::int32_t operator()(std::int32_t n) const noexcept { return topDown ? n : height - 1 - n; }
};

// Where an indexed picture's black entry moves to index 0 and entry 0 to its
// place: each byte of packed indices as it becomes.
struct IndexSwap {
    bool active = false;
    int black = 0;
    std::array<std::uint8_t, 256> bytes{};

    int operator()(int index) const noexcept { return index == 0 ? black : index == black ? 0 : index; }
};

IndexSwap makeIndexSwap(int black, int bitsPerPixel)
{
    IndexSwap swap{true, black, {}};
    const int mask = (1 << bitsPerPixel) - 1;
    for (int byte = 0; byte < 256; ++byte) {
        int out = 0;
        for (int shift = 0; shift < 8; shift += bitsPerPixel)
            out |= swap((byte >> shift) & mask) << shift;
        swap.bytes[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(out);
    }
    return swap;
}

// The file's pixel layout as a picture without pixels: the format rows are read in.
PixelData sourceFormat(const Layout& layout)
{
    PixelData format;
    format.width = layout.width;
    format.height = layout.height;
    format.bitsPerPixel = layout.bitsPerPixel;
    format.stride = static_cast<std::ptrdiff_t>(rowBytes(layout.width, layout.bitsPerPixel));
    format.palette = layout.palette;
    format.red = makeChannel(layout.redMask);
    format.green = makeChannel(layout.greenMask);
    format.blue = makeChannel(layout.blueMask);
    switch (layout.bitsPerPixel) {
    case 1: format.format = pf1bit; break;
    case 4: format.format = pf4bit; break;
    case 8: format.format = pf8bit; break;
    case 24: format.format = pf24bit; break;
    case 16:
        if (layout.redMask == 0x7C00 && layout.greenMask == 0x03E0 && layout.blueMask == 0x001F)
            format.format = pf15bit;
        else if (layout.redMask == 0xF800 && layout.greenMask == 0x07E0 && layout.blueMask == 0x001F)
            format.format = pf16bit;
        else
            format.format = pfCustom;
        break;
    case 32:
        format.format = layout.redMask == 0xFF0000 && layout.greenMask == 0x00FF00 && layout.blueMask == 0x0000FF
                            ? pf32bit
                            : pfCustom;
        break;
    default: format.format = pfCustom; break;  // 2-bit palettes have no name
    }
    return format;
}

std::shared_ptr<PixelData> makeTarget(const PixelData& format, Target target, Fill fill)
{
    if (target == Target::rgb24)
        return makePixelData(format.width, format.height, pf24bit, 24, fill);
    auto data = makePixelData(format.width, format.height, format.format, format.bitsPerPixel, fill);
    data->palette = format.palette;
    data->red = format.red;
    data->green = format.green;
    data->blue = format.blue;
    return data;
}

std::shared_ptr<PixelData> decodeStandard(const PixelData& format, const RowMap& map, Target target, int black,
                                          const IndexSwap& swap, std::uint64_t available, const FetchBytes& fetch)
{
    const auto stride = static_cast<std::size_t>(format.stride);
    const bool complete = available / stride >= static_cast<std::uint64_t>(format.height);
    const Fill memory = complete && target == Target::own ? Fill::none : Fill::zero;
    auto data = makeTarget(format, target, memory);
    const std::uint8_t fill = black > 0 ? repeatIndex(black, format.bitsPerPixel) : 0;
    // Pixels the file lacks are black already where black is a zero byte in
    // zeroed memory: writing them would only make fresh pages resident.
    const bool blackAlready = target == Target::rgb24 || (fill == 0 && memory == Fill::zero);
    // Rows converted on the way need a buffer, never larger than the data present.
    std::vector<std::uint8_t> converting(
        target == Target::own ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(stride, available)));
    for (std::int32_t n = 0; n < format.height; ++n) {
        const std::uint64_t offset = static_cast<std::uint64_t>(n) * stride;
        if (offset >= available && blackAlready)
            break;  // every row left is missing
        std::uint8_t* dst = data->row(map(n));
        const std::size_t wanted = offset < available ? static_cast<std::size_t>(std::min<std::uint64_t>(stride, available - offset)) : 0;
        const std::size_t fetched = wanted > 0 ? fetch(offset, target == Target::own ? dst : converting.data(), wanted) : 0;
        std::size_t present = fetched;
        if (present < stride && format.bitsPerPixel >= 8)
            present -= present % static_cast<std::size_t>(format.bitsPerPixel / 8);  // no half pixels
        if (target == Target::own) {
            if (swap.active)
                for (std::size_t i = 0; i < fetched; ++i)
                    dst[i] = swap.bytes[dst[i]];
            // A half pixel fetched is cleared whatever the memory held before.
            const std::size_t clear = blackAlready ? fetched : stride;
            if (present < clear)
                std::memset(dst + present, fill, clear - present);
        } else {
            // Only whole pixels convert; the rest of the row stays black.
            const auto count = static_cast<std::int32_t>(
                std::min<std::size_t>(present * 8 / static_cast<std::size_t>(format.bitsPerPixel),
                                      static_cast<std::size_t>(format.width)));
            if (count > 0)
                rowTo24(format, converting.data(), dst, count);
        }
    }
    return data;
}

// Pixel data fetched in bounded chunks, so that what follows a picture in its
// file costs neither memory nor reading beyond the chunk it starts in.
class ChunkedInput {
public:
    ChunkedInput(const FetchBytes& fetch, std::uint64_t available) : m_fetch(fetch), m_available(available) {}

    // Makes up to `count` bytes (a code's, at most 256) readable at data();
    // returns how many there are, fewer only where the data ends.
    std::size_t ensure(std::size_t count)
    {
        if (m_end - m_pos < count) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
            const std::uint64_t left = m_available - m_fetched;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - m_end, left));
            const std::size_t got = want > 0 ? m_fetch(m_fetched, m_buffer.data() + m_end, want) : 0;
            m_fetched += got;
            m_end += got;
            if (got < want)
                m_available = m_fetched;  // the data ended early
        }
        return std::min(count, m_end - m_pos);
    }
    const std::uint8_t* data() const noexcept { return m_buffer.data() + m_pos; }
    void consume(std::size_t count) noexcept { m_pos += count; }

private:
    const FetchBytes& m_fetch;
    std::uint64_t m_available;
    std::uint64_t m_fetched = 0;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(std::size_t{64} << 10);
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// Run-length coded pixels: pairs of (count, index) runs, or an escape 0 followed
// by 0 (end of line), 1 (end of picture), 2 (delta dx, dy) or n >= 3 (n
// literal indices, padded to a 16-bit boundary). Every code takes at least two
// bytes, so decoding ends. Runs past the row end are clipped; a code that would
// draw or move outside the picture ends decoding, and so does reaching the end
// of the last row, after which no code can draw anything.
template <typename Put>
void decodeRle(const PixelData& format, bool fourBit, ChunkedInput& in, Put put)
{
    const std::int32_t width = format.width;
    const std::int32_t height = format.height;
    std::int32_t x = 0;
    std::int32_t y = 0;
    const auto run = [&](int count, auto indexAt) {
        for (int i = 0; i < count && x < width; ++i, ++x)
            put(x, y, indexAt(i));
    };
    while (!(y == height - 1 && x >= width) && in.ensure(2) == 2) {
        const int count = in.data()[0];
        const int value = in.data()[1];
        in.consume(2);
        if (count > 0) {
            if (y >= height)
                return;
            if (fourBit)
                run(count, [value](int i) { return i % 2 == 0 ? value >> 4 : value & 0x0F; });
            else
                run(count, [value](int) { return value; });
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            if (++y >= height)
                return;  // nothing below the last row can be drawn
            break;
        case 1: return;
        case 2: {
            if (in.ensure(2) < 2)
                return;
            const std::int32_t dx = in.data()[0];
            const std::int32_t dy = in.data()[1];
            in.consume(2);
            if (x + dx > width || y + dy >= height)
                return;
            x += dx;
            y += dy;
            break;
        }
        default: {
            if (y >= height)
                return;
            const std::size_t bytes = fourBit ? (static_cast<std::size_t>(value) + 1) / 2 : value;
            const std::size_t padded = bytes + (bytes & 1);
            const std::size_t got = in.ensure(padded);
            const std::size_t available = std::min(bytes, got);
            const std::uint8_t* literal = in.data();
            const int literals = fourBit ? static_cast<int>(std::min<std::size_t>(value, available * 2))
                                         : static_cast<int>(available);
            if (fourBit)
                run(literals, [literal](int i) { return i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F; });
            else
                run(literals, [literal](int i) { return int{literal[i]}; });
            if (got < padded)
                return;
            in.consume(padded);
            break;
        }
        }
    }
}

std::shared_ptr<PixelData> decodeRunLengths(const PixelData& format, const RowMap& map, Target target, int black,
                                            const IndexSwap& swap, bool fourBit, ChunkedInput& pixels)
{
    auto data = makeTarget(format, target, Fill::zero);
    if (target == Target::own) {
        const int bpp = format.bitsPerPixel;
        if (black > 0)
            std::memset(data->bits.get(), repeatIndex(black, bpp),
                        static_cast<std::size_t>(data->stride) * static_cast<std::size_t>(data->height));
        decodeRle(format, fourBit, pixels, [&](std::int32_t x, std::int32_t y, int index) {
            std::uint8_t* row = data->row(map(y));
            if (swap.active)
                index = swap(index);
            if (bpp == 8) {
                row[x] = static_cast<std::uint8_t>(index);
            } else {
                std::uint8_t& byte = row[x / 2];
                byte = x % 2 == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | index << 4)
                                  : static_cast<std::uint8_t>((byte & 0xF0) | index);
            }
        });
    } else {
        decodeRle(format, fourBit, pixels, [&](std::int32_t x, std::int32_t y, int index) {
            const std::uint32_t rgb = format.palette[static_cast<std::size_t>(index)];
            std::uint8_t* px = data->row(map(y)) + 3 * static_cast<std::ptrdiff_t>(x);
            px[0] = static_cast<std::uint8_t>(rgb);
            px[1] = static_cast<std::uint8_t>(rgb >> 8);
            px[2] = static_cast<std::uint8_t>(rgb >> 16);
        });
    }
    return data;
}

// The picture to decode into and the index that shows black in it.
struct Plan {
    PixelData format;
    RowMap map;
    Target target;
    int black;
    IndexSwap swap;
};

// Missing and skipped pixels must be black. An indexed picture whose palette
// has no black can't show that, and a picture whose own rows would pass the
// size limit can't be kept: both are read straight into 24 bits. Where black
// is another index than 0, it trades places with entry 0 (the colours stay
// the same), so that missing pixels are the zero bytes fresh memory already
// holds: a file that lacks most of a large picture costs no more than it has.
Plan plan(const Layout& layout, bool needsBlack)
{
    Plan p{sourceFormat(layout), RowMap{layout.height, layout.topDown}, Target::own, 0, {}};
    p.black = p.format.indexed() ? blackIndex(p.format) : 0;
    if ((needsBlack && p.black < 0) || !pixelsFit(p.format.width, p.format.height, p.format.bitsPerPixel))
        p.target = Target::rgb24;
    if (needsBlack && p.target == Target::own && p.black > 0) {
        p.swap = makeIndexSwap(p.black, p.format.bitsPerPixel);
        std::swap(p.format.palette[0], p.format.palette[static_cast<std::size_t>(p.black)]);
        p.black = 0;
    }
    return p;
}

bool cutShort(const Layout& layout, std::uint64_t available)
{
    return available / static_cast<std::uint64_t>(rowBytes(layout.width, layout.bitsPerPixel)) <
           static_cast<std::uint64_t>(layout.height);
}

}  // namespace

std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::uint64_t available, const FetchBytes& fetch)
{
    if (layout.coding == Coding::standard || layout.coding == Coding::masks) {
        const Plan p = plan(layout, cutShort(layout, available));
        return decodeStandard(p.format, p.map, p.target, p.black, p.swap, available, fetch);
    }
    const Plan p = plan(layout, true);
    ChunkedInput input(fetch, available);
    return decodeRunLengths(p.format, p.map, p.target, p.black, p.swap, layout.coding == Coding::rle4, input);
}

std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::span<const std::byte> pixels)
{
    return decodePixels(layout, pixels.size(), [pixels](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
        std::memcpy(dst, pixels.data() + offset, count);
        return count;
    });
}

}  // namespace classlib::bmp
