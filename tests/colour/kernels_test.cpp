/*
 * Checks the colour kernels byte by byte, on single rows and on whole pictures. The scalar kernel
 * is held to arithmetic done in the test itself, and its output is then the reference for the
 * vector kernels, so a scalar failure makes the later comparisons meaningless. Data goes through
 * two steps: the reduction shortens three channel bytes a pixel, and the composition packs those
 * three into a two-byte word, which is why the reference result of the first step feeds the
 * second. Kernels that the CPU can't run are filtered out before they are called.
 */
#include "colour/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using colour::Kernel;
using colour::Stores;

// Fills target buffers beforehand, so that a stray write shows up as a changed byte. The reduction
// yields at most 63 per byte and so can't produce this value, but a composed word may contain it.
constexpr std::uint8_t kGuard = 0xA5;

// One kernel with one way of storing its results. The name becomes the suffix of the generated
// test's name, so it must be unique among the variants and hold only letters and digits.
struct Variant {
    Kernel kernel;
    Stores stores;
    const char* name;
};

const Variant kVariants[] = {
    {Kernel::Scalar, Stores::Cached, "Scalar"},
    {Kernel::Ssse3, Stores::Cached, "Ssse3"},
    {Kernel::Ssse3, Stores::Streaming, "Ssse3Streaming"},
    {Kernel::Avx2, Stores::Cached, "Avx2"},
    {Kernel::Avx2, Stores::Streaming, "Avx2Streaming"},
    {Kernel::Neon, Stores::Cached, "Neon"},
    {Kernel::Neon, Stores::Streaming, "NeonStreaming"},
};

// Repeatable pseudo-random bytes: the same seed gives the same picture, so a failure can be
// reproduced from the printed width. Seed 0 works too, as the increment is not zero; its first
// byte is 60.
std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        // Relies on unsigned arithmetic wrapping at 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // periods.
        b = std::uint8_t(seed >> 24);
    }
    return bytes;
}

// Each kernel, the scalar reference among them, against the closed formula on
// every colour; then the vector kernels against the reference at every width.
class RowKernels : public testing::TestWithParam<Variant> {
public:
    // A skip raised here keeps the test body from running, so an unsupported instruction is never
    // reached.
    void SetUp() override
    {
        if (!colour::kernelRuns(GetParam().kernel))
            GTEST_SKIP() << "this CPU can't run the kernel";
    }
    // This and compose share one signature and are public so that a test body, which belongs to a
    // derived class, can take their addresses as &RowKernels::reduce and run both from one table.
    void reduce(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) const
    {
        colour::reduceRowWith(GetParam().kernel, GetParam().stores, src, dst, width);
    }
    void compose(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) const
    {
        colour::composeRowWith(GetParam().kernel, GetParam().stores, src, dst, width);
    }
};

TEST_P(RowKernels, AllColoursMatchTheClosedFormula)
{
    constexpr std::int32_t kWidth = 4096;
    std::vector<std::uint8_t> source(kWidth * 3), reduced(kWidth * 3), expectedReduced(kWidth * 3);
    std::vector<std::uint8_t> words(kWidth * 2), expectedWords(kWidth * 2);
    // 4096 rows of 4096 pixels cover the 2^24 colours once each: the row number gives the upper 12
    // bits, the column the lower 12.
    for (std::uint32_t high = 0; high < (1u << 24) / kWidth; ++high) {
        for (std::uint32_t c = 0; c < kWidth; ++c) {
            const std::uint32_t colour = high * kWidth + c;
            const auto b = std::uint8_t(colour), g = std::uint8_t(colour >> 8), r = std::uint8_t(colour >> 16);
            source[3 * c] = b;
            source[3 * c + 1] = g;
            source[3 * c + 2] = r;
            expectedReduced[3 * c] = std::uint8_t(b >> 3);
            expectedReduced[3 * c + 1] = std::uint8_t(g >> 2);
            expectedReduced[3 * c + 2] = std::uint8_t(r >> 3);
            // Red fills the top 5 bits, green the middle 6, blue the low 5. For b = 64, g = 128, r
            // = 255 the reduced channels are 8, 32 and 31, and the word is 31 * 2048 + 32 * 32 + 8
            // = 64520, or 0xFC08, stored low byte first as 08 FC.
            const auto word = std::uint16_t((r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3));
            expectedWords[2 * c] = std::uint8_t(word);
            expectedWords[2 * c + 1] = std::uint8_t(word >> 8);
        }
        reduce(source.data(), reduced.data(), kWidth);
        ASSERT_EQ(reduced, expectedReduced) << "colours from " << high * kWidth;

        // The input is the kernel's own reduction, already proved equal to the expected one, so a
        // failure below lies in the composition.
        compose(reduced.data(), words.data(), kWidth);
        ASSERT_EQ(words, expectedWords) << "colours from " << high * kWidth;
    }
}

// Every width through the vector steps and the one-by-one head and tail, written
// at every offset from a cache line (streaming stores align to lines, 64 pixels
// at a time for the reduction, hence widths to 200), read from every offset from
// a vector; the source is exactly one row long, so AddressSanitizer sees any
// over-read.
TEST_P(RowKernels, EveryWidthAndOffsetWritesOnlyItsRow)
{
    constexpr std::size_t kSlack = 64;
    for (std::int32_t width = 0; width <= 200; ++width) {
        const auto row = noise(std::size_t(width) * 3 + 32, std::uint32_t(width));
        std::vector<std::uint8_t> reduced(std::size_t(width) * 3);
        colour::reduceRowWith(Kernel::Scalar, Stores::Cached, row.data(), reduced.data(), width);
        std::vector<std::uint8_t> words(std::size_t(width) * 2);
        colour::composeRowWith(Kernel::Scalar, Stores::Cached, reduced.data(), words.data(), width);

        // The expected bytes are held by reference and the input by pointer, so a Pass must not
        // outlive the vectors of the current width and offset.
        struct Pass {
            const char* name;
            const std::uint8_t* input;
            const std::vector<std::uint8_t>& expected;
            void (RowKernels::*run)(const std::uint8_t*, std::uint8_t*, std::int32_t) const;
        };
        for (std::size_t offset = 0; offset < kSlack; ++offset) {
            // The same pixels, starting `offset % 32` bytes into an allocation of their own.
            std::vector<std::uint8_t> shifted(std::size_t(width) * 3 + offset % 32);
            std::copy_n(row.begin(), std::size_t(width) * 3, shifted.begin() + std::ptrdiff_t(offset % 32));
            std::vector<std::uint8_t> shiftedReduced(reduced.size() + offset % 32);
            std::copy(reduced.begin(), reduced.end(), shiftedReduced.begin() + std::ptrdiff_t(offset % 32));
            const Pass passes[] = {{"reduce", shifted.data() + offset % 32, reduced, &RowKernels::reduce},
                                   {"compose", shiftedReduced.data() + offset % 32, words, &RowKernels::compose}};
            for (const Pass& pass : passes) {
                SCOPED_TRACE(testing::Message() << pass.name << " width " << width << " offset " << offset);
                // The start below is at most 64 + 63 = 127, so at least 65 guard bytes follow the
                // row, and at least one precedes it.
                std::vector<std::uint8_t> buffer(2 * kSlack + pass.expected.size() + kSlack, kGuard);
                const auto misalignment = reinterpret_cast<std::uintptr_t>(buffer.data()) % kSlack;
                // Makes the target address leave the remainder `offset` when divided by 64,
                // wherever the allocator put the buffer. With a misalignment of 16 and an offset
                // of 5 the start is 53, and 16 + 53 = 69 is 5 past a line.
                const std::size_t start = kSlack - misalignment + offset;
                (this->*pass.run)(pass.input, buffer.data() + start, width);
                colour::streamingDone();

                ASSERT_TRUE(std::equal(pass.expected.begin(), pass.expected.end(), buffer.begin() + std::ptrdiff_t(start)));
                for (std::size_t i = 0; i < buffer.size(); ++i) {
                    // The guards on both sides are checked, since a head or tail step may overrun
                    // in either direction.
                    if (i < start || i >= start + pass.expected.size()) {
                        ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RowKernels, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& v) { return std::string(v.param.name); });

// Whole pictures, as reduceRows and composeRows walk them: narrow rows copied in
// batches, rows back to back taken as one run, wide rows one by one. Each row
// must come out as the scalar kernel makes it alone, and the bytes between the
// target's rows must stay as they were.
TEST(PictureRows, NarrowAndWidePicturesMatchTheScalarRows)
{
    const std::pair<std::int32_t, std::int32_t> shapes[] = {{1, 9000}, {2, 4500}, {3, 3001}, {4, 2500},
                                                            {5, 1001}, {7, 700},  {16, 300}, {33, 200},
                                                            {1366, 7}, {2049, 5}, {4097, 3}};
    const int paddings[] = {0, 1, 3, 5};  // with 1 or 3 some widths' rows lie back to back, some not
    std::vector<Kernel> kernels;
    for (const Kernel kernel : colour::kKernels)
        if (colour::kernelRuns(kernel))
            kernels.push_back(kernel);

    for (const auto& [width, height] : shapes)
        for (const int padding : paddings)
            for (const bool bottomUp : {false, true}) {
                const std::size_t rowBytes = std::size_t(width) * 3;
                // Source and target rows get the same padding but have different lengths, so their
                // pitches are worked out apart. For width 5 and padding 3 they are 18 and 13
                // bytes.
                const auto pitch = static_cast<std::ptrdiff_t>(rowBytes) + padding;
                const auto wordPitch = static_cast<std::ptrdiff_t>(width) * 2 + padding;
                const auto stored = noise(std::size_t(pitch) * std::size_t(height), std::uint32_t(width + padding));
                // Row r of a bottom-up picture is stored at height - 1 - r.
                const std::ptrdiff_t first = bottomUp ? height - 1 : 0, step = bottomUp ? -1 : 1;
                // The view points at the picture's top row, and a negative stride walks back
                // through memory. With height 3, bottom-up, rows 0, 1 and 2 start at 2, 1 and 0
                // pitches.
                const colour::SourceView source{width, height, stored.data() + first * pitch, step * pitch};

                // Reduced rows are packed top-down without padding, whatever the source's pitch or
                // direction.
                std::vector<std::uint8_t> expected(rowBytes * std::size_t(height));
                std::vector<std::uint8_t> expectedWords(std::size_t(wordPitch) * std::size_t(height), kGuard);
                for (std::int32_t r = 0; r < height; ++r) {
                    colour::reduceRowWith(Kernel::Scalar, Stores::Cached, source.row(r), expected.data() + r * rowBytes, width);
                    // The target row is found by the same first and step as the source row, so the
                    // expected words are also stored bottom-up when the source is.
                    colour::composeRowWith(Kernel::Scalar, Stores::Cached, expected.data() + r * rowBytes,
                                           expectedWords.data() + (first + step * r) * wordPitch, width);
                }
                for (const Kernel kernel : kernels) {
                    SCOPED_TRACE(testing::Message() << width << " x " << height << " padding " << padding
                                                    << (bottomUp ? " bottom-up" : "") << " kernel " << int(kernel));
                    std::vector<std::uint8_t> reduced(expected.size());
                    colour::reduceRows(source, reduced.data(), kernel);
                    ASSERT_EQ(reduced, expected);

                    std::vector<std::uint8_t> words(expectedWords.size(), kGuard);
                    // Starts from the reference reduction, so the two steps are tested
                    // independently.
                    colour::composeRows(expected.data(), {width, height, words.data() + first * wordPitch, step * wordPitch},
                                        kernel);
                    // Comparing whole buffers checks the pixels and the padding at once, as both
                    // started out full of guards.
                    ASSERT_EQ(words, expectedWords);
                }
            }
}

// A view may show one row many times over (a stride of 0).
TEST(PictureRows, RowsThatShareTheirMemoryAreEachReduced)
{
    constexpr std::int32_t kWidth = 7, kHeight = 50;
    // Just 21 bytes stand behind all 50 rows, so taking them as one contiguous run of 1050 bytes
    // would read past the end.
    const auto row = noise(kWidth * 3, 9);
    std::vector<std::uint8_t> expected(kWidth * 3);
    colour::reduceRowWith(Kernel::Scalar, Stores::Cached, row.data(), expected.data(), kWidth);
    for (const Kernel kernel : colour::kKernels) {
        if (!colour::kernelRuns(kernel))
            continue;
        std::vector<std::uint8_t> reduced(expected.size() * kHeight);
        colour::reduceRows({kWidth, kHeight, row.data(), 0}, reduced.data(), kernel);
        for (std::size_t r = 0; r < kHeight; ++r)
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), reduced.begin() + std::ptrdiff_t(expected.size() * r))) << r;
    }
}

// Only a kernel of this processor's family may run, and on AArch64 it is NEON,
// whatever the kernels' order.
TEST(KernelDispatch, TheFastestKernelIsThisProcessorsOwn)
{
    EXPECT_TRUE(colour::kernelRuns(Kernel::Scalar));
    // The choice must be runnable on any processor; the branches below narrow it down by family.
    EXPECT_TRUE(colour::kernelRuns(colour::fastestKernel()));
#if defined(__aarch64__)
    EXPECT_EQ(colour::fastestKernel(), Kernel::Neon);
    EXPECT_FALSE(colour::kernelRuns(Kernel::Ssse3));
    EXPECT_FALSE(colour::kernelRuns(Kernel::Avx2));
    EXPECT_FALSE(colour::kernelRuns(Kernel::Avx512));
#elif defined(__x86_64__) || defined(__i386__)
    EXPECT_FALSE(colour::kernelRuns(Kernel::Neon));
    if (colour::kernelRuns(Kernel::Avx512)) {
        // Avx512 support must imply Avx2 support, and the wider kernel must win when both run.
        EXPECT_TRUE(colour::kernelRuns(Kernel::Avx2));
        EXPECT_EQ(colour::fastestKernel(), Kernel::Avx512);
    } else if (colour::kernelRuns(Kernel::Avx2)) {
        EXPECT_EQ(colour::fastestKernel(), Kernel::Avx2);
    }
#else
    EXPECT_EQ(colour::fastestKernel(), Kernel::Scalar);
#endif
}

}  // namespace
