#include "bmp/pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "stretch.h"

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

// Records that the stored rows from `present` on are missing. The first of them
// may hold the pixels the data ended among; the rest are black.
void markMissing(PixelData& data, const RowMap& map, std::int32_t present) noexcept
{
    data.missingRows = map.height - present;
    const std::int32_t black = std::max(data.missingRows - 1, 0);
    data.blackRows = {map.topDown ? map.height - black : 0, black};
}

// Stores 0xRRGGBB as the blue, green, red bytes of a 24-bit pixel.
void putRgb(std::uint8_t* px, std::uint32_t rgb) noexcept
{
    px[0] = static_cast<std::uint8_t>(rgb);
    px[1] = static_cast<std::uint8_t>(rgb >> 8);
    px[2] = static_cast<std::uint8_t>(rgb >> 16);
}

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

// Narrow rows are fetched many at a time, about this many bytes a fetch, so
// that a picture one pixel wide costs no more a pixel than a square one.
constexpr std::size_t kBatchBytes = std::size_t{64} << 10;

// Reverses the order of `count` rows of kStride bytes lying back to back (a
// batch of bottom-up rows fetched in file order); a narrow row is a move or two.
template <std::size_t kStride>
void reverseRowsOf(std::uint8_t* rows, std::size_t count) noexcept
{
    for (std::size_t i = 0, j = count - 1; i < j; ++i, --j) {
        std::uint8_t a[kStride], b[kStride];
        std::memcpy(a, rows + i * kStride, kStride);
        std::memcpy(b, rows + j * kStride, kStride);
        std::memcpy(rows + i * kStride, b, kStride);
        std::memcpy(rows + j * kStride, a, kStride);
    }
}

// The same for rows of any `stride`, 16 bytes at a time and then four: rows are
// padded to four.
void reverseRows(std::uint8_t* rows, std::size_t count, std::size_t stride) noexcept
{
    switch (stride) {
    case 4: return reverseRowsOf<4>(rows, count);
    case 8: return reverseRowsOf<8>(rows, count);
    case 12: return reverseRowsOf<12>(rows, count);
    case 16: return reverseRowsOf<16>(rows, count);
    default: break;
    }
    const auto swap = [](std::uint8_t* a, std::uint8_t* b, auto chunk) {
        constexpr std::size_t kBytes = decltype(chunk)::value;
        std::uint8_t x[kBytes], y[kBytes];
        std::memcpy(x, a, kBytes);
        std::memcpy(y, b, kBytes);
        std::memcpy(a, y, kBytes);
        std::memcpy(b, x, kBytes);
    };
    for (std::size_t i = 0, j = count - 1; i < j; ++i, --j) {
        std::uint8_t* a = rows + i * stride;
        std::uint8_t* b = rows + j * stride;
        std::size_t k = 0;
        for (; k + 16 <= stride; k += 16)
            swap(a + k, b + k, std::integral_constant<std::size_t, 16>{});
        for (; k < stride; k += 4)
            swap(a + k, b + k, std::integral_constant<std::size_t, 4>{});
    }
}

std::shared_ptr<PixelData> decodeStandard(const PixelData& format, const RowMap& map, Target target, int black,
                                          const IndexSwap& swap, std::uint64_t available, const FetchBytes& fetch)
{
    const auto stride = static_cast<std::size_t>(format.stride);
    const auto height = static_cast<std::size_t>(format.height);
    const bool complete = available / stride >= height;
    const Fill memory = complete && target == Target::own ? Fill::none : Fill::zero;
    auto data = makeTarget(format, target, memory);
    const std::uint8_t fill = black > 0 ? repeatIndex(black, format.bitsPerPixel) : 0;
    // Pixels the file lacks are black already where black is a zero byte in
    // zeroed memory: writing them would only make fresh pages resident.
    const bool blackAlready = target == Target::rgb24 || (fill == 0 && memory == Fill::zero);
    const std::size_t pixelBytes = format.bitsPerPixel >= 8 ? static_cast<std::size_t>(format.bitsPerPixel / 8) : 1;
    // The bytes of a row's fetched part that hold whole pixels.
    const auto wholePixels = [&](std::size_t fetched) {
        return fetched < stride ? fetched - fetched % pixelBytes : fetched;
    };
    const std::size_t batch = std::clamp<std::size_t>(kBatchBytes / stride, 1, height);
    // Rows converted on the way need a buffer, never larger than the data present.
    std::vector<std::uint8_t> converting(
        target == Target::own ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(batch * stride, available)));
    for (std::size_t n = 0; n < height; n += batch) {
        const std::size_t rows = std::min(batch, height - n);
        const std::uint64_t offset = static_cast<std::uint64_t>(n) * stride;
        if (offset >= available && blackAlready)
            break;  // every row left is missing
        // A batch's own rows lie back to back, in file order or reversed.
        const auto first = static_cast<std::int32_t>(n);
        const auto last = static_cast<std::int32_t>(n + rows - 1);
        std::uint8_t* block =
            target == Target::own ? data->row(std::min(map(first), map(last))) : converting.data();
        const std::size_t wanted =
            offset < available ? static_cast<std::size_t>(std::min<std::uint64_t>(rows * stride, available - offset)) : 0;
        const std::size_t fetched = wanted > 0 ? fetch(offset, block, wanted) : 0;
        if (target == Target::own) {
            if (swap.active)
                for (std::size_t i = 0; i < fetched; ++i)
                    block[i] = swap.bytes[block[i]];
            // Rows past the whole ones fetched: a half pixel fetched is cleared
            // whatever the memory held before, and so is all of a row that
            // memory left unfilled.
            for (std::size_t i = fetched / stride; i < rows; ++i) {
                const std::size_t rowFetched = i == fetched / stride ? fetched % stride : 0;
                const std::size_t present = wholePixels(rowFetched);
                const std::size_t clear = blackAlready ? rowFetched : stride;
                if (present < clear)
                    std::memset(block + i * stride + present, fill, clear - present);
                if (blackAlready)
                    break;  // the rows after are black already
            }
            if (!map.topDown)
                reverseRows(block, rows, stride);
        } else {
            for (std::size_t i = 0; i < rows && i * stride < fetched; ++i) {
                // Only whole pixels convert; the rest of the row stays black.
                const std::size_t present = wholePixels(std::min(stride, fetched - i * stride));
                const auto count = static_cast<std::int32_t>(
                    std::min<std::size_t>(present * 8 / static_cast<std::size_t>(format.bitsPerPixel),
                                          static_cast<std::size_t>(format.width)));
                if (count > 0)
                    rowTo24(format, converting.data() + i * stride, data->row(map(static_cast<std::int32_t>(n + i))),
                            count);
            }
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
// of the last of the first `rows` stored rows, after which nothing is kept.
// Each run goes to put(x, y, count, indexAt): `count` pixels of stored row y
// from x on, the i-th of them indexAt(i). Returns how many of the `rows` the data
// reached the end of: all of them unless it ended before a code that ends decoding.
template <typename Put>
std::int32_t decodeRle(const PixelData& format, std::int32_t rows, bool fourBit, ChunkedInput& in, Put put)
{
    const std::int32_t width = format.width;
    const std::int32_t height = format.height;
    std::int32_t x = 0;
    std::int32_t y = 0;
    const auto run = [&](int count, auto indexAt) {
        const std::int32_t drawn = std::min(count, width - x);
        if (drawn > 0) {
            put(x, y, drawn, indexAt);
            x += drawn;
        }
    };
    // Where the data ends early: the rows before y, and y itself once it is drawn to its end.
    const auto rowsReached = [&] { return std::min(rows, y + (x >= width ? 1 : 0)); };
    while (!(y == rows - 1 && x >= width) && in.ensure(2) == 2) {
        const int count = in.data()[0];
        const int value = in.data()[1];
        in.consume(2);
        if (count > 0) {
            if (y >= height)
                return rows;
            if (fourBit)
                run(count, [value](int i) { return i % 2 == 0 ? value >> 4 : value & 0x0F; });
            else
                run(count, [value](int) { return value; });
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            if (++y >= rows)
                return rows;  // nothing below the last row can be drawn, or is kept
            break;
        case 1: return rows;
        case 2: {
            if (in.ensure(2) < 2)
                return rowsReached();
            const std::int32_t dx = in.data()[0];
            const std::int32_t dy = in.data()[1];
            in.consume(2);
            if (x + dx > width || y + dy >= height)
                return rows;
            x += dx;
            y += dy;
            if (y >= rows)
                return rows;
            break;
        }
        default: {
            if (y >= height)
                return rows;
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
                return rowsReached();
            in.consume(padded);
            break;
        }
        }
    }
    return y == rows - 1 && x >= width ? rows : rowsReached();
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
        const auto put = [&](std::int32_t x0, std::int32_t y, std::int32_t count, auto indexAt) {
            std::uint8_t* row = data->row(map(y));
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t x = x0 + i;
                int index = indexAt(i);
                if (swap.active)
                    index = swap(index);
                if (bpp == 8) {
                    row[x] = static_cast<std::uint8_t>(index);
                } else {
                    std::uint8_t& byte = row[x / 2];
                    byte = x % 2 == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | index << 4)
                                      : static_cast<std::uint8_t>((byte & 0xF0) | index);
                }
            }
        };
        markMissing(*data, map, decodeRle(format, format.height, fourBit, pixels, put));
    } else {
        const auto put = [&](std::int32_t x, std::int32_t y, std::int32_t count, auto indexAt) {
            std::uint8_t* px = data->row(map(y)) + 3 * static_cast<std::ptrdiff_t>(x);
            for (std::int32_t i = 0; i < count; ++i, px += 3)
                putRgb(px, format.palette[static_cast<std::size_t>(indexAt(i))]);
        };
        markMissing(*data, map, decodeRle(format, format.height, fourBit, pixels, put));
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

// The picture's columns or rows that a sample `count` long takes from `length`,
// in increasing order: the ones stretching would pick.
std::vector<std::int32_t> sampledAt(std::int32_t count, std::int32_t length)
{
    std::vector<std::int32_t> taken(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        taken[static_cast<std::size_t>(i)] = nearestSource(i, count, length);
    return taken;
}

// Where `value` lies in `taken`, or -1 when it isn't taken.
std::ptrdiff_t indexIn(const std::vector<std::int32_t>& taken, std::int32_t value) noexcept
{
    const auto it = std::lower_bound(taken.begin(), taken.end(), value);
    return it != taken.end() && *it == value ? it - taken.begin() : -1;
}

// Sampled rows of uncompressed pixels, each fetched in windows of at most this
// many bytes that hold only the sampled pixels' bytes and those between them:
// a row of a very wide picture costs no more than its sampled pixels.
constexpr std::size_t kSampleWindow = std::size_t{64} << 10;

void sampleStandard(const PixelData& format, bool topDown, const std::vector<std::int32_t>& columns,
                    const std::vector<std::int32_t>& rows, std::uint64_t available, const FetchBytes& fetch,
                    PixelData& sample)
{
    const auto stride = static_cast<std::uint64_t>(format.stride);
    const std::uint64_t bpp = static_cast<std::uint64_t>(format.bitsPerPixel);
    // The bytes of the row that hold sampled pixel k.
    const auto firstByte = [&](std::size_t k) { return static_cast<std::uint64_t>(columns[k]) * bpp / 8; };
    const auto endByte = [&](std::size_t k) { return ((static_cast<std::uint64_t>(columns[k]) + 1) * bpp + 7) / 8; };
    std::vector<std::uint8_t> window(static_cast<std::size_t>(std::min<std::uint64_t>(kSampleWindow, stride)));
    // In stored order, so the file is read front to back.
    for (std::size_t step = 0; step < rows.size(); ++step) {
        const std::size_t j = topDown ? step : rows.size() - 1 - step;
        const std::uint64_t stored = topDown ? static_cast<std::uint64_t>(rows[j])
                                             : static_cast<std::uint64_t>(format.height - 1 - rows[j]);
        const std::uint64_t rowStart = stored * stride;
        if (rowStart >= available)
            break;  // every row left is missing, and black already
        std::uint64_t rowAvailable = std::min(stride, available - rowStart);
        std::uint8_t* out = sample.row(static_cast<std::int32_t>(j));
        std::uint64_t windowStart = 0, windowEnd = 0;  // the row's bytes held in `window`
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::uint64_t first = firstByte(k);
            const std::uint64_t end = endByte(k);
            if (end > windowEnd) {
                if (first >= rowAvailable)
                    break;
                std::size_t last = k;
                while (last + 1 < columns.size() && endByte(last + 1) - first <= window.size())
                    ++last;
                const std::uint64_t want = std::min(endByte(last), rowAvailable) - first;
                const std::size_t got = fetch(rowStart + first, window.data(), static_cast<std::size_t>(want));
                windowStart = first;
                windowEnd = first + got;
                if (got < want) {  // the data ended early
                    available = rowStart + windowEnd;
                    rowAvailable = windowEnd;
                }
            }
            if (end > windowEnd)
                break;  // a pixel cut short is missing, and so is the rest of the row
            const std::int64_t inByte = bpp < 8 ? columns[k] % static_cast<std::int32_t>(8 / bpp) : 0;
            putRgb(out + 3 * k, rowPixelRgb(format, window.data() + (first - windowStart), inByte));
        }
    }
}

void sampleRunLengths(const PixelData& format, bool topDown, bool fourBit, const std::vector<std::int32_t>& columns,
                      const std::vector<std::int32_t>& rows, ChunkedInput& input, PixelData& sample)
{
    const RowMap map{format.height, topDown};
    // Codes past the last sampled row can't change the sample.
    const std::int32_t storedRows = topDown ? rows.back() + 1 : format.height - rows.front();
    std::int32_t lastY = -1;
    std::uint8_t* out = nullptr;  // the sample row of stored row lastY, if sampled
    const auto put = [&](std::int32_t x, std::int32_t y, std::int32_t count, auto indexAt) {
        if (y != lastY) {
            lastY = y;
            const std::ptrdiff_t j = indexIn(rows, map(y));
            out = j < 0 ? nullptr : sample.row(static_cast<std::int32_t>(j));
        }
        if (!out)
            return;
        const auto from = std::lower_bound(columns.begin(), columns.end(), x);
        for (auto it = from; it != columns.end() && *it < x + count; ++it)
            putRgb(out + 3 * (it - columns.begin()), format.palette[static_cast<std::size_t>(indexAt(*it - x))]);
    };
    decodeRle(format, storedRows, fourBit, input, put);
}

bool cutShort(const Layout& layout, std::uint64_t available)
{
    return available / static_cast<std::uint64_t>(rowBytes(layout.width, layout.bitsPerPixel)) <
           static_cast<std::uint64_t>(layout.height);
}

// The stored rows whose pixels are all there; a last row may lack its padding.
std::int32_t rowsPresent(const Layout& layout, std::uint64_t available)
{
    const auto stride = static_cast<std::uint64_t>(rowBytes(layout.width, layout.bitsPerPixel));
    const auto used = (static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.bitsPerPixel) + 7) / 8;
    if (available < used)
        return 0;
    return static_cast<std::int32_t>(std::min<std::uint64_t>((available - used) / stride + 1,
                                                              static_cast<std::uint64_t>(layout.height)));
}

}  // namespace

std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::uint64_t available, const FetchBytes& fetch)
{
    if (layout.coding == Coding::standard || layout.coding == Coding::masks) {
        const Plan p = plan(layout, cutShort(layout, available));
        auto data = decodeStandard(p.format, p.map, p.target, p.black, p.swap, available, fetch);
        markMissing(*data, p.map, rowsPresent(layout, available));
        return data;
    }
    const Plan p = plan(layout, true);
    ChunkedInput input(fetch, available);
    return decodeRunLengths(p.format, p.map, p.target, p.black, p.swap, layout.coding == Coding::rle4, input);
}

std::shared_ptr<PixelData> samplePixels(const Layout& layout, std::uint64_t available, const FetchBytes& fetch,
                                        std::int32_t width, std::int32_t height)
{
    width = std::clamp(width, 1, layout.width);
    height = std::clamp(height, 1, layout.height);
    auto sample = makePixelData(width, height, pf24bit, 24, Fill::zero);
    const PixelData format = sourceFormat(layout);
    const std::vector<std::int32_t> columns = sampledAt(width, layout.width);
    const std::vector<std::int32_t> rows = sampledAt(height, layout.height);
    if (layout.coding == Coding::standard || layout.coding == Coding::masks) {
        sampleStandard(format, layout.topDown, columns, rows, available, fetch, *sample);
    } else {
        ChunkedInput input(fetch, available);
        sampleRunLengths(format, layout.topDown, layout.coding == Coding::rle4, columns, rows, input, *sample);
    }
    return sample;
}

std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::span<const std::byte> pixels)
{
    return decodePixels(layout, pixels.size(), [pixels](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
        std::memcpy(dst, pixels.data() + offset, count);
        return count;
    });
}

}  // namespace classlib::bmp
