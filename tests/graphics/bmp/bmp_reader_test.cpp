/*
 * Builds BMP files in memory with BmpBuilder, runs them through the reader and compares the result
 * with colours worked out separately in the test. Most tests decode bytes directly; the LoadTest
 * fixture writes them to a temporary file first, to cover TBitmap, readFile and sampleFile. Full
 * decoding serves as the reference for the rest: file reads are compared with decoding in memory,
 * and samples with nearest pixels picked from the whole picture. Cut files are held to one rule:
 * incomplete headers throw, while pixels the file lacks come out black. The cost tests replace the
 * byte source with a counting callback, or measure the process, to bound what is fetched and kept.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bmp/headers.h"
#include "bmp/masks.h"
#include "bmp/pixels.h"
#include "bmp/reader.h"
#include "bmp_builder.h"
#include "graphics/bitmap.h"
#include "graphics/exception.h"
#include "os/read_only_file.h"
#include "pixel_data.h"
#include "stretch.h"

using namespace classlib;
using testing_bmp::BmpBuilder;
using testing_bmp::pattern;
using testing_bmp::testPalette;

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;

// Hands the decoder a view of the vector's bytes without copying them, so the vector has to
// outlive the call. An empty vector gives an empty view, which decodes to an empty picture instead
// of throwing.
std::shared_ptr<PixelData> decodeBytes(const std::vector<std::uint8_t>& bytes)
{
    return bmp::decode({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
}

// Turns a decode into its error text. The fixed text for a successful decode contains none of the
// expected messages, so a file that wrongly loads fails the caller's search and shows up readably
// in its output. Exceptions of other types pass through to the test framework.
std::string failureText(const std::vector<std::uint8_t>& bytes)
{
    try {
        decodeBytes(bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no failure)";
}

// Every pixel as 0xRRGGBB, rows from the top.
Rows colours(const PixelData& data)
{
    // Sized to the height first, so a picture of height 0 gives no rows and one of width 0 gives
    // empty rows. The inner loop then appends in x order.
    Rows out(static_cast<std::size_t>(data.height));
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            out[static_cast<std::size_t>(y)].push_back(pixelRgb(data, x, y));
    return out;
}

// The same picture converted to 24 bits, read back as 0xRRGGBB.
Rows colours24(const PixelData& data)
{
    // Checks the conversion as a second route: its result has to equal what pixelRgb reads from
    // the original format.
    const auto converted = convertPixelData(data, pf24bit);
    return colours(*converted);
}

// Works on a copy, so the stored values stay available for the builder after the expected colours
// have been derived from them.
Rows mapRows(const Rows& rows, auto f)
{
    Rows out = rows;
    for (auto& row : out)
        for (auto& v : row)
            v = f(v);
    return out;
}

// --- Depths and codings, each stored bottom-up and top-down -------------------

struct CodingCase {
    // Also becomes part of the test's name, where the framework accepts only letters, digits and
    // underscores, and it has to be unique in the table.
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    // In the order red, green, blue, alpha; left at zero for codings that carry no masks.
    std::array<std::uint32_t, 4> masks;
    TPixelFormat format;
    // Gives the 0xRRGGBB colour wanted for one stored value. It is written out by hand for each
    // layout so that the reader's own mask handling isn't used to check itself.
    std::uint32_t (*expected)(std::uint32_t stored, const std::vector<std::uint32_t>& palette);
};

// Names the case in ctest's listing instead of dumping its bytes.
void PrintTo(const CodingCase& c, std::ostream* out)
{
    *out << c.name;
}

std::uint32_t viaPalette(std::uint32_t v, const std::vector<std::uint32_t>& palette)
{
    // The index has to lie inside the palette. CodingTest ensures this by reducing stored values
    // modulo 2^bits and building a palette of just as many entries.
    return palette[v];
}
std::uint32_t asRgb(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    return v;
}
std::uint32_t from555(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    // Masking red with 31 drops bit 15, which many stored values have set, so the reader must
    // ignore that bit as well. For example 0xFC00 and 0x7C00 both have to give full red.
    return widenChannel(v >> 10 & 31, 5) << 16 | widenChannel(v >> 5 & 31, 5) << 8 | widenChannel(v & 31, 5);
}
std::uint32_t from565(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    // Red needs no mask after the shift because stored values stay below 0x10000, leaving five
    // bits.
    return widenChannel(v >> 11, 5) << 16 | widenChannel(v >> 5 & 63, 6) << 8 | widenChannel(v & 31, 5);
}
std::uint32_t fromXrgb(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    // The top byte is dropped whether it is unused or covered by an alpha mask, so alpha must not
    // leak into the colour.
    return v & 0xFFFFFF;
}
// 10-10-10 with a 2-bit alpha on top: the top 8 bits of each channel.
std::uint32_t from1010102(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    // Red occupies bits 20 to 29, so its top eight start at bit 22; green's start at 12 and blue's
    // at 2. The two lowest bits of each channel are lost: a red of 0x3FF and one of 0x3FC both
    // give 0xFF.
    return (v >> 22 & 0xFF) << 16 | (v >> 12 & 0xFF) << 8 | (v >> 2 & 0xFF);
}
// 2-3-1 (red, green, blue) from the top of a 16-bit word, bit-replicated.
std::uint32_t from231(std::uint32_t v, const std::vector<std::uint32_t>&)
{
    // The shifts follow masks 0xC000, 0x3800 and 0x0400. Bits 0 to 9 belong to no channel and are
    // filled with varying values, so they must have no effect.
    return widenChannel(v >> 14 & 3, 2) << 16 | widenChannel(v >> 11 & 7, 3) << 8 | widenChannel(v >> 10 & 1, 1);
}

// Columns are name, header size, depth, compression, masks, expected format and colour function.
// The format depends on the masks as well as the depth: at 16 bits, 5-5-5 gives pf15bit, 5-6-5
// gives pf16bit, and anything else pfCustom. Two-bit palettes have no format of their own and are
// also pfCustom.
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

// Needs no fixture state; each entry of kCodings becomes its own test, so one failing coding
// doesn't hide the others.
class CodingTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(CodingTest, BottomUpAndTopDownGiveTheStoredColoursFromTheTop)
{
    const CodingCase& c = GetParam();
    const int width = 13;  // odd, so rows need padding at every depth
    const int height = 4;
    // Limits stored values to what the depth can hold. Shifting 1 by 32 would be undefined, so 32
    // bits uses the largest value instead and only 0xFFFFFFFF itself never occurs.
    const std::uint32_t modulo = c.bitsPerPixel <= 8 ? 1u << c.bitsPerPixel
                                 : c.bitsPerPixel == 16 ? 0x10000u
                                 : c.bitsPerPixel == 24 ? 0x1000000u
                                                        : 0xFFFFFFFFu;
    // The multiplication wraps at 32 bits and scatters neighbouring pattern values over the whole
    // range, so that high and low bits both get used. A pattern value of 1 becomes 0x9E3779B1,
    // which is 177 at 8 bits and 0x79B1 at 16.
    const Rows stored = mapRows(pattern(width, height, 0xFFFFFFFF),
                                [&](std::uint32_t v) { return (v * 2654435761u) % modulo; });
    const auto palette = c.bitsPerPixel <= 8 ? testPalette(1 << c.bitsPerPixel) : std::vector<std::uint32_t>{};
    // The expected rows are the same for both row orders, because the stored rows are given from
    // the top either way.
    const Rows expected = mapRows(stored, [&](std::uint32_t v) { return c.expected(v, palette); });

    for (const bool topDown : {false, true}) {
        if (topDown && c.headerSize == 12)
            continue;  // core heights are unsigned
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        BmpBuilder b;
        b.headerSize = c.headerSize;
        b.width = width;
        // A negative height in the header marks rows stored from the top. The decoded picture must
        // still report the positive height, as checked below.
        b.height = topDown ? -height : height;
        b.bitsPerPixel = c.bitsPerPixel;
        b.compression = c.compression;
        b.masks = c.masks;
        b.palette = palette;
        b.rows(stored);
        const auto data = decodeBytes(b.build());
        // The sizes are asserted, not merely expected, since comparing colours makes sense only
        // for a picture of the right shape.
        ASSERT_EQ(data->width, width);
        ASSERT_EQ(data->height, height);
        EXPECT_EQ(data->format, c.format);
        EXPECT_EQ(data->bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(colours(*data), expected);
        EXPECT_EQ(colours24(*data), expected);
    }
}

// The generator returns the case name, so a single coding can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Reader, CodingTest, ::testing::ValuesIn(kCodings),
                         [](const auto& param) { return std::string(param.param.name); });

// --- Header rejects ------------------------------------------------------------

BmpBuilder small8()
{
    // The valid starting point that other tests alter. Its two rows of three bytes are padded to
    // four each, and the count of colours matches the palette, so whatever fails after a change
    // comes from that change.
    BmpBuilder b;
    b.width = 3;
    b.height = 2;
    b.bitsPerPixel = 8;
    b.palette = testPalette(4);
    b.coloursUsed = 4;
    b.rows(pattern(3, 2, 4));
    return b;
}

// A 1 × 1 run-length picture whose one code draws index 3.
BmpBuilder onePixelRle()
{
    // The run code {1, 3} fills the picture and no end-of-picture code follows. The decoder
    // therefore has to stop because the picture is full.
    BmpBuilder b;
    b.bitsPerPixel = 8;
    b.compression = 1;
    b.palette = testPalette(4);
    b.coloursUsed = 4;
    b.pixels = {1, 3};
    return b;
}

// Bit fields whose masks the file ends in the middle of.
std::vector<std::uint8_t> cutMasks()
{
    // With a 40-byte header the masks follow the header. Keeping 14 + 40 + 6 = 60 bytes leaves the
    // first mask whole and half of the second, so the header itself is complete and only the masks
    // are cut.
    BmpBuilder fields = small8();
    fields.bitsPerPixel = 16;
    fields.compression = 3;
    fields.palette.clear();
    fields.pixels.clear();
    auto file = fields.build();
    file.resize(14 + 40 + 6);
    return file;
}

TEST(HeaderRejectTest, EachProblemFailsWithItsText)
{
    // The text need only occur somewhere in the message, so entries may give just its beginning,
    // such as "picture too large" without the sizes.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* text;
    };
    // Starts from a fresh small8() for each case, so changes don't add up across the table.
    const auto with = [](auto change) {
        BmpBuilder b = small8();
        change(b);
        return b.build();
    };
    std::vector<std::uint8_t> notBm = small8().build();
    notBm[1] = 'A';
    // Thirty bytes hold the 14-byte file header and 16 of the 40 header bytes: enough to read the
    // header's size, not enough for the header.
    std::vector<std::uint8_t> cutHeader = small8().build();
    cutHeader.resize(30);
    // Cases sit just beyond a rule: 13 bytes is one short of the file header, and masks 0xFC00 and
    // 0x07E0 share only bit 10. JPEG and PNG have depth 0, so compression must be reported before
    // depth. Compressions 3 and 4 mean something else under a 64-byte header. INT32_MIN has no
    // positive counterpart. 60000 x 12000 takes 720 MB at 8 bits but 2.16 GB as 24 bits, which is
    // what makes it too large.
    const Case cases[] = {
        {"thirteen bytes", std::vector<std::uint8_t>(13, 'B'), "file too short for a bitmap"},
        {"not BM", notBm, "not a bitmap file"},
        {"header cut", cutHeader, "bitmap header cut short"},
        {"header size 66", with([](BmpBuilder& b) { b.headerSize = 66; }), "unsupported header size 66"},
        {"header size 100", with([](BmpBuilder& b) { b.headerSize = 100; }), "unsupported header size 100"},
        {"header size 15", with([](BmpBuilder& b) { b.headerSize = 15; }), "unsupported header size 15"},
        {"planes 2", with([](BmpBuilder& b) { b.planes = 2; }), "plane count 2 is not 1"},
        {"planes 0", with([](BmpBuilder& b) { b.planes = 0; }), "plane count 0 is not 1"},
        {"depth 3", with([](BmpBuilder& b) { b.bitsPerPixel = 3; }), "unsupported bit depth 3"},
        {"depth 64", with([](BmpBuilder& b) { b.bitsPerPixel = 64; }), "unsupported bit depth 64"},
        {"width 0", with([](BmpBuilder& b) { b.width = 0; }), "invalid width 0"},
        {"width -3", with([](BmpBuilder& b) { b.width = -3; }), "invalid width -3"},
        {"height 0", with([](BmpBuilder& b) { b.height = 0; }), "invalid height 0"},
        {"height INT32_MIN", with([](BmpBuilder& b) { b.height = INT32_MIN; }), "invalid height -2147483648"},
        {"JPEG", with([](BmpBuilder& b) { b.compression = 4, b.bitsPerPixel = 0; }), "unsupported compression 4"},
        {"PNG", with([](BmpBuilder& b) { b.compression = 5, b.bitsPerPixel = 0; }), "unsupported compression 5"},
        {"CMYK", with([](BmpBuilder& b) { b.compression = 11; }), "unsupported compression 11"},
        {"OS/2 Huffman", with([](BmpBuilder& b) { b.headerSize = 64, b.bitsPerPixel = 1, b.compression = 3; }),
         "unsupported compression 3"},
        {"OS/2 RLE24", with([](BmpBuilder& b) { b.headerSize = 64, b.bitsPerPixel = 24, b.compression = 4; }),
         "unsupported compression 4"},
        {"RLE8 on 4 bits", with([](BmpBuilder& b) { b.bitsPerPixel = 4, b.compression = 1; }),
         "compression 1 does not fit 4 bits per pixel"},
        {"RLE4 on 8 bits", with([](BmpBuilder& b) { b.compression = 2; }), "compression 2 does not fit 8 bits"},
        {"bit fields on 24", with([](BmpBuilder& b) { b.bitsPerPixel = 24, b.compression = 3; }),
         "compression 3 does not fit 24 bits"},
        {"overlapping masks",
         with([](BmpBuilder& b) { b.bitsPerPixel = 16, b.compression = 3, b.masks = {0xFC00, 0x07E0, 0x1F, 0}; }),
         "overlapping bit field masks"},
        {"alpha overlapping", with([](BmpBuilder& b) {
             // Each mask is an unbroken run by itself; alpha 0xFF800000 and red 0xFF0000 meet only
             // in bit 23, so alpha has to take part in the overlap check.
             b.bitsPerPixel = 32, b.compression = 6, b.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF800000};
         }),
         "overlapping bit field masks"},
        {"broken mask",
         with([](BmpBuilder& b) { b.bitsPerPixel = 16, b.compression = 3, b.masks = {0xF000, 0x0A00, 0x1F, 0}; }),
         "broken bit field mask"},
        {"mask outside 16 bits",
         with([](BmpBuilder& b) { b.bitsPerPixel = 16, b.compression = 3, b.masks = {0x1F0000, 0x07E0, 0x1F, 0}; }),
         "bit field mask outside the pixel"},
        {"masks cut", cutMasks(), "bitmap header cut short"},
        {"too large", with([](BmpBuilder& b) { b.width = 60000, b.height = 12000, b.pixels.clear(); }),
         "picture too large: 60000 x 12000 pixels"},
        {"too large top-down", with([](BmpBuilder& b) { b.width = 0x7FFFFFFF, b.height = -0x7FFFFFFF; }),
         "picture too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is streamed too, so a mismatch shows the text that came instead of just a
        // failed search.
        EXPECT_NE(failureText(c.file).find(c.text), std::string::npos) << failureText(c.file);
    }
}

TEST(HeaderRejectTest, EmptyFileIsAnEmptyPicture)
{
    // Zero bytes is the one length below the header size that is accepted; a single byte already
    // throws, as CutFileTest checks.
    const auto data = decodeBytes({});
    EXPECT_EQ(data->width, 0);
    EXPECT_EQ(data->height, 0);
}

TEST(HeaderRejectTest, LargeLegitimatePictureLoads)
{
    // 60000 × 8000 at 8 bits: 480 MB of rows, 1.44 GB as 24 bits, both under the limit.
    BmpBuilder b = small8();
    b.width = 60000;
    b.height = 8000;
    b.palette = {0, 0xFFFFFF};
    // Has to follow the palette just replaced; small8() left it at 4.
    b.coloursUsed = 2;
    // Only four of the 480 million pixel bytes exist. Rows are stored from the bottom, so they are
    // columns 0 to 3 of row 7999, and all the others count as missing.
    b.pixels = {1, 1, 1, 1};
    const auto data = decodeBytes(b.build());
    EXPECT_EQ(data->width, 60000);
    EXPECT_EQ(data->height, 8000);
    // The 8-bit format can stay because the palette has a black entry to stand for the missing
    // pixels.
    EXPECT_EQ(data->format, pf8bit);
    EXPECT_EQ(pixelRgb(*data, 3, 7999), 0xFFFFFFu);
    EXPECT_EQ(pixelRgb(*data, 4, 7999), 0u);  // past the cut
    EXPECT_EQ(pixelRgb(*data, 59999, 0), 0u);
}

// --- Palette rules -------------------------------------------------------------

TEST(PaletteTest, CountFollowsColoursUsedAndMissingEntriesAreBlack)
{
    struct Case {
        const char* name;
        // Kept apart from the entries written, so that the header can claim a different count from
        // the one the file holds.
        std::uint32_t coloursUsed;
        std::size_t entriesWritten;
        std::vector<std::uint32_t> expected;  // colours of indices 0..5
    };
    // Longer than an 8-bit index can reach, so the "used 300" case has more entries in the file
    // than the picture can use.
    const auto p = testPalette(300);
    const Case cases[] = {
        // Three entries used: indices 3 and up are past the palette, black.
        {"used 3", 3, 3, {p[0], p[1], p[2], 0, 0, 0}},
        // Used 0 and used above 2^bits both mean all 256; the data offset
        // points past the 300 entries written, so the pixels are found.
        {"used 0", 0, 256, {p[0], p[1], p[2], p[3], p[4], p[5]}},
        {"used 300", 300, 300, {p[0], p[1], p[2], p[3], p[4], p[5]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = 6;
        b.height = 1;
        b.bitsPerPixel = 8;
        b.coloursUsed = c.coloursUsed;
        b.palette.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(c.entriesWritten));
        // One row using each index from 0 to 5 shows directly which entries were read and where
        // the palette stops.
        b.rows({{0, 1, 2, 3, 4, 5}});
        const auto data = decodeBytes(b.build());
        EXPECT_EQ(colours(*data), Rows{c.expected});
    }
}

TEST(PaletteTest, CountOutOfRangeFindsThePixelsThroughTheDataOffset)
{
    struct Case {
        const char* name;
        std::uint16_t bitsPerPixel;
        std::uint32_t coloursUsed;
        std::size_t entriesWritten;
        std::optional<std::uint32_t> offset;  // unset: right after the entries written
    };
    // The huge counts would overflow a 32-bit size at four bytes an entry: 0x80000000 entries
    // would wrap to 0 bytes. None of them may decide where the pixels start. In the last case the
    // table runs from 54 to 70 and the offset 62 falls after its second entry, so it must be
    // ignored.
    const Case cases[] = {
        {"pal8, used 2^31-1", 8, 0x7FFF'FFFF, 16, {}},
        {"pal8, used 2^32-1", 8, 0xFFFF'FFFF, 16, {}},
        {"pal8, used negative", 8, 0x8000'0000, 16, {}},
        {"rgb24, used 2^31-1", 24, 0x7FFF'FFFF, 0, {}},
        {"rgb24, used 2^32-1", 24, 0xFFFF'FFFF, 0, {}},
        // A valid count whose table the offset points into: the pixels follow the table.
        {"pal8, used 4, offset inside", 8, 4, 4, 14 + 40 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = 4;
        b.height = 2;
        b.bitsPerPixel = c.bitsPerPixel;
        b.coloursUsed = c.coloursUsed;
        b.palette = testPalette(static_cast<int>(c.entriesWritten));
        b.dataOffset = c.offset;
        // Indices stay within 0 to 3, which every palette in the table covers; direct colours use
        // all 24 bits.
        const Rows stored = c.bitsPerPixel == 8 ? pattern(4, 2, 4) : pattern(4, 2, 0x1000000);
        b.rows(stored);
        const auto data = decodeBytes(b.build());
        const Rows want = c.bitsPerPixel == 8 ? mapRows(stored, [&](std::uint32_t v) { return b.palette[v]; })
                                              : stored;
        EXPECT_EQ(colours(*data), want);
    }
}

TEST(PaletteTest, CoreHeaderTableEndsAtTheDataOffset)
{
    // A core header has no colours-used field: a short table is told by the offset.
    BmpBuilder b;
    // Core palettes take three bytes an entry, so three entries end at 14 + 12 + 9 = 35. Reading
    // the 256 entries that 8 bits allow would run to 794 and swallow the pixels.
    b.headerSize = 12;
    b.width = 3;
    b.height = 1;
    b.bitsPerPixel = 8;
    b.palette = testPalette(3);
    b.rows({{2, 1, 0}});
    const auto data = decodeBytes(b.build());
    EXPECT_EQ(colours(*data), (Rows{{b.palette[2], b.palette[1], b.palette[0]}}));
}

// --- Where the pixel data starts ----------------------------------------------

TEST(DataOffsetTest, OffsetIsUsedOnlyAtOrAfterTheTableAndInsideTheFile)
{
    struct Case {
        const char* name;
        // Filler bytes put between the palette and the pixels.
        std::size_t gap;
        std::optional<std::uint32_t> offset;  // unset: the true one
        bool readsGap;                        // the gap bytes are taken as pixels
    };
    // The palette ends at 14 + 40 + 16 = 70. An offset of 70 is taken at its word even though the
    // real pixels lie at 78, whereas 20 and 100000 are dropped in favour of the table's end.
    const Case cases[] = {
        {"gap, offset past it", 8, {}, false},
        {"gap, offset at the table end", 8, 14 + 40 + 16, true},
        {"no gap, offset into the header", 0, 20, false},
        {"no gap, offset past the file", 0, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = 4;
        b.height = 1;
        b.bitsPerPixel = 8;
        b.palette = testPalette(4);
        b.coloursUsed = 4;
        b.gap = c.gap;
        b.dataOffset = c.offset;
        b.rows({{3, 2, 1, 0}});
        const auto data = decodeBytes(b.build());
        const std::uint32_t first = c.readsGap ? 0 : b.palette[3];  // gap bytes 0xEE: past the palette
        EXPECT_EQ(pixelRgb(*data, 0, 0), first);
        // When the gap is read as pixels the row holds filler, so comparing it with the stored
        // indices would be meaningless.
        if (!c.readsGap) {
            EXPECT_EQ(colours(*data), (Rows{{b.palette[3], b.palette[2], b.palette[1], b.palette[0]}}));
        }
    }
}

// --- Files cut short ------------------------------------------------------------

TEST(CutFileTest, EveryLengthFailsInTheHeadersOrKeepsThePixelsPresent)
{
    struct Case {
        const char* name;
        std::uint16_t bitsPerPixel;
        bool topDown;
        std::vector<std::uint32_t> palette;
    };
    // The cases differ in whether black is in the palette, can be had from an unused index, or has
    // no index at all, since missing pixels have to turn black in each. Depths below 8 bits also
    // allow cuts within a byte's worth of pixels.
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
        // Equals the palette size for indexed depths, so each index has an entry.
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
        // Direct colours get 1 added and so run from 1 to 0x7FFF. None is black, which means a
        // present pixel can't be mistaken for a missing one.
        const Rows stored = mapRows(pattern(width, height, 0xFFFF), [&](std::uint32_t v) { return v % modulo + (modulo > 4 ? 1 : 0); });
        b.rows(stored);
        const auto full = b.build();
        const auto complete = decodeBytes(full);
        const Rows whole = colours(*complete);
        // The builder puts the pixels last, so counting back from the end finds their start
        // whatever precedes them.
        const std::size_t pixelStart = full.size() - b.pixels.size();
        const std::size_t stride = b.pixels.size() / height;
        // Starts at 1 because an empty file is a valid empty picture, and goes up to the full size
        // so that the uncut file takes part too.
        for (std::size_t length = 1; length <= full.size(); ++length) {
            SCOPED_TRACE("length " + std::to_string(length));
            const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            // Only the 54 bytes of headers are required. A cut inside the palette still loads, and
            // since no pixels are left then, the whole picture is black.
            if (length < pixelStart - 4 * c.palette.size() || length < 14 + 40) {
                EXPECT_THROW(decodeBytes(cut), Exception);
                continue;
            }
            const auto data = decodeBytes(cut);
            const Rows got = colours(*data);
            // Compared instead of subtracted blindly, because the unsigned difference would wrap
            // for cuts before the pixels.
            const std::size_t present = length > pixelStart ? length - pixelStart : 0;
            for (int n = 0; n < height; ++n) {
                // n counts rows as stored and y from the top; the two run in opposite directions
                // unless the picture is top-down.
                const int y = c.topDown ? n : height - 1 - n;
                for (int x = 0; x < width; ++x) {
                    // The number of pixel bytes needed before pixel x is complete, rounded up to
                    // whole bytes. At 4 bits, x = 2 ends at bit 12 and needs 2 bytes; at 24 bits,
                    // x = 1 needs 6. A pixel with only some of its bytes present counts as
                    // missing.
                    const std::size_t end = n * stride + (static_cast<std::size_t>(x) + 1) * c.bitsPerPixel / 8 +
                                            ((x + 1) * c.bitsPerPixel % 8 ? 1 : 0);
                    // A cut before the pixels leaves every pixel missing, so black.
                    const std::uint32_t want = end <= present ? whole[y][x] : 0;
                    EXPECT_EQ(got[y][x], want) << "pixel " << x << "," << y;
                }
            }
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
    };
    // Not a palette index but a marker, replaced by colour 0 before comparing. It is far above the
    // indices used in the table.
    constexpr std::uint32_t B = 0xFFFFFFFF;  // black: skipped or never written
    // Codes draw from the first stored row upwards. In the first case {2, 1, 1, 2} gives 1 1 2,
    // {0, 0} ends the line and {3, 3} fills the next one, leaving a black pixel in each. In "delta
    // skips black" the position is x = 1 after the first run; {0, 2, 2, 1} moves it to x = 3 one
    // row on, where index 2 lands. A run or literal past the row's end is clipped, but a delta
    // past it ends the picture.
    const Case cases[] = {
        {"runs and end of line", false, {2, 1, 1, 2, 0, 0, 3, 3}, {{3, 3, 3, B}, {1, 1, 2, B}}},
        {"literal padded to a word", false, {0, 3, 4, 5, 6, 0, 1, 7, 0, 1}, {{B, B, B, B}, {4, 5, 6, 7}}},
        {"run past the row is clipped", false, {9, 2, 3, 1, 0, 0, 1, 3}, {{3, B, B, B}, {2, 2, 2, 2}}},
        {"literal past the row is clipped", false, {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 7}, {{7, B, B, B}, {1, 2, 3, 4}}},
        {"delta skips black", false, {1, 1, 0, 2, 2, 1, 1, 2}, {{B, B, B, 2}, {1, B, B, B}}},
        {"delta leaving the picture ends", false, {1, 1, 0, 2, 0, 2, 1, 3}, {{B, B, B, B}, {1, B, B, B}}},
        {"delta past the row end ends", false, {1, 1, 0, 2, 4, 0, 1, 3}, {{B, B, B, B}, {1, B, B, B}}},
        {"end of picture", false, {1, 1, 0, 1, 4, 2}, {{B, B, B, B}, {1, B, B, B}}},
        {"run after the last row ends", false, {0, 0, 0, 0, 4, 2}, {{B, B, B, B}, {B, B, B, B}}},
        {"cut inside a literal", false, {0, 4, 1, 2}, {{B, B, B, B}, {1, 2, B, B}}},
        {"cut inside a code", false, {2, 1, 0}, {{B, B, B, B}, {1, 1, B, B}}},
        {"rle4 run alternates nibbles", true, {3, 0x12, 0, 0, 4, 0x34}, {{3, 4, 3, 4}, {1, 2, 1, B}}},
        {"rle4 odd literal", true, {0, 3, 0x56, 0x70, 0, 0, 2, 0x11}, {{1, 1, B, B}, {5, 6, 7, B}}},
        {"rle4 literal clipped", true, {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 1, 0x70}, {{7, B, B, B}, {1, 2, 3, 4}}},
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
            // With top-down storage the same codes fill the upper row first, so the two expected
            // rows change places.
            if (topDown)
                std::swap(expected[0], expected[1]);
            expected = mapRows(expected, [&](std::uint32_t v) { return v == B ? 0 : palette[v]; });
            EXPECT_EQ(colours(*data), expected);
        }
    }
}

TEST(RleTest, SkippedPixelsAreBlackEvenWhenThePaletteHasNoBlack)
{
    // Black normally takes an index, but here all 256 are in use by other colours. The decoder can
    // only give up the palette and return 24 bits. The code {0, 1} ends the picture after one
    // pixel, leaving two to be black.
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

// --- Loading through TBitmap -----------------------------------------------------

class LoadTest : public ::testing::Test {
protected:
    // Runs after failed tests as well. It follows m_path, so a test that changes the name has the
    // new file removed.
    void TearDown() override { std::remove(m_path.c_str()); }

    // Replaces whatever the test wrote before. The stream closes on return, so the bytes are on
    // disk before the caller passes the returned path on; binary mode keeps Windows from altering
    // newline bytes.
    const std::string& write(const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return m_path;
    }

    // Contains the test's name so that tests running at the same time in separate processes don't
    // overwrite each other's file.
    std::string m_path = ::testing::TempDir() + "bmp_reader_test_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
};

TEST_F(LoadTest, PaletteFileConvertsTo24BitsKeepingColours)
{
    BmpBuilder b = small8();
    TBitmap bitmap;
    bitmap.LoadFromFile(write(b.build()));
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    bitmap.SetPixelFormat(pf24bit);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    // Three pixels of three bytes make 9, padded to a multiple of four.
    EXPECT_EQ(bitmap.RowBytes(), 12);
    const Rows indices = pattern(3, 2, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Bytes lie in the order blue, green, red, and ScanLine(0) is the top row, matching
            // the pattern's row order.
            const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            EXPECT_EQ(std::uint32_t{p[2]} << 16 | p[1] << 8 | p[0], b.palette[indices[y][x]]);
        }
}

TEST_F(LoadTest, FailureLeavesTheBitmapAsItWas)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(write(small8().build()));
    // Kept for the comparison at the end, after all the failing loads, so any one of them that
    // replaced the picture is noticed.
    const auto before = bitmap.Pixels();
    // Four bytes with the right signature but no complete file header. This also overwrites the
    // file the bitmap came from, which must not matter to it.
    EXPECT_THROW(bitmap.LoadFromFile(write({'B', 'M', 0, 0})), Exception);
    EXPECT_THROW(bitmap.LoadFromFile(m_path + ".missing"), Exception);
    EXPECT_THROW(bitmap.LoadFromFile(::testing::TempDir()), Exception);
#ifdef _WIN32
    // A pipe nobody writes to and a device: refused at once, not waited on or read.
    const std::string pipe = "\\\\.\\pipe\\bmp_reader_test_" + std::to_string(::GetCurrentProcessId());
    // The process id in the name keeps parallel runs apart. The server end is opened but never
    // written to, so a reader that waited for data would hang here.
    const HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_THROW(bitmap.LoadFromFile(pipe), Exception);
    ::CloseHandle(server);
    EXPECT_THROW(bitmap.LoadFromFile("NUL"), Exception);
#else
    // A named pipe nobody writes to: refused at once, not waited on (the alarm
    // ends a test that hangs).
    const std::string pipe = m_path + ".fifo";
    // Opening a FIFO for reading normally blocks until someone opens it for writing. The path has
    // to be refused before such an open, or the alarm ends the process.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(10);
    EXPECT_THROW(bitmap.LoadFromFile(pipe), Exception);
    ::alarm(0);
    // TearDown removes only m_path, so the pipe needs its own removal.
    std::remove(pipe.c_str());
#endif
    EXPECT_EQ(bitmap.Pixels(), before);
}

// A name outside ASCII, in UTF-8 as every path the class library takes.
TEST_F(LoadTest, NameBeyondAsciiOpens)
{
    // A hex escape takes in all hex digits that follow it; here 'l', '-' and '.' end the last
    // ones, so take care when changing the name.
    m_path = ::testing::TempDir() + "bmp_reader_test_\xC3\x96lfarbe-\xE6\x97\xA5\xE6\x9C\xAC.bmp";  // Ölfarbe-日本
#ifdef _WIN32
    // Written through the wide API, so the name on disk is the UTF-16 one.
    const std::wstring wide = L"bmp_reader_test_\u00D6lfarbe-\u65E5\u672C.bmp";
    // GetTempPathW returns the folder with a trailing backslash, so the name can be appended as it
    // is; 0 means it failed.
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::vector<std::uint8_t> bytes = small8().build();
    // Opened without sharing, so the handle has to be closed before the bitmap loads the file.
    const HANDLE h = ::CreateFileW((folder + wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ::CloseHandle(h);
#else
    write(small8().build());
#endif
    TBitmap bitmap;
    bitmap.LoadFromFile(m_path);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
#ifdef _WIN32
    ::DeleteFileW((folder + wide).c_str());  // TearDown's remove() takes names in the ANSI code page
#endif
}

#ifdef _WIN32
// Another program writing the file, and letting others read it but not write,
// does not keep us from reading it; nor does our reading keep it from renaming
// the file away meanwhile.
TEST_F(LoadTest, FileHeldOpenForWritingElsewhereStillReads)
{
    write(small8().build());
    // Windows refuses an open unless its sharing mode permits the access others already hold. As
    // this handle has write access, the reader must share writing for its open to succeed.
    const HANDLE writer = ::CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    TBitmap bitmap;
    EXPECT_NO_THROW(bitmap.LoadFromFile(m_path));
    EXPECT_EQ(bitmap.Width(), 3);
    {
        // The file object stays open while the file is renamed, which works only if it was opened
        // with delete sharing. Reads go through the handle and so still find the data under the
        // new name. The name is put back at the end so that the fixture can clean up.
        const os::ReadOnlyFile file(m_path);
        const std::string moved = m_path + ".moved";
        EXPECT_TRUE(::MoveFileExA(m_path.c_str(), moved.c_str(), 0)) << ::GetLastError();
        char magic[2] = {};
        EXPECT_EQ(file.readAt(0, magic, 2), 2u);
        EXPECT_EQ(std::string(magic, 2), "BM");
        ::MoveFileExA(moved.c_str(), m_path.c_str(), 0);
    }
    ::CloseHandle(writer);
}
#endif

TEST_F(LoadTest, ZeroLengthFileIsEmpty)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(write({}));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    // Changing the format of an empty picture has no pixels to convert; it must neither throw nor
    // create any.
    bitmap.SetPixelFormat(pf24bit);
    EXPECT_TRUE(bitmap.Empty());
}

TEST_F(LoadTest, FileReadsMatchDecodingInMemoryAtEveryCut)
{
    // Rows come straight from the file for uncompressed pictures and from memory
    // otherwise; a picture past the first 64 KB checks the header prefix too.
    std::vector<BmpBuilder> builders;
    // Each builder takes a different route: direct rows from the file, pixels far from the
    // headers, masks after the header, and run-length codes.
    BmpBuilder big;
    big.width = 300;
    big.height = -80;  // 72 KB of 24-bit rows, top-down
    big.rows(pattern(300, 80, 0x1000000));
    builders.push_back(big);
    BmpBuilder gapped = small8();
    gapped.gap = 70000;  // pixels found through the data offset, far past the prefix
    builders.push_back(gapped);
    BmpBuilder fields = small8();
    fields.bitsPerPixel = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F, 0};
    fields.rows(pattern(3, 2, 0x10000));
    builders.push_back(fields);
    BmpBuilder rle = small8();
    rle.compression = 1;
    rle.pixels = {2, 1, 0, 0, 1, 3, 0, 1};
    builders.push_back(rle);
    for (const BmpBuilder& b : builders) {
        const auto full = b.build();
        // Tries each length up to 200, which covers the headers byte by byte, then strides of 997
        // to keep the large files quick. As 997 is no multiple of the 900-byte rows, the cuts fall
        // at different places within them.
        for (std::size_t length = 0; length <= full.size(); length += length < 200 ? 1 : 997) {
            SCOPED_TRACE("length " + std::to_string(length) + " of " + std::to_string(full.size()));
            const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            // Decoding in memory decides what is right: if it throws, reading the file must throw
            // as well; otherwise both must agree in format and colours.
            std::shared_ptr<PixelData> inMemory;
            try {
                inMemory = decodeBytes(cut);
            } catch (const Exception& e) {
                EXPECT_THROW(bmp::readFile(write(cut)), Exception);
                continue;
            }
            const auto fromFile = bmp::readFile(write(cut));
            EXPECT_EQ(fromFile->format, inMemory->format);
            EXPECT_EQ(colours(*fromFile), colours(*inMemory));
        }
        // The stepping above can jump past the full length, so the whole file is compared
        // separately.
        EXPECT_EQ(colours(*bmp::readFile(write(full))), colours(*decodeBytes(full)));
    }
}

TEST_F(LoadTest, ResizingAPackedPictureBlackensNewPixelsWithoutOldBits)
{
    // 1 bit per pixel, black at index 1: new pixels need the black index, and
    // bits that lay past a narrowed width must not come back.
    BmpBuilder b;
    b.width = 10;
    b.height = 1;
    b.bitsPerPixel = 1;
    b.palette = {0xFFFFFF, 0};
    b.coloursUsed = 2;
    // Ten pixels of index 0, which is white here, so zeroed bits would show as white and not as
    // the black wanted for new pixels.
    b.rows({std::vector<std::uint32_t>(10, 0)});
    TBitmap bitmap;
    bitmap.LoadFromFile(write(b.build()));
    // Narrowing leaves seven white pixels beyond the new width, perhaps in the same bytes.
    // Widening has to overwrite them with index 1, and the added row needs index 1 throughout.
    bitmap.SetWidth(3);
    bitmap.SetWidth(10);
    bitmap.SetHeight(2);
    const auto data = bitmap.Pixels();
    EXPECT_EQ(data->format, pf1bit);
    // The parentheses in the second row matter: they make ten zeros, where braces would make a row
    // of the two values 10 and 0.
    const Rows expected = {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0}, Rows::value_type(10, 0)};
    EXPECT_EQ(colours(*data), expected);
}

TEST_F(LoadTest, IndexedTargetsAreRefusedAndLeaveThePicture)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(write(small8().build()));
    const auto before = bitmap.Pixels();
    // Both refusals must happen before the picture is touched, as the comparison after them
    // checks; the allowed conversion follows on the same bitmap.
    EXPECT_THROW(bitmap.SetPixelFormat(pf4bit), Exception);
    EXPECT_THROW(bitmap.SetPixelFormat(pfCustom), Exception);
    EXPECT_EQ(bitmap.Pixels(), before);
    bitmap.SetPixelFormat(pf16bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
    const Rows indices = pattern(3, 2, 4);
    // Binding a reference to a member of the temporary keeps the whole temporary builder alive
    // until the end of the test.
    const auto& palette = small8().palette;
    const auto data = bitmap.Pixels();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // 5-6-5 keeps the top bits of each channel.
            const std::uint32_t c = palette[indices[y][x]];
            // The 16-bit word is stored low byte first.
            const std::uint32_t word = data->row(y)[2 * x] | data->row(y)[2 * x + 1] << 8;
            // Channels are cut down by plain shifts without rounding: red drops 16 + 3 bits, green
            // 8 + 2 and blue 3, so a red of 0xFF becomes 31.
            EXPECT_EQ(word, (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
        }
}

// --- Mask helpers -----------------------------------------------------------------

// --- Samples for showing a picture smaller ----------------------------------------

// Run-length codes for `rows` (palette indices, rows from the top, bottom-up
// unless `topDown`): runs, literals, a delta and ends of line, ending with the
// end-of-picture code.
std::vector<std::uint8_t> rleCodes(const Rows& rows, bool fourBit, bool topDown)
{
    // The codes need not reproduce the rows given: a run repeats its first one or two colours over
    // up to four pixels, and some rows begin with a skip. That suits the caller, which compares
    // two ways of reading the same codes.
    std::vector<std::uint8_t> out;
    const std::size_t height = rows.size();
    for (std::size_t n = 0; n < height; ++n) {
        const auto& row = rows[topDown ? n : height - 1 - n];
        // An rle8 byte holds one index and ignores the second argument; an rle4 byte holds two,
        // the left pixel in the high half.
        const auto pack = [&](std::uint32_t a, std::uint32_t b) {
            return fourBit ? static_cast<std::uint8_t>(a << 4 | b) : static_cast<std::uint8_t>(a);
        };
        // Rows 2, 7, 12 and so on in stored order start with the delta, so x has to begin behind
        // the pixels it skips.
        std::size_t x = n % 5 == 2 ? 3 : 0;
        if (x > 0)  // a delta: three pixels skipped, black
            out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(x), 0});
        while (x < row.size()) {
            const std::size_t left = row.size() - x;
            // A literal needs at least three pixels, because counts 1 and 2 after a zero mean end
            // of picture and delta; short remainders therefore become runs. With 37 pixels
            // starting at 0, run and literal alternate at 0, 4, 9, 13, 18, 22, 27 and 31, and the
            // last pixel at 36 is a run of one.
            if ((x / 4) % 2 == 0 || left < 3) {  // a run of two colours alternating in rle4, one in rle8
                const std::size_t count = std::min<std::size_t>(left, 4);
                out.push_back(static_cast<std::uint8_t>(count));
                // The check on the count avoids reading past the row when a run has a single
                // pixel.
                out.push_back(pack(row[x], count > 1 ? row[x + 1] : 0));
                x += count;
            } else {  // a literal, padded to a word
                const std::size_t count = std::min<std::size_t>(left, 5);
                out.insert(out.end(), {0, static_cast<std::uint8_t>(count)});
                std::size_t bytes = 0;
                // Five pixels take five bytes in rle8 and three in rle4, where the last low half
                // is filled with 0. Both are odd, so a padding byte follows.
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
    // Maps each target row and column to its source with the same nearestSource the sampler's
    // result is judged by. The rows must not be empty, since the width is taken from the first
    // one.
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
    // The pixel offset must not lie past the end of the bytes, as subspan requires. At exactly the
    // end the span is empty, which is how a file cut to its headers arrives here.
    const auto pixels = bytes.subspan(static_cast<std::size_t>(layout.pixelOffset));
    return bmp::samplePixels(layout, pixels.size(),
                             [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
                                 // Sampling is told how many bytes exist and has to keep within
                                 // them; the callback checks this on each request and always
                                 // reports the full count as delivered.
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
    // Covers no shrinking at all, shrinking by one pixel, uneven ratios, one direction left as it
    // is, and a single pixel.
    const std::pair<int, int> sizes[] = {{width, height}, {36, 22}, {10, 7}, {5, 23}, {37, 2}, {1, 1}};
    for (const Case& c : cases) {
        // Indices stay within the palette, so black in the result comes from missing or skipped
        // pixels, not from stray indices.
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
            // Run-length codes go in as raw bytes and have to be written for the chosen row order,
            // while rows() takes the picture from the top.
            if (c.compression == 1 || c.compression == 2)
                b.pixels = rleCodes(stored, c.compression == 2, topDown);
            else
                b.rows(stored);
            const auto file = b.build();
            // Whole, cut inside the pixels (a row, a pixel, a code), and cut to the headers.
            const std::size_t pixelStart = file.size() - b.pixels.size();
            // For rgb24 the 23 rows of 112 bytes make 2576. Removing 2576 / 3 + 1 = 859 leaves
            // 1717: 15 rows and 37 bytes, so the cut falls after one byte of the thirteenth pixel.
            for (const std::size_t length : {file.size(), file.size() - b.pixels.size() / 3 - 1,
                                             pixelStart + b.pixels.size() / 2 + 1, pixelStart}) {
                const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
                // Decoded from the same cut file, so missing pixels are already black in the
                // reference.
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

TEST_F(LoadTest, SampleFileGivesThePicturesSizeAndItsSample)
{
    BmpBuilder b = small8();
    const std::string& path = write(b.build());
    std::pair<int, int> asked;
    // The callback is given the picture's size and returns the size wanted for the sample. The
    // result keeps both: width and height of the picture, and pixels of the sample.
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
    // An empty file gives an empty sample without throwing, the same rule as for loading it whole.
    const bmp::Sample empty = bmp::sampleFile(write({}), [](std::int32_t, std::int32_t) { return std::pair{1, 1}; });
    EXPECT_EQ(empty.width, 0);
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
    // The budgets are the sampled rows times the row size, with 16384 x 3 = 49152 and 65536 / 8 =
    // 8192 bytes. A single huge row allows only 320 x 3 = 960 bytes, so its pixels have to be
    // fetched one by one instead of by row.
    const Case cases[] = {
        // The largest 24-bit picture allowed: 240 of its rows, about 12 MB of 2 GB.
        {"rgb24 16384x43690", 16384, 43690, 24, 0, std::uint64_t{240} * 49152},
        // One row of 2 GB: the sampled pixels alone, never the row.
        {"rgb24 715827881x1", 715827881, 1, 24, 0, 320 * 3},
        {"pal1 top-down 65536x10922", 65536, -10922, 1, 0, std::uint64_t{240} * 8192},
    };
    // The probe is shared by the whole process and put back at the end. No fatal assertion stands
    // in between, since one would return early and leave later tests with the small figure.
    const MemoryProbe previous = setMemoryProbe(sixteenMiBFree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = c.width;
        b.height = c.height;
        b.bitsPerPixel = c.bitsPerPixel;
        b.palette = c.bitsPerPixel == 1 ? testPalette(2) : std::vector<std::uint32_t>{};
        // Contains headers and palette only; the pixel data is supplied by the callback below and
        // never held in memory.
        const auto file = b.build();
        const bmp::Layout layout =
            bmp::readLayout({reinterpret_cast<const std::byte*>(file.data()), file.size()}, file.size());
        const std::uint64_t stride = static_cast<std::uint64_t>(rowBytes(c.width, c.bitsPerPixel));
        const std::uint64_t all = stride * static_cast<std::uint64_t>(layout.height);
        // Depends on the position, so fetching from a wrong offset usually shows: bytes 0 to 3 are
        // 0, 2, 4 and 7.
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
            // Finds the stored row of the sampled pixel: counted from the top if the file is
            // top-down, otherwise from the bottom.
            const std::uint64_t row = static_cast<std::uint64_t>(layout.topDown ? y : layout.height - 1 - y) * stride;
            std::uint32_t want = 0;
            if (c.bitsPerPixel == 24) {
                const std::uint64_t at = row + 3 * static_cast<std::uint64_t>(x);
                want = std::uint32_t{byteAt(at + 2)} << 16 | std::uint32_t{byteAt(at + 1)} << 8 | byteAt(at);
            } else {
                // The leftmost pixel is the highest bit of its byte. Pixel 10 lies in byte 1 and
                // needs a shift of 5.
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
    // Stored row n is a run of 255 pixels of index n modulo 256, then an end of line. Four bytes a
    // row make a file of about 175 KB for a picture of 716 million pixels.
    for (std::int32_t n = 0; n < rle.height; ++n)
        rle.pixels.insert(rle.pixels.end(), {255, static_cast<std::uint8_t>(n), 0, 0});
    const auto file = rle.build();
    EXPECT_THROW(decodeBytes(file), Exception);
    const auto sample = sampleBytes(file, 320, 240);
    for (int j = 0; j < 240; ++j) {
        // Turns the sampled row into its stored number, which gives the index the run used. The
        // picture is bottom-up, so the top row was stored last.
        const std::int32_t stored = rle.height - 1 - nearestSource(j, 240, rle.height);
        for (const int i : {0, 4, 5, 319})  // the run covers pixels 0 to 254: sampled ones 0 to 4
            EXPECT_EQ(pixelRgb(*sample, i, j), i <= 4 ? rle.palette[static_cast<std::size_t>(stored % 256)] : 0u)
                << i << "," << j;
    }
    setMemoryProbe(previous);
}

// --- What a file can cost ------------------------------------------------------

TEST(RleCostTest, NothingIsFetchedPastWhatThePictureCanUse)
{
    // A 1 × 1 picture whose first code draws its one pixel, followed by 2 GiB of
    // codes that could draw nothing more.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> tail;  // repeated for ever
    };
    // Each tail could go on without an end: runs and literals fall outside the full picture, and a
    // delta of 0, 0 doesn't move at all. The decoder has to stop because the picture is complete,
    // not because of a code.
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
                // The first two bytes are the real run code; from offset 2 on the tail repeats, so
                // offset 2 yields its first byte.
                for (std::size_t i = 0; i < count; ++i)
                    dst[i] = offset + i < 2 ? b.pixels[offset + i] : c.tail[(offset + i - 2) % c.tail.size()];
                fetched += count;
                return count;
            });
        EXPECT_EQ(pixelRgb(*data, 0, 0), b.palette[3]);
        // Leaves room for reading ahead in blocks, yet is tiny beside the 2 GiB announced.
        EXPECT_LE(fetched, std::uint64_t{64} << 10);
    }
}

#ifdef __linux__

// Bytes of [p, p + bytes) that occupy memory.
std::size_t residentBytes(const std::uint8_t* p, std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore takes only page-aligned addresses, so the start is rounded down and the page count
    // below rounded up. With 4096-byte pages, 5000 bytes at address 4100 start at 4096 and cover 2
    // pages.
    const auto start = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{page} - 1);
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(p) + bytes - start + page - 1) / page;
    std::vector<unsigned char> in(pages);
    // If the query fails, everything counts as resident, so the caller's limit is exceeded and the
    // test fails instead of passing unmeasured.
    if (::mincore(reinterpret_cast<void*>(start), pages * page, in.data()) != 0)
        return bytes;
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char v) { return v & 1; })) * page;
}

// Bytes this process has read from files so far.
std::uint64_t bytesRead()
{
    // rchar counts the bytes handed over by read calls, whether they came from disk or the cache.
    // Reading this entry adds a little itself, so callers compare differences against a limit with
    // some slack.
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::stoull(line.substr(6));
    return 0;
}

TEST_F(LoadTest, PixelsTheFileLacksTakeNoMemory)
{
    // Headers only: each picture's pixels are all missing, and black.
    struct Case {
        const char* name;
        std::uint16_t bitsPerPixel;
        std::vector<std::uint32_t> palette;
    };
    // Zeroed memory shows as black only in the first two cases. With black at index 1 zero bits
    // would be white, and without a black entry the picture must become 24 bits, yet memory has to
    // stay low in both.
    const Case cases[] = {
        {"rgb24", 24, {}},
        {"pal8, black at 0", 8, {0, 0xFFFFFF}},
        {"pal1, black at 1", 1, {0xFFFFFF, 0}},
        {"pal1 without black, read as 24 bits", 1, {0xFFFFFF, 0xFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = 20000;
        b.height = 20000;
        b.bitsPerPixel = c.bitsPerPixel;
        b.palette = c.palette;
        b.coloursUsed = static_cast<std::uint32_t>(c.palette.size());
        const auto data = bmp::readFile(write(b.build()));
        ASSERT_EQ(data->width, 20000);
        const std::size_t bytes = static_cast<std::size_t>(data->stride) * static_cast<std::size_t>(data->height);
        // Measured before a pixel is read, since reading brings its page into memory. The 24-bit
        // pictures would take 1.2 GB if filled.
        EXPECT_LE(residentBytes(data->bits.get(), bytes), std::size_t{16} << 20);
        EXPECT_EQ(pixelRgb(*data, 19999, 19999), 0u);
    }
}

TEST_F(LoadTest, ARunLengthPictureReadsNoFurtherThanItsEnd)
{
    // 1 × 1, then 2 GiB of end-of-line codes (a hole in the file, read as zeros).
    const BmpBuilder b = onePixelRle();
    const auto file = b.build();
    write(file);
    // Growing the file by truncate leaves a hole that reads as zeros without taking disk space;
    // pairs of zeros are end-of-line codes.
    ASSERT_EQ(::truncate(m_path.c_str(), static_cast<off_t>(file.size() + (std::size_t{2} << 30))), 0);
    const std::uint64_t before = bytesRead();
    const auto data = bmp::readFile(m_path);
    // Covers the headers, some reading ahead and the measurement itself, but not a walk through
    // the codes after the picture is full.
    EXPECT_LE(bytesRead() - before, std::uint64_t{256} << 10);
    EXPECT_EQ(pixelRgb(*data, 0, 0), b.palette[3]);
}

#endif

TEST(MaskTest, HelpersCountAndCheckRuns)
{
    // Zero is a valid argument throughout: it has no highest bit, hence -1, and counts as
    // contiguous, as masks without alpha need. 0x07E0 is bits 5 to 10, a run of six; 0x0A00 has a
    // hole at bit 10, and 0x80000001 shows that a run doesn't wrap from bit 31 to bit 0.
    EXPECT_EQ(bmp::highBit(0), -1);
    EXPECT_EQ(bmp::highBit(0x80000000), 31);
    EXPECT_EQ(bmp::bitCount(0x07E0), 6);
    EXPECT_TRUE(bmp::contiguous(0));
    EXPECT_TRUE(bmp::contiguous(0xFFFFFFFF));
    EXPECT_TRUE(bmp::contiguous(0x07E0));
    EXPECT_FALSE(bmp::contiguous(0x0A00));
    EXPECT_FALSE(bmp::contiguous(0x80000001));
}

}  // namespace
