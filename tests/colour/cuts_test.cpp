#include "colour/cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using colour::Cut;
using colour::Kernel;
using colour::Stores;

constexpr std::uint8_t kGuard = 0xA5;

std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return bytes;
}

// A picture with padded rows, stored top-down or bottom-up; padding holds guard bytes.
struct Picture {
    std::int32_t width, height;
    int bytesPerPixel;
    std::ptrdiff_t pitch;  // bytes a row takes in memory
    bool bottomUp;
    std::vector<std::uint8_t> bytes;

    Picture(std::int32_t w, std::int32_t h, int bpp, int padding = 0, bool upsideDown = false)
        : width(w), height(h), bytesPerPixel(bpp), pitch(std::ptrdiff_t(w) * bpp + padding), bottomUp(upsideDown),
          bytes(std::size_t(pitch) * std::size_t(h), kGuard)
    {
    }
    std::uint8_t* top() { return bottomUp ? bytes.data() + (height - 1) * pitch : bytes.data(); }
    std::ptrdiff_t stride() const { return bottomUp ? -pitch : pitch; }
    std::uint8_t* at(std::int32_t x, std::int32_t y) { return top() + y * stride() + std::ptrdiff_t(x) * bytesPerPixel; }
    colour::SourceView source() { return {width, height, top(), stride()}; }
    colour::TargetView target() { return {width, height, top(), stride()}; }

    void setPixel(std::int32_t x, std::int32_t y, int b, int g, int r)
    {
        std::uint8_t* p = at(x, y);
        p[0] = std::uint8_t(b);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(r);
    }
    std::uint16_t word(std::int32_t x, std::int32_t y) { return std::uint16_t(at(x, y)[0] | at(x, y)[1] << 8); }
    std::vector<std::uint16_t> words()
    {
        std::vector<std::uint16_t> all;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                all.push_back(word(x, y));
        return all;
    }
    bool paddingIntact() const
    {
        for (std::int32_t r = 0; r < height; ++r)
            for (std::ptrdiff_t i = std::ptrdiff_t(width) * bytesPerPixel; i < pitch; ++i)
                if (bytes[std::size_t(r * pitch + i)] != kGuard)
                    return false;
        return true;
    }
};

Picture filledWithNoise(std::int32_t w, std::int32_t h, int padding, bool bottomUp, std::uint32_t seed)
{
    Picture picture(w, h, 3, padding, bottomUp);
    for (std::int32_t y = 0; y < h; ++y) {
        const auto row = noise(std::size_t(w) * 3, seed + std::uint32_t(y));
        std::copy(row.begin(), row.end(), picture.at(0, y));
    }
    return picture;
}

std::vector<std::uint16_t> cutWords(Picture& source, Cut cut, Kernel kernel = colour::fastestKernel(), int padding = 2)
{
    Picture target(source.width, source.height, 2, padding);
    colour::cutPicture(source.source(), target.target(), cut, kernel);
    EXPECT_TRUE(target.paddingIntact());
    return target.words();
}

std::uint16_t wordOf(int b5, int g6, int r5)
{
    return std::uint16_t(r5 << 11 | g6 << 5 | b5);
}

// Error diffusion as plainly as it can be written: a whole picture of error, in
// sixteenths, each pixel's spread by hand. Only as a check of the real one.
std::vector<std::uint16_t> diffusedPlainly(Picture& source)
{
    const std::int32_t w = source.width, h = source.height;
    std::vector<std::uint16_t> words(std::size_t(w) * std::size_t(h));
    std::vector<int> error(std::size_t(w) * std::size_t(h) * 3, 0);
    const int bits[3] = {5, 6, 5};
    for (std::int32_t y = 0; y < h; ++y) {
        const int dir = y % 2 == 0 ? 1 : -1;
        for (std::int32_t i = 0; i < w; ++i) {
            const std::int32_t x = dir == 1 ? i : w - 1 - i;
            int codes[3];
            for (int c = 0; c < 3; ++c) {
                const int a = error[(std::size_t(y) * w + x) * 3 + c];
                const int v = std::clamp(source.at(x, y)[c] + ((a + 8) >> 4), 0, 255);
                codes[c] = colour::roundedCode(v, bits[c]);
                const int e = v - colour::shownLevel(codes[c], bits[c]);
                auto give = [&](std::int32_t tx, std::int32_t ty, int weight) {
                    if (tx >= 0 && tx < w && ty < h)
                        error[(std::size_t(ty) * w + tx) * 3 + c] += weight * e;
                };
                give(x + dir, y, 7);
                give(x - dir, y + 1, 3);
                give(x, y + 1, 5);
                give(x + dir, y + 1, 1);
            }
            words[std::size_t(y) * w + x] = wordOf(codes[0], codes[1], codes[2]);
        }
    }
    return words;
}

TEST(CutDefinitions, ShownLevelsRepeatTheTopBits)
{
    const int five[][2] = {{0, 0}, {1, 8}, {4, 33}, {16, 132}, {30, 247}, {31, 255}};
    for (const auto& [code, level] : five)
        EXPECT_EQ(colour::shownLevel5(std::uint8_t(code)), level) << code;
    const int six[][2] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
    for (const auto& [code, level] : six)
        EXPECT_EQ(colour::shownLevel6(std::uint8_t(code)), level) << code;
}

TEST(CutDefinitions, TheBayerMatrixHasEveryThresholdOnceAndRepeatsEveryEightPixels)
{
    const int firstRows[2][8] = {{0, 32, 8, 40, 2, 34, 10, 42}, {48, 16, 56, 24, 50, 18, 58, 26}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(colour::orderedThreshold(x, y), firstRows[y][x]) << x << "," << y;
    EXPECT_EQ(colour::orderedThreshold(7, 7), 21);  // 16 × 1 + 4 × 1 + 1

    std::set<int> seen;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            seen.insert(colour::orderedThreshold(x, y));
            EXPECT_EQ(colour::orderedThreshold(x + 8 * 1001, y + 8 * 77), colour::orderedThreshold(x, y));
        }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 63);
}

struct Fixture {
    const char* what;
    Cut cut;
    std::int32_t width, height;
    std::vector<int> bgr;  // the pixels, rows from the top
    std::vector<std::uint16_t> words;
};

// Each expected word worked out by hand from the definitions in cuts.h and
// diffusion.cpp. L(c) is the shown level; for 5 bits L = 0, 8, 16, 24, 33, ...,
// 123, 132, ..., 247, 255, for 6 bits 0, 4, 8, ..., 251, 255.
const Fixture kFixtures[] = {
    {"exact: top bits, whatever the nearer level", Cut::Exact, 3, 1,
     {255, 128, 7, /**/ 7, 3, 251, /**/ 132, 130, 123},
     {0x041F, 0xF800, 0x7C10}},  // 7 and 3 are nearer 8 and 4, 251 as near 255 as 247

    {"rounded: ties go to the lower code", Cut::Rounded, 4, 1,
     {4, 2, 5,          // B 4: L0 = 0 and L1 = 8 both 4 away: 0; G 2: L0 = 0, L1 = 4: 0; R 5: 3 from 8: 1
      7, 3, 251,        // B 1 (L1 = 8); G 1 (L1 = 4); R 251: L30 = 247, L31 = 255, both 4 away: 30
      132, 130, 123,    // each exactly a level: B 16, G 32, R 15
      255, 254, 0},     // B 31; G 254: L62 = 251 (3), L63 = 255 (1): 63; R 0
     {0x0800, 0xF021, 0x7C10, 0x07FF}},

    {"ordered: thresholds by column and row", Cut::Ordered, 2, 2,
     // Every pixel B 1, G 2, R 14; t = 0 and 32 on the top row, 48 and 16 below.
     // B 1: 128 × 1 > (2t + 1) × 8 only for t <= 7; G 2: 128 × 2 > (2t + 1) × 4 for
     // t <= 31; R 14 (L1 = 8, L2 = 16): 128 × 6 > (2t + 1) × 8 for t <= 47.
     {1, 2, 14, 1, 2, 14, /**/ 1, 2, 14, 1, 2, 14},
     {wordOf(1, 1, 2), wordOf(0, 0, 2), /**/ wordOf(0, 0, 1), wordOf(0, 1, 2)}},

    {"ordered: the 9-apart levels and the ninth column", Cut::Ordered, 10, 1,
     // B 128 between L15 = 123 and L16 = 132: 128 × 5 > (2t + 1) × 9 for t <= 35;
     // G 255 stays 63; R 255 stays 31. Row 0's thresholds: 0 32 8 40 2 34 10 42 0 32.
     {128, 255, 255, 128, 255, 255, 128, 255, 255, 128, 255, 255, 128, 255, 255,
      128, 255, 255, 128, 255, 255, 128, 255, 255, 128, 255, 255, 128, 255, 255},
     {0xFFF0, 0xFFF0, 0xFFF0, 0xFFEF, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFEF, 0xFFF0, 0xFFF0}},

    {"diffusion: >> 4 rounds the error down, also below 0", Cut::Diffusion, 2, 1,
     // B 6: code 1 (L1 = 8), e = -2, so 7e = -14 goes right. B 5: a = -14,
     // (-14 + 8) >> 4 = -1, v = 4, a tie: 0 (dividing towards 0 would give 5 and 1).
     {6, 0, 0, 5, 0, 0},
     {0x0001, 0x0000}},

    {"diffusion: the value is clamped at 255 before its error is taken", Cut::Diffusion, 3, 1,
     // B 251: a tie, 30, e = +4, 7e = 28. B 255: (28 + 8) >> 4 = 2, v = 257, clamped
     // to 255: 31 with e = 0. B 251: 30 again (unclamped, e = 2 would make it 252: 31).
     {251, 0, 0, 255, 0, 0, 251, 0, 0},
     {0x001E, 0x001F, 0x001E}},

    {"diffusion: the value is clamped at 0 before its error is taken", Cut::Diffusion, 3, 1,
     // B 29: L3 = 24 (5), L4 = 33 (4): 4, e = -4, 7e = -28. B 0: (-28 + 8) >> 4 = -2,
     // clamped to 0: 0 with e = 0. B 5: 1 (unclamped, e = -2 would make it 4: 0).
     {29, 0, 0, 0, 0, 0, 5, 0, 0},
     {0x0004, 0x0000, 0x0001}},

    {"diffusion: 3, 5 and 1 sixteenths below, the odd row right to left", Cut::Diffusion, 3, 2,
     // Row 0, left to right, blue and red alike: 0, then 12 (a tie: 1, e = +4,
     // giving 28 right, 12 below-left, 20 below, 4 below-right), then 0 with
     // a = 28: v = 2, 0, e = +2 (6 below-left, 10 below). Row 1 then holds 12, 26
     // and 14 sixteenths, and runs right to left:
     //   col 2 first: 3 + ((14 + 8) >> 4) = 4, a tie: 0, e = 4, 28 to the left;
     //   col 1: 1 + ((26 + 28 + 8) >> 4) = 4: 0, e = 4, 28 to the left;
     //   col 0: 2 + ((12 + 28 + 8) >> 4) = 5: 1.
     // Run left to right instead, row 1 would be 0 0 1.
     {0, 0, 0, 12, 0, 12, 0, 0, 0, /**/ 2, 0, 2, 1, 0, 1, 3, 0, 3},
     {wordOf(0, 0, 0), wordOf(1, 0, 1), wordOf(0, 0, 0), /**/ wordOf(1, 0, 1), wordOf(0, 0, 0), wordOf(0, 0, 0)}},

    {"diffusion: one column passes 5 sixteenths down; green has 6 bits", Cut::Diffusion, 1, 3,
     // G 2: L0 = 0, L1 = 4, a tie: 0, e = +2, 5e = 10 below. G 1: (10 + 8) >> 4 = 1,
     // v = 2: 0 again, e = 2. G 3: 3 + 1 = 4: 1. B 12: 1, e = 4, 20 below; B 4:
     // 4 + 1 = 5: 1, e = -3, -15 below; B 3: 3 + ((-15 + 8) >> 4) = 2: 0.
     {12, 2, 0, /**/ 4, 1, 0, /**/ 3, 3, 0},
     {wordOf(1, 0, 0), wordOf(1, 0, 0), wordOf(0, 1, 0)}},
};

TEST(CutFixtures, EachCutGivesTheWordsWorkedOutByHand)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.what);
        Picture source(f.width, f.height, 3, 1);
        for (std::int32_t y = 0; y < f.height; ++y)
            for (std::int32_t x = 0; x < f.width; ++x) {
                const std::size_t i = (std::size_t(y) * f.width + x) * 3;
                source.setPixel(x, y, f.bgr[i], f.bgr[i + 1], f.bgr[i + 2]);
            }
        for (const Kernel kernel : {Kernel::Scalar, colour::fastestKernel()})
            EXPECT_EQ(cutWords(source, f.cut, kernel), f.words);
    }
}

// The definitions' words for every value and threshold, so that large pictures
// can be checked pixel by pixel.
struct DefinedCodes {
    std::uint8_t exact[2][256], rounded[2][256], ordered[2][64][256];  // [0]: 5 bits, [1]: 6

    DefinedCodes()
    {
        for (int d = 0; d < 2; ++d)
            for (int v = 0; v < 256; ++v) {
                exact[d][v] = std::uint8_t(colour::exactCode(v, 5 + d));
                rounded[d][v] = std::uint8_t(colour::roundedCode(v, 5 + d));
                for (int t = 0; t < 64; ++t)
                    ordered[d][t][v] = std::uint8_t(colour::orderedCode(v, 5 + d, t));
            }
    }
    std::uint16_t word(Cut cut, const std::uint8_t* bgr, std::int32_t x, std::int32_t y) const
    {
        const int t = colour::orderedThreshold(x, y);
        const auto& five = cut == Cut::Ordered ? ordered[0][t] : cut == Cut::Rounded ? rounded[0] : exact[0];
        const auto& six = cut == Cut::Ordered ? ordered[1][t] : cut == Cut::Rounded ? rounded[1] : exact[1];
        return wordOf(five[bgr[0]], six[bgr[1]], five[bgr[2]]);
    }
};

const DefinedCodes& definedCodes()
{
    static const DefinedCodes codes;
    return codes;
}

const Cut kTableCuts[] = {Cut::Exact, Cut::Rounded, Cut::Ordered};

const char* nameOf(Cut cut)
{
    switch (cut) {
    case Cut::Exact:
        return "exact";
    case Cut::Rounded:
        return "rounded";
    case Cut::Ordered:
        return "ordered";
    default:
        return "diffusion";
    }
}

// Every value under each of the 64 thresholds: column x has value x / 8 in every
// channel, so each value fills one 8 × 8 block.
TEST(CutProperties, OrderedCodesAreAlwaysOneOfTheTwoNearest)
{
    Picture source(2048, 8, 3);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 2048; ++x)
            source.setPixel(x, y, x / 8, x / 8, x / 8);
    const auto words = cutWords(source, Cut::Ordered);
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(testing::Message() << "v " << v);
        int upper[2] = {0, 0};  // of 64 pixels, how many took the upper code
        for (std::int32_t i = 0; i < 64; ++i) {
            const std::uint16_t word = words[std::size_t(i / 8) * 2048 + std::size_t(8 * v + i % 8)];
            const int codes[2] = {word & 31, word >> 5 & 63};
            ASSERT_EQ(word >> 11, codes[0]) << "blue and red alike";
            for (int d = 0; d < 2; ++d) {
                const int lo = colour::codeAtOrBelow(v, 5 + d);
                ASSERT_TRUE(codes[d] == lo || codes[d] == lo + 1) << codes[d];
                upper[d] += codes[d] - lo;
            }
        }
        // Over the 64 thresholds, the share of upper codes is where v lies
        // between the two levels, to within half a threshold's step.
        for (int d = 0; d < 2; ++d) {
            const int lo = colour::codeAtOrBelow(v, 5 + d);
            if (lo == colour::largestCode(5 + d))
                continue;
            const double place = double(v - colour::shownLevel(lo, 5 + d)) /
                                 (colour::shownLevel(lo + 1, 5 + d) - colour::shownLevel(lo, 5 + d));
            EXPECT_NEAR(upper[d] / 64.0, place, 0.5 / 64 + 1e-9) << (d ? "green" : "blue");
        }
    }
}

// The gap between each 8 × 8 block's mean shown level and its source's mean, in
// levels (255/31 or 255/63), averaged over the blocks, per channel.
std::vector<double> meanBlockMiss(Picture& source, const std::vector<std::uint16_t>& words)
{
    std::vector<double> miss(3, 0.0);
    int blocks = 0;
    for (std::int32_t by = 0; by < source.height; by += 8)
        for (std::int32_t bx = 0; bx < source.width; bx += 8, ++blocks)
            for (int c = 0; c < 3; ++c) {
                const int bits = c == 1 ? 6 : 5;
                const int shift = c == 0 ? 0 : c == 1 ? 5 : 11;
                double shown = 0, wanted = 0;
                for (std::int32_t y = by; y < by + 8; ++y)
                    for (std::int32_t x = bx; x < bx + 8; ++x) {
                        const int code = words[std::size_t(y) * source.width + x] >> shift & colour::largestCode(bits);
                        shown += colour::shownLevel(code, bits);
                        wanted += source.at(x, y)[c];
                    }
                miss[c] += std::abs(shown - wanted) / 64 / (255.0 / colour::largestCode(bits));
            }
    for (double& m : miss)
        m /= blocks;
    return miss;
}

TEST(CutProperties, DitheringKeepsAGradientsBlocksAtTheirMeanLevel)
{
    // Blue rises to the right, green down and to the right, red down and to the left.
    constexpr std::int32_t kWidth = 512, kHeight = 64;
    Picture source(kWidth, kHeight, 3, 3);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            source.setPixel(x, y, x * 255 / (kWidth - 1), (x + 2 * y) * 255 / (kWidth + 2 * kHeight - 3),
                            (kWidth - 1 - x + 4 * y) * 255 / (kWidth + 4 * kHeight - 5));
    struct Expectation {
        Cut cut;
        double below, above;  // the mean miss lies between these
    };
    // As measured on this gradient: the exact cut misses by 0.18-0.27 of a level,
    // rounding by 0.05-0.13, the ordered dither by 0.017-0.032 and diffusion by
    // 0.011-0.015. The cuts that don't dither show that the measure sees them.
    const Expectation expectations[] = {{Cut::Ordered, 0, 0.05}, {Cut::Diffusion, 0, 0.05},
                                        {Cut::Exact, 0.15, 0.5}, {Cut::Rounded, 0.04, 0.2}};
    for (const Expectation& e : expectations) {
        const auto miss = meanBlockMiss(source, cutWords(source, e.cut));
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(miss[c], e.below) << nameOf(e.cut) << " channel " << c;
            EXPECT_LT(miss[c], e.above) << nameOf(e.cut) << " channel " << c;
        }
    }
}

// Pictures of every shape the row walking treats apart: one pixel wide to wider
// than a batch, rows back to back or padded, top-down or bottom-up, each pixel
// against the definitions, with every kernel.
TEST(CutPictures, EveryShapeAndLayoutGivesTheDefinedWords)
{
    const std::pair<std::int32_t, std::int32_t> shapes[] = {{1, 9000}, {2, 4500}, {3, 3001}, {4, 2500}, {5, 999},
                                                            {8, 600},  {31, 200}, {100, 50}, {300, 40}, {513, 20},
                                                            {2049, 9}, {4100, 3}, {9000, 1}};
    struct Layout {
        int sourcePadding;  // -1: to a multiple of 4, as bitmaps keep rows
        bool bottomUp;
        int targetPadding;
    };
    const Layout layouts[] = {{0, false, 0}, {-1, false, -1}, {5, true, 2}};
    for (const auto& [w, h] : shapes)
        for (const Layout& layout : layouts) {
            const int sourcePadding = layout.sourcePadding < 0 ? (4 - w * 3 % 4) % 4 : layout.sourcePadding;
            const int targetPadding = layout.targetPadding < 0 ? (4 - w * 2 % 4) % 4 : layout.targetPadding;
            Picture source = filledWithNoise(w, h, sourcePadding, layout.bottomUp, std::uint32_t(w * 7 + h));
            for (const Cut cut : kTableCuts)
                for (const Kernel kernel : colour::kKernels) {
                    if (!colour::kernelRuns(kernel))
                        continue;
                    SCOPED_TRACE(testing::Message() << w << " x " << h << " padding " << sourcePadding << "/"
                                                    << targetPadding << (layout.bottomUp ? " bottom-up " : " ")
                                                    << nameOf(cut) << " kernel " << int(kernel));
                    const auto words = cutWords(source, cut, kernel, targetPadding);
                    for (std::int32_t y = 0; y < h; ++y)
                        for (std::int32_t x = 0; x < w; ++x)
                            ASSERT_EQ(words[std::size_t(y) * w + x], definedCodes().word(cut, source.at(x, y), x, y))
                                << x << "," << y;
                }
        }
}

TEST(CutPictures, TheExactCutIsTheReductionAndComposition)
{
    Picture source = filledWithNoise(333, 77, 1, true, 5);
    colour::PictureState state;
    state.ReducePicture(source.source());
    Picture composed(333, 77, 2, 2);
    colour::ComposePicture(state, composed.target());
    EXPECT_EQ(cutWords(source, Cut::Exact), composed.words());
}

// Noise whose every byte lies within 5 of 0 or of 255, where values are clamped.
Picture filledWithExtremes(std::int32_t w, std::int32_t h, std::uint32_t seed)
{
    Picture picture = filledWithNoise(w, h, 1, false, seed);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::uint8_t* p = picture.at(0, y); p != picture.at(0, y) + std::ptrdiff_t(w) * 3; ++p)
            *p = std::uint8_t(*p & 0x80 ? 250 + *p % 6 : *p % 6);
    return picture;
}

TEST(CutPictures, DiffusionMatchesItsDefinitionOnEveryShapeWithEveryKernel)
{
    for (const Kernel kernel : colour::kKernels) {
        if (!colour::kernelRuns(kernel))
            continue;
        SCOPED_TRACE(testing::Message() << "kernel " << int(kernel));
        const std::pair<std::int32_t, std::int32_t> shapes[] = {{1, 1},   {1, 300}, {300, 1},  {2, 50},  {3, 40},
                                                                {37, 23}, {64, 65}, {255, 5}, {256, 4}, {257, 3},
                                                                {530, 5}, {600, 7}, {1000, 2}};
        for (const auto& [w, h] : shapes) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            Picture source = filledWithNoise(w, h, 3, h % 2 == 1, std::uint32_t(w + h));
            ASSERT_EQ(cutWords(source, Cut::Diffusion, kernel), diffusedPlainly(source));
            Picture extremes = filledWithExtremes(w, h, std::uint32_t(w * h));
            ASSERT_EQ(cutWords(extremes, Cut::Diffusion, kernel), diffusedPlainly(extremes));
        }
        // Every width through the kernels' steps, on odd heights: the last row runs
        // left to right and keeps no error.
        for (std::int32_t w = 0; w <= 130; ++w) {
            SCOPED_TRACE(testing::Message() << "width " << w);
            Picture source = filledWithNoise(w, 3 + w % 4 / 2 * 2, 2, false, std::uint32_t(7 * w));
            ASSERT_EQ(cutWords(source, Cut::Diffusion, kernel), diffusedPlainly(source));
            Picture extremes = filledWithExtremes(w, 5, std::uint32_t(w));
            ASSERT_EQ(cutWords(extremes, Cut::Diffusion, kernel), diffusedPlainly(extremes));
        }
        // Black and white take no error: clamped, their values are levels.
        for (const int v : {0, 255}) {
            Picture flat(40, 9, 3, 1);
            for (std::int32_t y = 0; y < 9; ++y)
                std::fill_n(flat.at(0, y), 40 * 3, std::uint8_t(v));
            EXPECT_EQ(cutWords(flat, Cut::Diffusion, kernel), std::vector<std::uint16_t>(40 * 9, v ? 0xFFFF : 0));
        }
    }
}

TEST(CutPictures, EmptyPicturesWriteNothingAndSizesMustMatch)
{
    for (const Cut cut : {Cut::Exact, Cut::Rounded, Cut::Ordered, Cut::Diffusion}) {
        std::uint8_t guard[8];
        std::fill(std::begin(guard), std::end(guard), kGuard);
        colour::cutPicture({0, 5, nullptr, 0}, {0, 5, guard, 2}, cut);
        colour::cutPicture({5, 0, nullptr, 0}, {5, 0, guard, 10}, cut);
        EXPECT_TRUE(std::all_of(std::begin(guard), std::end(guard), [](std::uint8_t b) { return b == kGuard; }));

        const std::uint8_t pixel[3] = {1, 2, 3};
        EXPECT_THROW(colour::cutPicture({1, 1, pixel, 3}, {2, 1, guard, 4}, cut), std::invalid_argument);
        EXPECT_THROW(colour::cutPicture({1, 1, pixel, 3}, {1, 2, guard, 2}, cut), std::invalid_argument);
    }
}

struct Variant {
    Kernel kernel;
    Stores stores;
    const char* name;
};

const Variant kVariants[] = {
    {Kernel::Ssse3, Stores::Cached, "Ssse3"},
    {Kernel::Ssse3, Stores::Streaming, "Ssse3Streaming"},
    {Kernel::Avx2, Stores::Cached, "Avx2"},
    {Kernel::Avx2, Stores::Streaming, "Avx2Streaming"},
    {Kernel::Neon, Stores::Cached, "Neon"},
    {Kernel::Neon, Stores::Streaming, "NeonStreaming"},
};

class CutRows : public testing::TestWithParam<Variant> {
public:
    void SetUp() override
    {
        if (!colour::kernelRuns(GetParam().kernel))
            GTEST_SKIP() << "this CPU can't run the kernel";
    }
};

// Every width through the vector steps and the scalar tail, written at every
// offset from a cache line, from a source at every offset from a vector; the
// source is exactly one row long, so AddressSanitizer sees any over-read.
TEST_P(CutRows, EveryWidthAndOffsetMatchesTheScalarRow)
{
    constexpr std::size_t kSlack = 64;
    for (const Cut cut : kTableCuts)
        for (std::int32_t width = 0; width <= 130; ++width) {
            const std::int32_t y = width % 8;
            const auto row = noise(std::size_t(width) * 3 + 32, std::uint32_t(width));
            std::vector<std::uint8_t> expected(std::size_t(width) * 2);
            colour::cutRowWith(Kernel::Scalar, Stores::Cached, cut, row.data(), expected.data(), width, y);
            for (std::size_t offset = 0; offset < kSlack; ++offset) {
                SCOPED_TRACE(testing::Message() << nameOf(cut) << " width " << width << " offset " << offset);
                const std::vector<std::uint8_t> source(row.begin() + std::ptrdiff_t(offset % 32),
                                                       row.begin() + std::ptrdiff_t(offset % 32) + width * 3);
                std::vector<std::uint8_t> buffer(2 * kSlack + expected.size() + kSlack, kGuard);
                const auto misalignment = reinterpret_cast<std::uintptr_t>(buffer.data()) % kSlack;
                const std::size_t start = kSlack - misalignment + offset;
                std::vector<std::uint8_t> scalar(std::size_t(width) * 2);
                colour::cutRowWith(Kernel::Scalar, Stores::Cached, cut, source.data(), scalar.data(), width, y);
                colour::cutRowWith(GetParam().kernel, GetParam().stores, cut, source.data(), buffer.data() + start, width, y);
                colour::streamingDone();

                ASSERT_TRUE(std::equal(scalar.begin(), scalar.end(), buffer.begin() + std::ptrdiff_t(start)));
                for (std::size_t i = 0; i < buffer.size(); ++i) {
                    if (i < start || i >= start + scalar.size()) {
                        ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
                    }
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CutRows, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& v) { return std::string(v.param.name); });

}  // namespace
