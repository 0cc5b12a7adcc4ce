// The reader's second stage: the pixel data of every depth and coding, stored
// bottom-up and top-down, run-length codes by their rules, and files cut short.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bmp/pixels.h"
#include "graphics/exception.h"
#include "pixel_data.h"
#include "reader_test_support.h"

using namespace classlib;
using namespace testing_bmp;

namespace {

// The same picture converted to 24 bits, read back as 0xRRGGBB.
Rows colours24(const PixelData& data)
{
    const auto converted = convertPixelData(data, pf24bit);
    return colours(*converted);
}

// --- Depths and codings, each stored bottom-up and top-down -------------------

struct CodingCase {
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    std::array<std::uint32_t, 4> masks;
    TPixelFormat format;
    std::uint32_t (*expected)(std::uint32_t stored, const std::vector<std::uint32_t>& palette);
};

// Names the case in ctest's listing instead of dumping its bytes.
void PrintTo(const CodingCase& c, std::ostream* out)
{
    *out << c.name;
}

std::uint32_t viaPalette(std::uint32_t v, const std::vector<std::uint32_t>& palette)
{
    return palette[v];
}
std::uint32_t asRgb(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return v;
}
std::uint32_t from555(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return widenChannel(v >> 10 & 31, 5) << 16 | widenChannel(v >> 5 & 31, 5) << 8 | widenChannel(v & 31, 5);
}
std::uint32_t from565(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return widenChannel(v >> 11, 5) << 16 | widenChannel(v >> 5 & 63, 6) << 8 | widenChannel(v & 31, 5);
}
std::uint32_t fromXrgb(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return v & 0xFFFFFF;
}
// 10-10-10 with a 2-bit alpha on top: the top 8 bits of each channel.
std::uint32_t from1010102(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return (v >> 22 & 0xFF) << 16 | (v >> 12 & 0xFF) << 8 | (v >> 2 & 0xFF);
}
// 2-3-1 (red, green, blue) from the top of a 16-bit word, bit-replicated.
std::uint32_t from231(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return widenChannel(v >> 14 & 3, 2) << 16 | widenChannel(v >> 11 & 7, 3) << 8 | widenChannel(v >> 10 & 1, 1);
}

const CodingCase kCodings[] = {
    {"pal1", 40, 1, 0, {}, pf1bit, viaPalette},
    {"pal2", 40, 2, 0, {}, pfCustom, viaPalette},
    {"pal4", 40, 4, 0, {}, pf4bit, viaPalette},
    {"pal8", 40, 8, 0, {}, pf8bit, viaPalette},
    {"pal8core", 12, 8, 0, {}, pf8bit, viaPalette},
    {"pal4os2short", 16, 4, 0, {}, pf4bit, viaPalette},
    {"pal8os2full", 64, 8, 0, {}, pf8bit, viaPalette},
    {"pal8v5", 124, 8, 0, {}, pf8bit, viaPalette},
    {"rgb24", 40, 24, 0, {}, pf24bit, asRgb},
    {"rgb24v4", 108, 24, 0, {}, pf24bit, asRgb},
    {"rgb16", 40, 16, 0, {}, pf15bit, from555},
    {"fields565", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, pf16bit, from565},
    {"fields555v2", 52, 16, 3, {0x7C00, 0x03E0, 0x001F, 0}, pf15bit, from555},
    {"fields231", 40, 16, 3, {0xC000, 0x3800, 0x0400, 0}, pfCustom, from231},
    {"rgb32", 40, 32, 0, {}, pf32bit, fromXrgb},
    {"fields32v3", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, pf32bit, fromXrgb},
    {"alphafields1010102", 40, 32, 6, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, pfCustom, from1010102},
    {"fields1010102v5", 124, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, pfCustom, from1010102},
};

class CodingTest : public ::testing::TestWithParam<CodingCase> {};

// Stored values a case's pixels can take, from a scrambled pattern: every
// palette index, or any word of the depth.
Rows storedValues(const CodingCase& c, int width, int height)
{
    const std::uint32_t modulo = c.bitsPerPixel <= 8 ? 1u << c.bitsPerPixel
                                 : c.bitsPerPixel == 16 ? 0x10000u
                                 : c.bitsPerPixel == 24 ? 0x1000000u
                                                        : 0xFFFFFFFFu;
    return mapRows(pattern(width, height, 0xFFFFFFFF), [&](std::uint32_t v) { return (v * 2654435761u) % modulo; });
}

// A file of the case's coding holding `stored`.
BmpBuilder fileOf(const CodingCase& c, const Rows& stored, bool topDown, const std::vector<std::uint32_t>& palette)
{
    BmpBuilder b;
    b.headerSize = c.headerSize;
    b.width = static_cast<std::int32_t>(stored.front().size());
    const auto height = static_cast<std::int32_t>(stored.size());
    b.height = topDown ? -height : height;
    b.bitsPerPixel = c.bitsPerPixel;
    b.compression = c.compression;
    b.masks = c.masks;
    b.palette = palette;
    b.rows(stored);
    return b;
}

TEST_P(CodingTest, BottomUpAndTopDownGiveTheStoredColoursFromTheTop)
{
    const CodingCase& c = GetParam();
    const int width = 13;  // odd, so rows need padding at every depth
    const int height = 4;
    const Rows stored = storedValues(c, width, height);
    const auto palette = c.bitsPerPixel <= 8 ? testPalette(1 << c.bitsPerPixel) : std::vector<std::uint32_t>{};
    const Rows expected = mapRows(stored, [&](std::uint32_t v) { return c.expected(v, palette); });

    for (const bool topDown : {false, true}) {
        if (topDown && c.headerSize == 12)
            continue;  // core heights are unsigned
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const auto data = decodeBytes(fileOf(c, stored, topDown, palette).build());
        ASSERT_EQ(data->width, width);
        ASSERT_EQ(data->height, height);
        EXPECT_EQ(data->format, c.format);
        EXPECT_EQ(data->bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(colours(*data), expected);
        EXPECT_EQ(colours24(*data), expected);
    }
}

// Pictures 1 to 4 pixels wide are read many rows a fetch: with enough rows for
// several fetches, whole and cut short inside a pixel near the end, every row
// still lands in its place, and what the file lacks is black. Palettes with and
// without black take the two ways missing pixels are made.
TEST_P(CodingTest, NarrowPicturesWithManyRowsKeepEveryRow)
{
    const CodingCase& c = GetParam();
    const int height = 16'500;  // more than a 64 kB fetch holds at 4 bytes a row
    std::vector<std::vector<std::uint32_t>> palettes = {{}};
    if (c.bitsPerPixel <= 8) {
        palettes = {testPalette(1 << c.bitsPerPixel), testPalette(1 << c.bitsPerPixel)};
        palettes[1][1] = 0;
    }
    for (const int width : {1, 2, 3, 4}) {
        const Rows stored = storedValues(c, width, height);
        for (const auto& palette : palettes) {
            const Rows expected = mapRows(stored, [&](std::uint32_t v) { return c.expected(v, palette); });
            for (const bool topDown : {false, true}) {
                if (topDown && c.headerSize == 12)
                    continue;
                SCOPED_TRACE("width " + std::to_string(width) + (topDown ? " top-down" : " bottom-up") +
                             (palette.size() > 1 && palette[1] == 0 ? ", black in the palette" : ""));
                const BmpBuilder b = fileOf(c, stored, topDown, palette);
                std::vector<std::uint8_t> file = b.build();
                EXPECT_EQ(colours(*decodeBytes(file)), expected);

                // Cut inside the third row from the end in file order: a byte short of its end.
                const std::size_t stride = b.pixels.size() / height;
                file.resize(file.size() - 2 * stride - 1);
                const std::size_t present = b.pixels.size() - 2 * stride - 1;
                Rows cut = expected;
                for (int n = height - 3; n < height; ++n) {
                    const int y = topDown ? n : height - 1 - n;
                    for (int x = 0; x < width; ++x) {
                        const std::size_t end = n * stride + (static_cast<std::size_t>(x + 1) * c.bitsPerPixel + 7) / 8;
                        if (end > present)
                            cut[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 0;
                    }
                }
                const auto data = decodeBytes(file);
                EXPECT_EQ(colours(*data), cut);
                EXPECT_EQ(colours24(*data), cut);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, CodingTest, ::testing::ValuesIn(kCodings),
                         [](const auto& param) { return std::string(param.param.name); });

// --- Files cut short ------------------------------------------------------------

TEST(CutFileTest, EveryLengthFailsInTheHeadersOrKeepsThePixelsPresent)
{
    struct Case {
        const char* name;
        std::uint16_t bitsPerPixel;
        bool topDown;
        std::vector<std::uint32_t> palette;
    };
    const Case cases[] = {
        {"pal8 with black", 8, false, {0xFF0000, 0, 0x00FF00, 0x0000FF}},
        {"pal4 top-down", 4, true, {0x112233, 0x445566, 0x778899}},  // black past the 3 entries
        {"pal1 without black", 1, false, {0xFFFFFF, 0xFF0000}},
        {"rgb24", 24, false, {}},
        {"rgb16 top-down", 16, true, {}},
        {"rgb32", 32, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 5, height = 3;
        const std::uint32_t modulo = c.bitsPerPixel == 1 ? 2
                                     : c.bitsPerPixel == 4 ? 3
                                     : c.bitsPerPixel == 8 ? 4
                                                           : 0x7FFF;
        BmpBuilder b;
        b.width = width;
        b.height = c.topDown ? -height : height;
        b.bitsPerPixel = c.bitsPerPixel;
        b.palette = c.palette;
        b.coloursUsed = static_cast<std::uint32_t>(c.palette.size());
        const Rows stored = mapRows(pattern(width, height, 0xFFFF), [&](std::uint32_t v) { return v % modulo + (modulo > 4 ? 1 : 0); });
        b.rows(stored);
        const auto full = b.build();
        const auto complete = decodeBytes(full);
        const Rows whole = colours(*complete);
        const std::size_t pixelStart = full.size() - b.pixels.size();
        const std::size_t stride = b.pixels.size() / height;
        for (std::size_t length = 1; length <= full.size(); ++length) {
            SCOPED_TRACE("length " + std::to_string(length));
            const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            if (length < pixelStart - 4 * c.palette.size() || length < 14 + 40) {
                EXPECT_THROW(decodeBytes(cut), Exception);
                continue;
            }
            const auto data = decodeBytes(cut);
            const Rows got = colours(*data);
            const std::size_t present = length > pixelStart ? length - pixelStart : 0;
            int wholeRows = 0;  // a row is missing once any of its pixels is
            for (int n = 0; n < height; ++n) {
                const int y = c.topDown ? n : height - 1 - n;
                bool rowWhole = true;
                for (int x = 0; x < width; ++x) {
                    const std::size_t end = n * stride + (static_cast<std::size_t>(x) + 1) * c.bitsPerPixel / 8 +
                                            ((x + 1) * c.bitsPerPixel % 8 ? 1 : 0);
                    // A cut before the pixels leaves every pixel missing, so black.
                    const std::uint32_t want = end <= present ? whole[y][x] : 0;
                    EXPECT_EQ(got[y][x], want) << "pixel " << x << "," << y;
                    rowWhole = rowWhole && end <= present;
                }
                wholeRows += rowWhole ? 1 : 0;
            }
            EXPECT_EQ(data->missingRows, height - wholeRows);
        }
    }
}

// --- Run-length coding ---------------------------------------------------------

TEST(RleTest, CodesDecodeByTheRules)
{
    struct Case {
        const char* name;
        bool fourBit;
        std::vector<std::uint8_t> codes;
        Rows expected;  // palette indices of the bottom-up picture, from the top
        // Rows not drawn to their end when the data stops before an end of line or
        // of picture, as the last row of most of these small cases is.
        std::int32_t missingRows = 0;
    };
    constexpr std::uint32_t B = 0xFFFFFFFF;  // black: skipped or never written
    const Case cases[] = {
        {"runs and end of line", false, {2, 1, 1, 2, 0, 0, 3, 3}, {{3, 3, 3, B}, {1, 1, 2, B}}, 1},
        {"literal padded to a word", false, {0, 3, 4, 5, 6, 0, 1, 7, 0, 1}, {{B, B, B, B}, {4, 5, 6, 7}}},
        {"run past the row is clipped", false, {9, 2, 3, 1, 0, 0, 1, 3}, {{3, B, B, B}, {2, 2, 2, 2}}, 1},
        {"literal past the row is clipped", false, {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 7}, {{7, B, B, B}, {1, 2, 3, 4}}, 1},
        {"delta skips black", false, {1, 1, 0, 2, 2, 1, 1, 2}, {{B, B, B, 2}, {1, B, B, B}}},
        {"delta leaving the picture ends", false, {1, 1, 0, 2, 0, 2, 1, 3}, {{B, B, B, B}, {1, B, B, B}}},
        {"delta past the row end ends", false, {1, 1, 0, 2, 4, 0, 1, 3}, {{B, B, B, B}, {1, B, B, B}}},
        {"end of picture", false, {1, 1, 0, 1, 4, 2}, {{B, B, B, B}, {1, B, B, B}}},
        {"run after the last row ends", false, {0, 0, 0, 0, 4, 2}, {{B, B, B, B}, {B, B, B, B}}},
        {"cut inside a literal", false, {0, 4, 1, 2}, {{B, B, B, B}, {1, 2, B, B}}, 2},
        {"cut inside a code", false, {2, 1, 0}, {{B, B, B, B}, {1, 1, B, B}}, 2},
        {"cut after a whole row", false, {4, 1, 1}, {{B, B, B, B}, {1, 1, 1, 1}}, 1},
        {"cut after an end of line", false, {2, 1, 0, 0}, {{B, B, B, B}, {1, 1, B, B}}, 1},
        {"cut inside a delta", false, {1, 1, 0, 2, 1}, {{B, B, B, B}, {1, B, B, B}}, 2},
        {"rle4 run alternates nibbles", true, {3, 0x12, 0, 0, 4, 0x34}, {{3, 4, 3, 4}, {1, 2, 1, B}}},
        {"rle4 odd literal", true, {0, 3, 0x56, 0x70, 0, 0, 2, 0x11}, {{1, 1, B, B}, {5, 6, 7, B}}, 1},
        {"rle4 literal clipped", true, {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 1, 0x70}, {{7, B, B, B}, {1, 2, 3, 4}}, 1},
    };
    const auto palette = testPalette(8);  // black lies past it
    for (const Case& c : cases) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : ""));
            BmpBuilder b;
            b.width = 4;
            b.height = topDown ? -2 : 2;
            b.bitsPerPixel = c.fourBit ? 4 : 8;
            b.compression = c.fourBit ? 2 : 1;
            b.palette = palette;
            b.coloursUsed = 8;
            b.pixels = c.codes;
            const auto data = decodeBytes(b.build());
            EXPECT_EQ(data->format, c.fourBit ? pf4bit : pf8bit);
            // Codes start at the first stored row: the bottom one unless top-down.
            Rows expected = c.expected;
            if (topDown)
                std::swap(expected[0], expected[1]);
            expected = mapRows(expected, [&](std::uint32_t v) { return v == B ? 0 : palette[v]; });
            EXPECT_EQ(colours(*data), expected);
            EXPECT_EQ(data->missingRows, c.missingRows);
        }
    }
}

TEST(RleTest, SkippedPixelsAreBlackEvenWhenThePaletteHasNoBlack)
{
    BmpBuilder b;
    b.width = 3;
    b.height = 1;
    b.bitsPerPixel = 8;
    b.compression = 1;
    b.palette = testPalette(256);  // every index is taken and none is black
    b.pixels = {1, 5, 0, 1};
    const auto data = decodeBytes(b.build());
    EXPECT_EQ(data->format, pf24bit);
    EXPECT_EQ(colours(*data), (Rows{{b.palette[5], 0, 0}}));
}

TEST(RleCostTest, NothingIsFetchedPastWhatThePictureCanUse)
{
    // A 1 × 1 picture whose first code draws its one pixel, followed by 2 GiB of
    // codes that could draw nothing more.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> tail;  // repeated for ever
    };
    const Case cases[] = {
        {"runs", {1, 0}},
        {"literals", {0, 4, 1, 2, 3, 4}},
        {"deltas in place", {0, 2, 0, 0}},
    };
    const BmpBuilder b = onePixelRle();
    const auto file = b.build();
    const bmp::Layout layout = bmp::readLayout({reinterpret_cast<const std::byte*>(file.data()), file.size()},
                                               file.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t fetched = 0;
        const auto data = bmp::decodePixels(
            layout, std::uint64_t{2} << 30, [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i)
                    dst[i] = offset + i < 2 ? b.pixels[offset + i] : c.tail[(offset + i - 2) % c.tail.size()];
                fetched += count;
                return count;
            });
        EXPECT_EQ(pixelRgb(*data, 0, 0), b.palette[3]);
        EXPECT_LE(fetched, std::uint64_t{64} << 10);
    }
}

}  // namespace
