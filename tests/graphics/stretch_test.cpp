// Which source pixels a stretched picture area shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "pixel_data.h"
#include "stretch.h"

namespace {

using classlib::nearestSource;
using classlib::PaintRegion;
using classlib::paintStretched;

TEST(NearestSource, TakesThePixelUnderEachTargetCentre)
{
    struct Case {
        std::int64_t dst, dstLength, srcLength;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0, 4, 4, 0}, {3, 4, 4, 3},                          // same size: identity
        {0, 4, 2, 0}, {1, 4, 2, 0}, {2, 4, 2, 1}, {3, 4, 2, 1},  // doubled: each pixel twice
        {0, 2, 4, 1}, {1, 2, 4, 3},                          // halved: centres at 1 and 3 pick 1 and 3
        {0, 320, 1, 0}, {319, 320, 1, 0},                    // one pixel fills the area
        {0, 3, 2, 0}, {1, 3, 2, 1}, {2, 3, 2, 1},
        // A 48-megapixel side: no overflow, last target pixel stays inside.
        {319, 320, 8000, 7987}, {239, 240, 6000, 5987},
        {319, 320, 2147483647, 2144128203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst << " of " << c.dstLength << " from " << c.srcLength);
        EXPECT_EQ(nearestSource(c.dst, c.dstLength, c.srcLength), c.expected);
    }
}

// A 3 × 2 24-bit picture whose pixel (x, y) has red 10·x and green 10·y.
std::unique_ptr<classlib::TBitmap> makePicture()
{
    auto bitmap = std::make_unique<classlib::TBitmap>();
    bitmap->SetPixelFormat(classlib::pf24bit);
    bitmap->SetWidth(3);
    bitmap->SetHeight(2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = bitmap->ScanLine(y) + 3 * x;
            p[0] = 0;
            p[1] = static_cast<std::uint8_t>(10 * y);
            p[2] = static_cast<std::uint8_t>(10 * x);
        }
    return bitmap;
}

std::uint32_t colourOf(int x, int y)
{
    return 0xFF000000u | static_cast<std::uint32_t>(10 * x) << 16 | static_cast<std::uint32_t>(10 * y) << 8;
}

std::vector<std::uint32_t> paint(const classlib::PixelData& source, int dstWidth, int dstHeight, int x, int y,
                                 int width, int height, bool smooth = false)
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height), 0);
    paintStretched(source, dstWidth, dstHeight, {x, y, width, height, out.data(), width}, smooth);
    return out;
}

TEST(PaintStretched, EachTargetPixelTakesOneSourcePixel)
{
    const auto bitmap = makePicture();
    const auto out = paint(*bitmap->Pixels(), 6, 4, 0, 0, 6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(out[static_cast<std::size_t>(y * 6 + x)], colourOf(x / 2, y / 2)) << x << "," << y;
}

// A repaint of part of the area must match the same part of a whole paint.
TEST(PaintStretched, PartOfTheAreaMatchesTheWholePaint)
{
    const auto bitmap = makePicture();
    const auto whole = paint(*bitmap->Pixels(), 7, 5, 0, 0, 7, 5);
    const auto part = paint(*bitmap->Pixels(), 7, 5, 2, 1, 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(part[static_cast<std::size_t>(y * 4 + x)],
                      whole[static_cast<std::size_t>((y + 1) * 7 + x + 2)]);
}

TEST(PaintStretched, LeavesPixelsOutsideTheTargetAndEmptyPicturesAlone)
{
    const auto bitmap = makePicture();
    // The region hangs over the target's right and bottom edges by one pixel.
    const auto out = paint(*bitmap->Pixels(), 3, 2, 1, 1, 3, 2);
    EXPECT_EQ(out[0], colourOf(1, 1));
    EXPECT_EQ(out[1], colourOf(2, 1));
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 0u);

    classlib::TBitmap empty;
    for (const std::uint32_t v : paint(*empty.Pixels(), 4, 4, 0, 0, 4, 4))
        EXPECT_EQ(v, 0u);
}

TEST(PaintStretched, SmoothBlendsNeighboursAndKeepsFlatAreasExact)
{
    classlib::TBitmap pair;
    pair.SetPixelFormat(classlib::pf24bit);
    pair.SetWidth(2);
    pair.SetHeight(1);
    std::uint8_t* row = pair.ScanLine(0);
    row[2] = 0;    // pixel 0: black
    row[5] = 200;  // pixel 1: red 200
    const auto out = paint(*pair.Pixels(), 4, 1, 0, 0, 4, 1, true);
    EXPECT_EQ(out[0], 0xFF000000u);       // clamped to the first pixel
    EXPECT_EQ(out[3], 0xFFC80000u);       // clamped to the last
    EXPECT_GT(out[1] >> 16 & 0xFF, 0u);   // between the two
    EXPECT_LT(out[2] >> 16 & 0xFF, 200u);

    classlib::TBitmap flat;
    flat.SetPixelFormat(classlib::pf24bit);
    flat.SetWidth(5);
    flat.SetHeight(3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x)
            flat.ScanLine(y)[x] = 77;
    for (const std::uint32_t v : paint(*flat.Pixels(), 11, 7, 0, 0, 11, 7, true))
        EXPECT_EQ(v, 0xFF4D4D4Du);
}

}  // namespace
