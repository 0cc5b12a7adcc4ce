// Samples for showing a picture smaller: only the pixels of a nearest-pixel
// sample are read, for every coding, whole or cut, at what the sample costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "graphics/exception.h"
#include "pixel_buffer.h"
#include "pixel_data.h"
#include "reader_test_support.h"
#include "stretch.h"

using namespace classlib;
using namespace testing_bmp;

namespace {

// --- Samples for showing a picture smaller ----------------------------------------

// Run-length codes for `rows` (palette indices, rows from the top, bottom-up
// unless `topDown`): runs, literals, a delta and ends of line, ending with the
// end-of-picture code.
std::vector<std::uint8_t> rleCodes(const Rows& rows, bool fourBit, bool topDown)
{
    std::vector<std::uint8_t> out;
    const std::size_t height = rows.size();
    for (std::size_t n = 0; n < height; ++n) {
        const auto& row = rows[topDown ? n : height - 1 - n];
        const auto pack = [&](std::uint32_t a, std::uint32_t b) {
            return fourBit ? static_cast<std::uint8_t>(a << 4 | b) : static_cast<std::uint8_t>(a);
        };
        std::size_t x = n % 5 == 2 ? 3 : 0;
        if (x > 0)  // a delta: three pixels skipped, black
            out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(x), 0});
        while (x < row.size()) {
            const std::size_t left = row.size() - x;
            if ((x / 4) % 2 == 0 || left < 3) {  // a run of two colours alternating in rle4, one in rle8
                const std::size_t count = std::min<std::size_t>(left, 4);
                out.push_back(static_cast<std::uint8_t>(count));
                out.push_back(pack(row[x], count > 1 ? row[x + 1] : 0));
                x += count;
            } else {  // a literal, padded to a word
                const std::size_t count = std::min<std::size_t>(left, 5);
                out.insert(out.end(), {0, static_cast<std::uint8_t>(count)});
                std::size_t bytes = 0;
                for (std::size_t i = 0; i < count; i += fourBit ? 2 : 1, ++bytes)
                    out.push_back(pack(row[x + i], fourBit && i + 1 < count ? row[x + i + 1] : 0));
                if (bytes % 2)
                    out.push_back(0);
                x += count;
            }
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

// The pixels nearest-pixel stretching of `whole` to width × height shows.
Rows nearestOf(const Rows& whole, int width, int height)
{
    const auto pictureHeight = static_cast<std::int64_t>(whole.size());
    const auto pictureWidth = static_cast<std::int64_t>(whole[0].size());
    Rows out(static_cast<std::size_t>(height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            out[static_cast<std::size_t>(j)].push_back(
                whole[static_cast<std::size_t>(nearestSource(j, height, pictureHeight))]
                     [static_cast<std::size_t>(nearestSource(i, width, pictureWidth))]);
    return out;
}

std::shared_ptr<PixelData> sampleBytes(const std::vector<std::uint8_t>& file, int width, int height)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(file.data()), file.size());
    const bmp::Layout layout = bmp::readLayout(bytes, file.size());
    const auto pixels = bytes.subspan(static_cast<std::size_t>(layout.pixelOffset));
    return bmp::samplePixels(layout, pixels.size(),
                             [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
                                 EXPECT_LE(offset + count, pixels.size()) << "fetched past the data";
                                 std::memcpy(dst, pixels.data() + offset, count);
                                 return count;
                             },
                             width, height);
}

TEST(SampleTest, EqualsNearestPixelsOfTheWholePictureForEveryCoding)
{
    struct Case {
        const char* name;
        std::uint16_t bitsPerPixel;
        std::uint32_t compression;
        std::array<std::uint32_t, 4> masks;
        std::vector<std::uint32_t> palette;  // entries present; black lies past them
    };
    const Case cases[] = {
        {"pal1", 1, 0, {}, testPalette(2)},
        {"pal2", 2, 0, {}, testPalette(3)},
        {"pal4", 4, 0, {}, testPalette(16)},
        {"pal8 short palette", 8, 0, {}, testPalette(40)},
        {"rgb16", 16, 0, {}, {}},
        {"fields565", 16, 3, {0xF800, 0x07E0, 0x001F, 0}, {}},
        {"rgb24", 24, 0, {}, {}},
        {"rgb32", 32, 0, {}, {}},
        {"fields1010102", 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, {}},
        {"rle4", 4, 2, {}, testPalette(16)},
        {"rle8", 8, 1, {}, testPalette(40)},
    };
    const int width = 37, height = 23;  // odd, so rows are padded and columns uneven
    const std::pair<int, int> sizes[] = {{width, height}, {36, 22}, {10, 7}, {5, 23}, {37, 2}, {1, 1}};
    for (const Case& c : cases) {
        const std::uint32_t modulo = !c.palette.empty() ? static_cast<std::uint32_t>(c.palette.size())
                                     : c.bitsPerPixel == 16                 ? 0x10000u
                                                                            : 0x1000000u;
        const Rows stored =
            mapRows(pattern(width, height, 0xFFFFFFFF), [&](std::uint32_t v) { return (v * 2654435761u) % modulo; });
        for (const bool topDown : {false, true}) {
            BmpBuilder b;
            b.width = width;
            b.height = topDown ? -height : height;
            b.bitsPerPixel = c.bitsPerPixel;
            b.compression = c.compression;
            b.masks = c.masks;
            b.palette = c.palette;
            b.coloursUsed = static_cast<std::uint32_t>(c.palette.size());
            if (c.compression == 1 || c.compression == 2)
                b.pixels = rleCodes(stored, c.compression == 2, topDown);
            else
                b.rows(stored);
            const auto file = b.build();
            // Whole, cut inside the pixels (a row, a pixel, a code), and cut to the headers.
            const std::size_t pixelStart = file.size() - b.pixels.size();
            for (const std::size_t length : {file.size(), file.size() - b.pixels.size() / 3 - 1,
                                             pixelStart + b.pixels.size() / 2 + 1, pixelStart}) {
                const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
                const Rows whole = colours(*decodeBytes(cut));
                for (const auto& [w, h] : sizes) {
                    SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : "") + ", " + std::to_string(length) +
                                 " bytes, " + std::to_string(w) + "x" + std::to_string(h));
                    const auto sample = sampleBytes(cut, w, h);
                    ASSERT_EQ(sample->width, w);
                    ASSERT_EQ(sample->height, h);
                    EXPECT_EQ(colours(*sample), nearestOf(whole, w, h));
                }
            }
        }
    }
}

// A free-memory figure the tests set: sampling must never need more.
std::optional<std::uint64_t> sixteenMiBFree() noexcept
{
    return std::uint64_t{16} << 20;
}

TEST(SampleCostTest, AHugePictureCostsWhatItsSampleKeeps)
{
    // Pixel data made up as it is fetched: byte i of the data is i * 7 / 3.
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::uint16_t bitsPerPixel;
        std::uint32_t compression;
        std::uint64_t fetchedAtMost;
    };
    const Case cases[] = {
        // The largest 24-bit picture allowed: 240 of its rows, about 12 MB of 2 GB.
        {"rgb24 16384x43690", 16384, 43690, 24, 0, std::uint64_t{240} * 49152},
        // One row of 2 GB: the sampled pixels alone, never the row.
        {"rgb24 715827881x1", 715827881, 1, 24, 0, 320 * 3},
        {"pal1 top-down 65536x10922", 65536, -10922, 1, 0, std::uint64_t{240} * 8192},
    };
    const MemoryProbe previous = setMemoryProbe(sixteenMiBFree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = c.width;
        b.height = c.height;
        b.bitsPerPixel = c.bitsPerPixel;
        b.palette = c.bitsPerPixel == 1 ? testPalette(2) : std::vector<std::uint32_t>{};
        const auto file = b.build();
        const bmp::Layout layout =
            bmp::readLayout({reinterpret_cast<const std::byte*>(file.data()), file.size()}, file.size());
        const std::uint64_t stride = static_cast<std::uint64_t>(rowBytes(c.width, c.bitsPerPixel));
        const std::uint64_t all = stride * static_cast<std::uint64_t>(layout.height);
        const auto byteAt = [](std::uint64_t i) { return static_cast<std::uint8_t>(i * 7 / 3); };
        std::uint64_t fetched = 0;
        const auto sample = bmp::samplePixels(
            layout, all,
            [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i)
                    dst[i] = byteAt(offset + i);
                fetched += count;
                return count;
            },
            320, 240);
        EXPECT_LE(fetched, c.fetchedAtMost);
        // Spot checks against the made-up bytes: the first and last sampled pixel.
        for (const auto& [i, j] : {std::pair{0, 0}, std::pair{sample->width - 1, sample->height - 1}}) {
            const std::int64_t x = nearestSource(i, sample->width, layout.width);
            const std::int64_t y = nearestSource(j, sample->height, layout.height);
            const std::uint64_t row = static_cast<std::uint64_t>(layout.topDown ? y : layout.height - 1 - y) * stride;
            std::uint32_t want = 0;
            if (c.bitsPerPixel == 24) {
                const std::uint64_t at = row + 3 * static_cast<std::uint64_t>(x);
                want = std::uint32_t{byteAt(at + 2)} << 16 | std::uint32_t{byteAt(at + 1)} << 8 | byteAt(at);
            } else {
                want = b.palette[byteAt(row + static_cast<std::uint64_t>(x) / 8) >> (7 - x % 8) & 1];
            }
            EXPECT_EQ(pixelRgb(*sample, i, j), want) << i << "," << j;
        }
    }
    // A picture declared as large, its rows run-length coded: a run in each, one
    // pass, nothing kept but the sample. The whole decode can't fit in 16 MiB.
    BmpBuilder rle;
    rle.width = 16384;
    rle.height = 43690;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    rle.palette = testPalette(256);
    for (std::int32_t n = 0; n < rle.height; ++n)
        rle.pixels.insert(rle.pixels.end(), {255, static_cast<std::uint8_t>(n), 0, 0});
    const auto file = rle.build();
    EXPECT_THROW(decodeBytes(file), Exception);
    const auto sample = sampleBytes(file, 320, 240);
    for (int j = 0; j < 240; ++j) {
        const std::int32_t stored = rle.height - 1 - nearestSource(j, 240, rle.height);
        for (const int i : {0, 4, 5, 319})  // the run covers pixels 0 to 254: sampled ones 0 to 4
            EXPECT_EQ(pixelRgb(*sample, i, j), i <= 4 ? rle.palette[static_cast<std::size_t>(stored % 256)] : 0u)
                << i << "," << j;
    }
    setMemoryProbe(previous);
}

TEST_F(LoadTest, SampleFileGivesThePicturesSizeAndItsSample)
{
    BmpBuilder b = small8();
    const std::string& path = write(b.build());
    std::pair<int, int> asked;
    const bmp::Sample sample = bmp::sampleFile(path, [&](std::int32_t w, std::int32_t h) {
        asked = {w, h};
        return std::pair{2, 1};
    });
    EXPECT_EQ(asked, (std::pair{3, 2}));
    EXPECT_EQ(sample.width, 3);
    EXPECT_EQ(sample.height, 2);
    EXPECT_EQ(colours(*sample.pixels), nearestOf(colours(*bmp::readFile(path)), 2, 1));

    EXPECT_THROW(bmp::sampleFile(write({'B', 'M'}), [](std::int32_t, std::int32_t) { return std::pair{1, 1}; }),
                 Exception);
    const bmp::Sample empty = bmp::sampleFile(write({}), [](std::int32_t, std::int32_t) { return std::pair{1, 1}; });
    EXPECT_EQ(empty.width, 0);
}

}  // namespace
