// The 5-6-5 words as C source, a C header, raw words in both byte orders and a
// bitmap: exact bytes for a small picture, names made C identifiers, and
// failures that write nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/reader.h"
#include "graphics/bitmap.h"
#include "graphics/exception.h"
#include "graphics/word_file.h"
#include "pixel_data.h"

using namespace classlib;

namespace {

// 3 × 2, rows from the top: white, red, green / blue, a word with every byte
// distinct, black.
const std::vector<std::vector<std::uint16_t>> kWords = {{0xFFFF, 0xF800, 0x07E0}, {0x001F, 0x1234, 0x0000}};

void fill(TBitmap& bitmap, const std::vector<std::vector<std::uint16_t>>& words)
{
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetHeight(static_cast<int>(words.size()));
    bitmap.SetWidth(static_cast<int>(words[0].size()));
    for (std::size_t y = 0; y < words.size(); ++y)
        for (std::size_t x = 0; x < words[y].size(); ++x) {
            std::uint8_t* p = bitmap.ScanLine(static_cast<int>(y)) + 2 * x;
            p[0] = static_cast<std::uint8_t>(words[y][x]);
            p[1] = static_cast<std::uint8_t>(words[y][x] >> 8);
        }
}

std::string written(const TBitmap& bitmap, WordFormat format, const WordFileNames& names)
{
    std::string out;
    WriteWords(bitmap, format, names, [&out](const void* bytes, std::size_t count) {
        out.append(static_cast<const char*>(bytes), count);
    });
    return out;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(WordFileTest, EachFormatWritesItsBytes)
{
    TBitmap bitmap;
    fill(bitmap, kWords);
    const WordFileNames names{"logo", "logo.bmp"};
    struct Case {
        WordFormat format;
        std::string bytes;
    };
    const Case cases[] = {
        {WordFormat::cSource,
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 RGB */\n"
         "#include <stdint.h>\n\n"
         "#define LOGO_WIDTH 3\n"
         "#define LOGO_HEIGHT 2\n\n"
         "const uint16_t logo[LOGO_HEIGHT * LOGO_WIDTH] = {\n"
         "    0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x0000,\n"
         "};\n"},
        {WordFormat::cHeader,
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 RGB */\n"
         "#ifndef LOGO_H\n#define LOGO_H\n\n"
         "#include <stdint.h>\n\n"
         "#define LOGO_WIDTH 3\n"
         "#define LOGO_HEIGHT 2\n\n"
         "static const uint16_t logo[LOGO_HEIGHT * LOGO_WIDTH] = {\n"
         "    0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x0000,\n"
         "};\n\n#endif\n"},
        {WordFormat::rawLittleEndian, std::string("\xFF\xFF\x00\xF8\xE0\x07\x1F\x00\x34\x12\x00\x00", 12)},
        {WordFormat::rawBigEndian, std::string("\xFF\xFF\xF8\x00\x07\xE0\x00\x1F\x12\x34\x00\x00", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(written(bitmap, c.format, names), c.bytes);
    }

    // The bitmap reads back as the same words, in the 5-6-5 format.
    const std::string file = written(bitmap, WordFormat::bitmap, names);
    const auto read = bmp::decode({reinterpret_cast<const std::byte*>(file.data()), file.size()});
    ASSERT_EQ(read->format, pf16bit);
    for (std::size_t y = 0; y < kWords.size(); ++y)
        for (std::size_t x = 0; x < kWords[y].size(); ++x)
            EXPECT_EQ(read->row(static_cast<int>(y))[2 * x] | read->row(static_cast<int>(y))[2 * x + 1] << 8,
                      kWords[y][x]);
}

TEST(WordFileTest, LongPicturesRunTwelveWordsALineAndNamesStayInsideTheComment)
{
    TBitmap bitmap;
    fill(bitmap, {std::vector<std::uint16_t>(13, 0x0001), std::vector<std::uint16_t>(13, 0x0002)});
    const std::string c = written(bitmap, WordFormat::cSource, {"x", "a*/b\nc.bmp"});
    EXPECT_EQ(c.substr(0, c.find('\n')), "/* a* /b?c.bmp, 13 x 2, 16-bit 5-6-5 RGB */");
    const std::string lines = c.substr(c.find("{\n") + 2);
    EXPECT_EQ(lines, std::string("    ") + [] {
        std::string words;
        for (int i = 0; i < 26; ++i)
            words += std::string(i % 12 == 0 ? "" : " ") + (i < 13 ? "0x0001," : "0x0002,") +
                     (i % 12 == 11 ? "\n    " : "");
        return words;
    }() + "\n};\n");
}

TEST(WordFileTest, FileNamesBecomeCIdentifiers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"logo.bmp", "logo"},
        {"/home/me/pictures/Logo_2.BMP", "Logo_2"},
        {"2-logo.bmp", "picture_2_logo"},
        {"my photo.bmp", "my_photo"},
        {"my  -- photo.v2.bmp", "my_photo_v2"},
        {"int.bmp", "int_"},
        {"static.h", "static_"},
        {"\xC3\x96lfarbe-\xE6\x97\xA5\xE6\x9C\xAC.bmp", "lfarbe"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.bmp", "picture"},
        {"C:\\pictures\\_x_.bmp", "x"},
        {".bmp", "bmp"},
    };
    for (const auto& [file, identifier] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(cIdentifier(file), identifier);
        EXPECT_TRUE(isCIdentifier(cIdentifier(file)));
    }
    for (const char* bad : {"", "2x", "int", "a-b", "a b", "_Bool", "\xC3\x96l"})
        EXPECT_FALSE(isCIdentifier(bad)) << bad;
}

TEST(WordFileTest, FailuresWriteNothingAndKeepTheFileThere)
{
    const std::string path = ::testing::TempDir() + "word_file_test_target";
    std::ofstream(path) << "old";
    TBitmap words;
    fill(words, kWords);
    TBitmap colours;  // 24 bits: no words to write
    colours.SetWidth(2);
    colours.SetHeight(2);
    const TBitmap empty;
    struct Case {
        const char* name;
        const TBitmap& picture;
        WordFormat format;
        const char* symbol;
        const char* reason;
    };
    const Case cases[] = {
        {"24-bit picture", colours, WordFormat::rawLittleEndian, "x", "the picture is not a 16-bit 5-6-5 picture"},
        {"empty picture", empty, WordFormat::bitmap, "x", "the picture is not a 16-bit 5-6-5 picture"},
        {"symbol not an identifier", words, WordFormat::cHeader, "2x", "\"2x\" is not a C identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SaveWords(c.picture, c.format, {c.symbol, "x.bmp"}, path);
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Could not save \"" + path + "\": " + c.reason);
        }
        EXPECT_EQ(readAll(path), "old");
    }
    SaveWords(words, WordFormat::rawBigEndian, {"x", "x.bmp"}, path);
    EXPECT_EQ(readAll(path).size(), 12u);
    std::remove(path.c_str());
}

// Pictures 1 to 4 words wide, with more rows than one write gathers, and one
// long row: raw words in both orders and the bitmap's rows, bottom-up and
// padded with zeros, hold every word in its place.
TEST(WordFileTest, NarrowAndFlatPicturesKeepEveryWord)
{
    for (const auto& [width, height] : {std::pair{1, 600'000}, {2, 300'000}, {3, 200'000}, {4, 150'000}, {300'000, 1}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf16bit);
        bitmap.SetHeight(height);
        bitmap.SetWidth(width);
        const auto word = [](int x, int y) { return static_cast<std::uint16_t>((x * 40503u + y * 2654435761u) >> 7); };
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x) {
                row[2 * x] = static_cast<std::uint8_t>(word(x, y));
                row[2 * x + 1] = static_cast<std::uint8_t>(word(x, y) >> 8);
            }
            for (std::ptrdiff_t i = 2 * width; i < bitmap.RowBytes(); ++i)
                row[i] = 0xEE;  // padding that must not be written
        }
        std::string little, big;
        const std::size_t stride = (2 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
        std::string rows(stride * static_cast<std::size_t>(height), '\0');
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto w = word(x, y);
                little += static_cast<char>(w & 0xFF);
                little += static_cast<char>(w >> 8);
                big += static_cast<char>(w >> 8);
                big += static_cast<char>(w & 0xFF);
                const std::size_t at = static_cast<std::size_t>(height - 1 - y) * stride + 2 * static_cast<std::size_t>(x);
                rows[at] = static_cast<char>(w & 0xFF);
                rows[at + 1] = static_cast<char>(w >> 8);
            }
        const WordFileNames names{"narrow", "narrow.bmp"};
        EXPECT_TRUE(written(bitmap, WordFormat::rawLittleEndian, names) == little);
        EXPECT_TRUE(written(bitmap, WordFormat::rawBigEndian, names) == big);
        const std::string file = written(bitmap, WordFormat::bitmap, names);
        ASSERT_GT(file.size(), rows.size());
        EXPECT_TRUE(file.substr(file.size() - rows.size()) == rows);
    }
}
