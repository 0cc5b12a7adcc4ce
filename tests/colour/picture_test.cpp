/*
 * Checks how 24-bit pixels, stored blue, green, red, are reduced to 5-, 6- and 5-bit components
 * and packed into little-endian 16-bit words. Typically a SourceView goes through ReducePicture
 * into a PictureState, whose ReducedPixels are then examined directly or written by ComposePicture
 * into a TargetView of the same size. Rows supplies buffers whose padding reveals stray writes.
 * The later tests cover empty, impossible and replaced pictures, and the blocks a state takes from
 * its allocator. AllocatorLog keeps static state, so a test using it has to reset it first.
 */
#include "colour/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using colour::ComposePicture;
using colour::Pack565;
using colour::PictureState;
using colour::SourceView;
using colour::TargetView;

constexpr std::uint8_t kGuard = 0xA5;

// A picture buffer with padded rows; the padding holds guard bytes.
struct Rows {
    std::int32_t width, height;
    // Must stay declared before bytes: members are initialised in declaration order, and the
    // length of bytes is computed from stride. It counts the padding too, so 5 pixels of 3 bytes
    // with 1 byte of padding give 16.
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;

    // The pixel area starts out as guard bytes as well, so a source has to be filled before its
    // colours mean anything.
    Rows(std::int32_t w, std::int32_t h, int bytesPerPixel, int padding)
        : width(w), height(h), stride(std::ptrdiff_t(w) * bytesPerPixel + padding),
          bytes(std::size_t(stride) * std::size_t(h), kGuard)
    {
    }
    std::uint8_t* row(std::int32_t r) { return bytes.data() + r * stride; }
    // Both views point into bytes, so they must not outlive this object or a reallocation of the
    // vector.
    SourceView source() const { return {width, height, bytes.data(), stride}; }
    TargetView target() { return {width, height, bytes.data(), stride}; }

    // The caller passes width times bytes per pixel, because the pixel size isn't stored here. A
    // failed ASSERT leaves only this function; the calling test carries on.
    void expectGuardsIntact(int usedBytesPerRow) const
    {
        for (std::int32_t r = 0; r < height; ++r)
            for (std::ptrdiff_t i = usedBytesPerRow; i < stride; ++i)
                ASSERT_EQ(bytes[std::size_t(r * stride + i)], kGuard) << "row " << r << " byte " << i;
    }
};

// Multiplying by 2048 and 32 moves red up to bit 11 and green up to bit 5. For b=255, g=128, r=7
// the sum is 0 + 32 * 32 + 31 = 1055, or 0x041F.
std::uint16_t expectedWord(std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    return static_cast<std::uint16_t>((r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3));
}

// Joins the two bytes low one first, so the result doesn't depend on the byte order or alignment
// rules of the machine running the test.
std::uint16_t wordAt(const std::uint8_t* row, std::int32_t c)
{
    return static_cast<std::uint16_t>(row[2 * c] | row[2 * c + 1] << 8);
}

struct BitCase {
    std::uint8_t b, g, r;     // source pixel
    std::uint8_t b5, g6, r5;  // its reduced components
    std::uint16_t word;
};

// Each row pins one bit rule: where the shifts cut, where each channel lands in the word.
const BitCase kBitCases[] = {
    {255, 255, 255, 31, 63, 31, 0xFFFF},
    {0, 0, 0, 0, 0, 0, 0x0000},
    {7, 3, 7, 0, 0, 0, 0x0000},          // below one step of each channel
    {8, 4, 8, 1, 1, 1, 0x0821},          // exactly one step
    {255, 128, 7, 31, 32, 0, 0x041F},
    {0, 0, 255, 0, 0, 31, 0xF800},
    {0, 255, 0, 0, 63, 0, 0x07E0},
    {255, 0, 0, 31, 0, 0, 0x001F},
    {0, 4, 0, 0, 1, 0, 0x0020},          // green's lowest bit is bit 5
    {0, 32, 0, 0, 8, 0, 0x0100},
    {0, 128, 0, 0, 32, 0, 0x0400},       // green's top bit is bit 10
    {128, 128, 128, 16, 32, 16, 0x8410},
};

TEST(ColourBits, ReduceAndPackFollowTheBitRules)
{
    for (const BitCase& c : kBitCases) {
        SCOPED_TRACE(testing::Message() << "b=" << int(c.b) << " g=" << int(c.g) << " r=" << int(c.r));
        const std::uint8_t src[3] = {c.b, c.g, c.r};
        PictureState state;
        state.ReducePicture({1, 1, src, 3});
        // An ASSERT, since the three lines below index the pixels and must not run on a shorter
        // buffer.
        ASSERT_EQ(state.ReducedPixels().size(), 3u);
        EXPECT_EQ(state.ReducedPixels()[0], c.b5);
        EXPECT_EQ(state.ReducedPixels()[1], c.g6);
        EXPECT_EQ(state.ReducedPixels()[2], c.r5);
        // Packs the table's components rather than the reduced ones, so a wrong reduction and a
        // wrong packing show up as separate failures.
        EXPECT_EQ(Pack565(c.b5, c.g6, c.r5), c.word);

        // The row is 4 bytes long but its single pixel fills only 2; the other two must come back
        // untouched.
        std::uint8_t out[4] = {kGuard, kGuard, kGuard, kGuard};
        ComposePicture(state, {1, 1, out, 4});
        EXPECT_EQ(wordAt(out, 0), c.word) << "little-endian word";
        EXPECT_EQ(out[2], kGuard);
        EXPECT_EQ(out[3], kGuard);
    }
}

// Every 24-bit colour once, in a 4096 × 4096 picture with padded rows on both sides.
TEST(ColourPicture, AllColoursMatchTheClosedFormula)
{
    constexpr std::int32_t kSide = 4096;
    Rows source(kSide, kSide, 3, 5);
    for (std::int32_t r = 0; r < kSide; ++r)
        for (std::int32_t c = 0; c < kSide; ++c) {
            // Runs from 0 to 4096 * 4096 - 1 = 16777215, so each 24-bit value occurs exactly once.
            // Row 1, column 2 gives 4098 = 0x1002, stored as blue 0x02, green 0x10, red 0x00.
            const std::uint32_t colour = std::uint32_t(r) * kSide + std::uint32_t(c);
            std::uint8_t* px = source.row(r) + 3 * c;
            px[0] = std::uint8_t(colour);
            px[1] = std::uint8_t(colour >> 8);
            px[2] = std::uint8_t(colour >> 16);
        }

    PictureState state;
    state.ReducePicture(source.source());
    ASSERT_EQ(state.PictureWidth(), kSide);
    ASSERT_EQ(state.PictureHeight(), kSide);
    ASSERT_EQ(state.ReducedPixels().size(), std::size_t(kSide) * kSide * 3);

    Rows target(kSide, kSide, 2, 6);
    ComposePicture(state, target.target());

    const auto reduced = state.ReducedPixels();
    for (std::int32_t r = 0; r < kSide; ++r)
        for (std::int32_t c = 0; c < kSide; ++c) {
            const std::uint8_t* px = source.row(r) + 3 * c;
            // The reduced pixels are packed without row padding, so the index uses the picture
            // width and not the source's stride.
            const std::size_t i = (std::size_t(r) * kSide + std::size_t(c)) * 3;
            // ASSERT ends the test at the first wrong pixel; EXPECT could report millions of them.
            ASSERT_EQ(reduced[i], px[0] >> 3);
            ASSERT_EQ(reduced[i + 1], px[1] >> 2);
            ASSERT_EQ(reduced[i + 2], px[2] >> 3);
            ASSERT_EQ(wordAt(target.row(r), c), expectedWord(px[0], px[1], px[2])) << r << "," << c;
        }
    source.expectGuardsIntact(kSide * 3);
    target.expectGuardsIntact(kSide * 2);
}

// Row r reduces to r + 1 in all three components, for example 24 >> 3 = 3 and 12 >> 2 = 3 in the
// last row. A padding byte taken for a pixel would appear as 0xA5 >> 3 = 20 or 0xA5 >> 2 = 41 and
// make the result longer than nine bytes.
TEST(ColourPicture, OnePixelWideRowsHaveNoPaddingInTheBuffer)
{
    Rows source(1, 3, 3, 1);  // as a bitmap stores them: 3 pixel bytes and 1 padding byte a row
    for (std::int32_t r = 0; r < 3; ++r) {
        source.row(r)[0] = std::uint8_t(8 * (r + 1));
        source.row(r)[1] = std::uint8_t(4 * (r + 1));
        source.row(r)[2] = std::uint8_t(8 * (r + 1));
    }
    PictureState state;
    state.ReducePicture(source.source());
    const std::vector<std::uint8_t> expected = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    EXPECT_EQ(std::vector<std::uint8_t>(state.ReducedPixels().begin(), state.ReducedPixels().end()), expected);
}

TEST(ColourPicture, BottomUpRowsReadThroughANegativeStride)
{
    // Row 0 of the picture stored last, as a bottom-up bitmap keeps it.
    const std::uint8_t stored[] = {
        0, 0, 248, 0,    // bottom row: red
        248, 0, 0, 0,    // top row: blue
    };
    PictureState state;
    // The pointer names the top row, which lies second in memory; adding the stride of -4 then
    // reaches the bottom row at stored. Blue 248 >> 3 = 31 therefore comes first in the result and
    // red 31 last.
    state.ReducePicture({1, 2, stored + 4, -4});
    const std::vector<std::uint8_t> expected = {31, 0, 0, 0, 0, 31};
    EXPECT_EQ(std::vector<std::uint8_t>(state.ReducedPixels().begin(), state.ReducedPixels().end()), expected);
}

TEST(ColourPicture, EmptyPicturesKeepTheirSizeAndWriteNothing)
{
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 0}, {0, 7}, {7, 0}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        PictureState state;
        // With one side zero there is no pixel to read, so a null pointer and a zero stride have
        // to be accepted.
        state.ReducePicture({w, h, nullptr, 0});
        EXPECT_NE(state.ReducedPixels().data(), nullptr) << "an empty picture still has its (empty) buffer";
        EXPECT_EQ(state.PictureWidth(), w);
        EXPECT_EQ(state.PictureHeight(), h);
        EXPECT_TRUE(state.ReducedPixels().empty());

        std::vector<std::uint8_t> target(16, kGuard);
        ComposePicture(state, {w, h, target.data(), 4});
        EXPECT_EQ(target, std::vector<std::uint8_t>(16, kGuard));
    }
}

TEST(ColourPicture, StartsEmptyWithNoBuffer)
{
    const PictureState state;
    EXPECT_EQ(state.PictureWidth(), 0);
    EXPECT_EQ(state.PictureHeight(), 0);
    // A null pointer marks a state that has never reduced a picture, whereas one holding an empty
    // picture has a buffer that isn't null.
    EXPECT_EQ(state.ReducedPixels().data(), nullptr);
    std::uint8_t guard = kGuard;
    ComposePicture(state, {0, 0, &guard, 0});
    EXPECT_EQ(guard, kGuard);
}

TEST(ColourPicture, ASecondPictureReplacesTheFirst)
{
    Rows big(5, 4, 3, 1);
    // 255 reduces to 31 or 63, so anything left over from the big picture would stand out against
    // the zeros of the small one.
    std::fill(big.bytes.begin(), big.bytes.end(), 255);
    Rows small(2, 1, 3, 2);
    std::fill(small.bytes.begin(), small.bytes.end(), 0);

    PictureState state;
    state.ReducePicture(big.source());
    state.ReducePicture(small.source());
    EXPECT_EQ(state.PictureWidth(), 2);
    EXPECT_EQ(state.PictureHeight(), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(state.ReducedPixels().begin(), state.ReducedPixels().end()),
              std::vector<std::uint8_t>(6, 0));
}

TEST(ColourPicture, AFailedReductionKeepsThePreviousPicture)
{
    const std::uint8_t pixel[4] = {255, 255, 255, 0};
    PictureState state;
    state.ReducePicture({1, 1, pixel, 4});
    // Kept so that the checks below can show the very same block is still in place, not merely an
    // equal copy.
    const std::uint8_t* buffer = state.ReducedPixels().data();

    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // The first size needs about 1.38 * 10^19 bytes, which is below 2^64 but above the largest
    // signed 64-bit value. All three must be refused before any pixel is read, as pixel holds only
    // four bytes.
    const SourceView impossible[] = {{kMax, kMax, pixel, 0}, {-1, 1, pixel, 0}, {1, -1, pixel, 0}};
    for (const SourceView& source : impossible) {
        EXPECT_THROW(state.ReducePicture(source), std::length_error);
        EXPECT_EQ(state.PictureWidth(), 1);
        EXPECT_EQ(state.PictureHeight(), 1);
        EXPECT_EQ(state.ReducedPixels().data(), buffer);
        EXPECT_EQ(state.ReducedPixels()[1], 63);
    }
}

TEST(ColourPicture, PixelBytesCountIn64Bits)
{
    // The largest 24-bit picture the class library can make overflows 32 bits
    // here: with a 64-bit size_t that is its size, with a 32-bit one a refusal,
    // never the product wrapped round.
    if constexpr (sizeof(std::size_t) >= 8) {
        // The expected value is 6442464843, above 2^32. Starting with a 64-bit factor keeps the
        // multiplication from being done in int.
        EXPECT_EQ(colour::pixelBytes(46341, 46341, 3), std::uint64_t{46341} * 46341 * 3);
    } else {
        EXPECT_THROW(colour::pixelBytes(46341, 46341, 3), std::length_error);
        EXPECT_THROW(colour::pixelBytes(65536, 65536, 3), std::length_error);  // 3 × 2^32: 0 when wrapped
    }
    // One below the largest signed 32-bit value, so this size is accepted whatever the width of
    // size_t.
    EXPECT_EQ(colour::pixelBytes(715827882, 1, 3), std::size_t(2147483646));
    EXPECT_THROW(colour::pixelBytes(-5, 2, 3), std::length_error);
}

// Records what a state asks of its allocator; a platform allocator that maps
// pages must get each block back once, with the size it was asked for.
struct AllocatorLog {
    // One entry per call in order, '+' for a block handed out and '-' for one returned, each with
    // its byte count.
    static inline std::vector<std::pair<char, std::size_t>> calls;
    static inline bool fail = false;

    static std::uint8_t* allocate(std::size_t bytes)
    {
        // Throws before recording, so a refused request leaves no entry in calls.
        if (fail)
            throw std::bad_alloc();
        calls.emplace_back('+', bytes);
        return new std::uint8_t[bytes];
    }
    static void release(std::uint8_t* pixels, std::size_t bytes) noexcept
    {
        calls.emplace_back('-', bytes);
        delete[] pixels;
    }
};

TEST(ColourPicture, BuffersComeFromTheGivenAllocatorAndGoBackWithTheirSize)
{
    AllocatorLog::calls.clear();
    AllocatorLog::fail = false;
    const std::uint8_t pixels[12] = {};
    {
        // The inner scope destroys both states before the log is compared; otherwise the last
        // release would be missing from it.
        PictureState state({AllocatorLog::allocate, AllocatorLog::release});
        state.ReducePicture({2, 2, pixels, 6});
        PictureState aside(state.allocator());
        aside.ReducePicture({1, 1, pixels, 3});
        // The state now owns the 3-byte block and aside must not release it again. The 12-byte
        // block has to go back before it, at the latest when aside is destroyed, since locals die
        // in reverse order and state goes last.
        state = std::move(aside);

        AllocatorLog::fail = true;
        // The new picture needs a 6-byte block. When that is refused, the 1 x 1 picture must
        // survive with its 3 bytes.
        EXPECT_THROW(state.ReducePicture({2, 1, pixels, 6}), std::bad_alloc);
        EXPECT_EQ(state.PictureWidth(), 1);
        EXPECT_EQ(state.ReducedPixels().size(), 3u);
        AllocatorLog::fail = false;
    }
    const std::vector<std::pair<char, std::size_t>> expected = {{'+', 12}, {'+', 3}, {'-', 12}, {'-', 3}};
    EXPECT_EQ(AllocatorLog::calls, expected);
}

TEST(ColourPicture, ComposeRefusesATargetOfAnotherSize)
{
    const std::uint8_t pixel[3] = {1, 2, 3};
    PictureState state;
    state.ReducePicture({1, 1, pixel, 3});
    // Eight bytes would hold either target below, so the refusals come from the differing size and
    // not from a lack of room.
    std::uint8_t out[8] = {};
    EXPECT_THROW(ComposePicture(state, {2, 1, out, 8}), std::invalid_argument);
    EXPECT_THROW(ComposePicture(state, {1, 2, out, 4}), std::invalid_argument);
}

}  // namespace
