/*
 * Checks how TBitmap behaves in memory: resizing, changing format, sharing pixels after Assign,
 * reporting changes and widening narrow channels to 8 bits. Height and width are set one at a
 * time, so a bitmap passes through a stage where one side is still zero and there are no pixels.
 * Contents are read and written through ScanLine, while Pixels exposes the masks and shows whether
 * two bitmaps share their data.
 */
#include "graphics/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/exception.h"
#include "pixel_data.h"

using namespace classlib;

namespace {

std::uint16_t word16(const TBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.ScanLine(y) + 2 * x;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

TEST(BitmapTest, NewBitmapIsEmpty)
{
    TBitmap bitmap;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_THROW(bitmap.ScanLine(0), Exception);
}

TEST(BitmapTest, HeightThenWidthKeeps565WithBlackPaddedRows)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf16bit);
    // The width is still zero here, so the format has to be remembered without any pixels to carry
    // it.
    bitmap.SetHeight(3);
    bitmap.SetWidth(3);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
    EXPECT_EQ(bitmap.RowBytes(), 8);  // 6 bytes padded to 8
    const auto data = bitmap.Pixels();
    EXPECT_EQ(data->red.mask, 0xF800u);
    EXPECT_EQ(data->green.mask, 0x07E0u);
    EXPECT_EQ(data->blue.mask, 0x001Fu);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(word16(bitmap, x, y), 0);
}

TEST(BitmapTest, ResizeKeepsPixelsThatFitAndBlackensNewOnes)
{
    TBitmap bitmap;
    bitmap.SetHeight(2);
    bitmap.SetWidth(2);
    // Six bytes are two pixels of three bytes each, the whole visible row. Byte 6 is thus the
    // first byte of the column added below and must be black.
    std::memset(bitmap.ScanLine(0), 0xAB, 6);
    std::memset(bitmap.ScanLine(1), 0xCD, 6);
    bitmap.SetWidth(3);
    bitmap.SetHeight(3);
    EXPECT_EQ(bitmap.ScanLine(0)[5], 0xAB);
    EXPECT_EQ(bitmap.ScanLine(0)[6], 0);
    EXPECT_EQ(bitmap.ScanLine(1)[0], 0xCD);
    EXPECT_EQ(bitmap.ScanLine(2)[0], 0);
}

TEST(BitmapTest, AssignSharesUntilAWriteThenSourceMayDie)
{
    TBitmap target;
    {
        // Created with new so that it can be destroyed before the final checks, which prove that
        // target doesn't depend on it.
        auto* source = new TBitmap;
        source->SetHeight(1);
        source->SetWidth(1);
        source->ScanLine(0)[0] = 7;
        target.Assign(source);
        EXPECT_EQ(target.Pixels(), source->Pixels());
        target.ScanLine(0)[0] = 9;  // makes target private
        EXPECT_NE(target.Pixels(), source->Pixels());
        EXPECT_EQ(source->ScanLine(0)[0], 7);
        delete source;
    }
    EXPECT_EQ(target.ScanLine(0)[0], 9);
    EXPECT_EQ(target.Width(), 1);
}

TEST(BitmapTest, OnChangeFiresForSizeFormatAndAssign)
{
    TBitmap bitmap;
    int changes = 0;
    bitmap.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &bitmap);
        ++changes;
    };
    // Counts as a change although the height is zero and no pixel exists yet; assigning the empty
    // bitmap below counts too, which makes four.
    bitmap.SetWidth(2);
    bitmap.SetHeight(2);
    bitmap.SetPixelFormat(pf16bit);
    TBitmap other;
    bitmap.Assign(&other);
    EXPECT_EQ(changes, 4);
}

TEST(BitmapTest, TooLargePictureFailsInPlainWordsAndChangesNothing)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf16bit);
    // Succeeds because the width is zero. Only the SetWidth that follows asks for 70000 * 70000 *
    // 2 = 9.8 billion bytes, so its failure must leave the height at 70000.
    bitmap.SetHeight(70000);
    try {
        bitmap.SetWidth(70000);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Picture too large: 70000 x 70000 pixels at 16 bits"), std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 70000);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
}

TEST(BitmapTest, ConvertingTo24WidensByBitReplication)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetHeight(1);
    bitmap.SetWidth(2);
    std::uint8_t* row = bitmap.ScanLine(0);
    // (red 31, green 32, blue 1) and (red 1, green 63, blue 16).
    const std::uint16_t words[2] = {31 << 11 | 32 << 5 | 1, 1 << 11 | 63 << 5 | 16};
    std::memcpy(row, words, sizeof words);
    bitmap.SetPixelFormat(pf24bit);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    // Fetched again, because the earlier pointer belongs to the 16-bit rows.
    const std::uint8_t* out = bitmap.ScanLine(0);
    // In blue, green, red order. Blue 1 is 00001 and becomes 00001000 = 0x08, green 32 is 100000
    // and becomes 10000010 = 130, and blue 16 is 10000 and becomes 10000100 = 0x84.
    const std::uint8_t expected[6] = {0x08, 130, 255, 0x84, 255, 0x08};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

TEST(BitmapTest, WidenChannelMatchesBitReplication)
{
    EXPECT_EQ(widenChannel(31, 5), 255u);
    EXPECT_EQ(widenChannel(32, 6), 130u);
    EXPECT_EQ(widenChannel(1, 1), 255u);
    // The bits 101 repeat until eight are filled: 101 101 10.
    EXPECT_EQ(widenChannel(5, 3), 0b10110110u);
    EXPECT_EQ(widenChannel(2, 2), 0xAAu);
    EXPECT_EQ(widenChannel(0x3FF, 10), 0xFFu);
    // A channel wider than 8 bits keeps its top eight: 0x200 >> 2 = 0x80.
    EXPECT_EQ(widenChannel(0x200, 10), 0x80u);
    // A channel without bits gives 0, so a width of zero must not trap the repetition in an
    // endless loop.
    EXPECT_EQ(widenChannel(0, 0), 0u);
}
