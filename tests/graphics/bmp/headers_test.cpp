// The reader's first stage: the file and information headers, the masks, the
// colour table and where the pixel data starts, each checked before a byte of
// pixels is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bmp/headers.h"
#include "bmp/masks.h"
#include "graphics/exception.h"
#include "pixel_data.h"
#include "reader_test_support.h"

using namespace classlib;
using namespace testing_bmp;

namespace {

// Turns the outcome into text that can be searched. A file that decodes gives a marker matching
// none of the expected messages, so an unexpected success fails the check too. Exceptions of other
// types are not caught.
std::string failureText(const std::vector<std::uint8_t>& bytes)
{
    try {
        decodeBytes(bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no failure)";
}

// Bit fields whose masks the file ends in the middle of.
std::vector<std::uint8_t> cutMasks()
{
    BmpBuilder fields = small8();
    fields.bitsPerPixel = 16;
    fields.compression = 3;
    // With palette and pixels emptied, nothing that follows the masks can matter to the case.
    fields.palette.clear();
    fields.pixels.clear();
    auto file = fields.build();
    // 14 bytes of file header, 40 of information header and 6 of masks: the first four-byte mask
    // is whole, the second is cut in half.
    file.resize(14 + 40 + 6);
    return file;
}

// --- Header rejects ------------------------------------------------------------

TEST(HeaderRejectTest, EachProblemFailsWithItsText)
{
    // The text may stand anywhere in the message, so a case can give just the part that matters to
    // it.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* text;
    };
    // Builds each file from a fresh small8() with one change applied, so a case fails for that
    // change alone and cannot affect the next.
    const auto with = [](auto change) {
        BmpBuilder b = small8();
        change(b);
        return b.build();
    };
    std::vector<std::uint8_t> notBm = small8().build();
    // Only the second letter is wrong, so a reader that looked at the first alone would accept the
    // file.
    notBm[1] = 'A';
    std::vector<std::uint8_t> cutHeader = small8().build();
    // Thirty bytes hold the 14-byte file header and the first 16 bytes of the information header,
    // enough to read its size field but not the rest.
    cutHeader.resize(30);
    // Some rows also fix the order of checks. Thirteen bytes of 'B' must fail for length, one
    // short of a file header, before the signature is judged; JPEG and PNG with depth 0 must fail
    // for compression, not depth. Of the masks, 0xFC00 and 0x07E0 share bit 10, while 0x0A00 has
    // bits 9 and 11 with a hole between. 60000 x 12000 would take 2.16 GB at 24 bits, against 1.44
    // GB for the size LargeLegitimatePictureLoads accepts.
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
             // Alpha reaches down to bit 23, which is also the top bit of red, so the fourth mask
             // has to take part in the overlap check.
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
        // The streamed call decodes the file again, but only when the check fails. EXPECT lets the
        // remaining cases run.
        EXPECT_NE(failureText(c.file).find(c.text), std::string::npos) << failureText(c.file);
    }
}

// No bytes at all is a valid, empty picture of size 0 by 0, unlike the thirteen bytes above, which
// are an error.
TEST(HeaderRejectTest, EmptyFileIsAnEmptyPicture)
{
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
    // Index 0 is black and index 1 white, so the pixels present stand out from the rest, which
    // reads as black.
    b.palette = {0, 0xFFFFFF};
    b.coloursUsed = 2;
    // Only four pixels are stored for 480 million. With a positive height the file begins with the
    // bottom row, so they land at x = 0 to 3 of row 7999.
    b.pixels = {1, 1, 1, 1};
    const auto data = decodeBytes(b.build());
    EXPECT_EQ(data->width, 60000);
    EXPECT_EQ(data->height, 8000);
    // The picture must stay at 8 bits; widening it on load would triple the memory.
    EXPECT_EQ(data->format, pf8bit);
    EXPECT_EQ(pixelRgb(*data, 3, 7999), 0xFFFFFFu);
    EXPECT_EQ(pixelRgb(*data, 4, 7999), 0u);  // past the cut
    // The last pixel of the top row is the farthest from the data present, so the whole buffer
    // must have been filled.
    EXPECT_EQ(pixelRgb(*data, 59999, 0), 0u);
}

// --- Palette rules -------------------------------------------------------------

TEST(PaletteTest, CountFollowsColoursUsedAndMissingEntriesAreBlack)
{
    // coloursUsed is what the header claims and entriesWritten what the file holds; "used 0" shows
    // them apart, with 256 entries behind a count of 0.
    struct Case {
        const char* name;
        std::uint32_t coloursUsed;
        std::size_t entriesWritten;
        std::vector<std::uint32_t> expected;  // colours of indices 0..5
    };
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
        // For "used 300" the 256 entries that count are followed by 44 more, 176 bytes, which must
        // not be taken for pixels.
        b.palette.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(c.entriesWritten));
        // Each pixel holds its own column as index, so the decoded row lists the first six palette
        // colours in order.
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
    // Four bytes for each of 2^31-1 entries would come to about 8.6 GB, more than 32 bits can
    // count, so such a number cannot be used to find the pixels. In the last case the table fills
    // bytes 54 to 69 and the offset, 62, points at its third entry; the pixels must be read from
    // 70.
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
        // The 8-bit rows hold indices, the 24-bit rows the colours themselves. Indices must stay
        // below the number of entries written, because the mapping below looks them up without a
        // check.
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
    // Table entries after a core header take three bytes, so three of them end at 14 + 12 + 9 =
    // 35. Assuming all 256 would run over the pixels.
    b.headerSize = 12;
    b.width = 3;
    b.height = 1;
    b.bitsPerPixel = 8;
    b.palette = testPalette(3);
    // Indices run backwards, so colours delivered in plain table order would not pass.
    b.rows({{2, 1, 0}});
    const auto data = decodeBytes(b.build());
    EXPECT_EQ(colours(*data), (Rows{{b.palette[2], b.palette[1], b.palette[0]}}));
}

// --- Where the pixel data starts ----------------------------------------------

TEST(DataOffsetTest, OffsetIsUsedOnlyAtOrAfterTheTableAndInsideTheFile)
{
    struct Case {
        const char* name;
        std::size_t gap;
        std::optional<std::uint32_t> offset;  // unset: the true one
        bool readsGap;                        // the gap bytes are taken as pixels
    };
    // The table ends at 14 + 40 + 16 = 70. An offset of exactly 70 is obeyed even though gap bytes
    // lie there; 20 and 100000 are ignored, and the pixels are read right after the table.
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
        // 0xEE is 238, far beyond the four entries, so a pixel read from the gap comes out black.
        const std::uint32_t first = c.readsGap ? 0 : b.palette[3];  // gap bytes 0xEE: past the palette
        EXPECT_EQ(pixelRgb(*data, 0, 0), first);
        // When the gap is read, the first pixel is enough to show it; the whole row is compared
        // only where the true pixels are expected.
        if (!c.readsGap) {
            EXPECT_EQ(colours(*data), (Rows{{b.palette[3], b.palette[2], b.palette[1], b.palette[0]}}));
        }
    }
}

// --- Mask helpers -----------------------------------------------------------------

TEST(MaskTest, HelpersCountAndCheckRuns)
{
    // Zero has no highest bit, so -1 keeps it apart from bit 0.
    EXPECT_EQ(bmp::highBit(0), -1);
    EXPECT_EQ(bmp::highBit(0x80000000), 31);
    // 0x07E0 covers bits 5 to 10, six in all.
    EXPECT_EQ(bmp::bitCount(0x07E0), 6);
    // An empty mask counts as unbroken, so a channel without bits is not refused as a broken one.
    EXPECT_TRUE(bmp::contiguous(0));
    EXPECT_TRUE(bmp::contiguous(0xFFFFFFFF));
    EXPECT_TRUE(bmp::contiguous(0x07E0));
    EXPECT_FALSE(bmp::contiguous(0x0A00));
    // Bits 0 and 31 are not neighbours: a run does not wrap around the word.
    EXPECT_FALSE(bmp::contiguous(0x80000001));
}

}  // namespace
