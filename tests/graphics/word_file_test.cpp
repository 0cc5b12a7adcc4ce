// The 5-6-5 words as C source, a C header, raw words in both byte orders and a
// bitmap: exact bytes for a small picture in each layout, names made C
// identifiers, failures that write nothing, and files left alone that already
// hold the bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

// Gives the bitmap one 16-bit pixel per word, with words[0] as the top row. There must be at least
// one row, and the rows must be equally long, because the width comes from the first row alone.
void fill(TBitmap& bitmap, const std::vector<std::vector<std::uint16_t>>& words)
{
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetHeight(static_cast<int>(words.size()));
    bitmap.SetWidth(static_cast<int>(words[0].size()));
    for (std::size_t y = 0; y < words.size(); ++y)
        for (std::size_t x = 0; x < words[y].size(); ++x) {
            // Pixel x starts at byte 2 * x. Storing the low byte and then the high byte by hand
            // gives the same memory on any host: 0x1234 becomes 0x34, 0x12.
            std::uint8_t* p = bitmap.ScanLine(static_cast<int>(y)) + 2 * x;
            p[0] = static_cast<std::uint8_t>(words[y][x]);
            p[1] = static_cast<std::uint8_t>(words[y][x] >> 8);
        }
}

// Joins whatever pieces WriteWords hands to its sink, so the tests compare the whole output and do
// not depend on how the writer splits it.
std::string written(const TBitmap& bitmap, WordFormat format, const WordFileNames& names,
                    const WordOptions& options = {})
{
    std::string out;
    WriteWords(
        bitmap, format, names,
        [&out](const void* bytes, std::size_t count) { out.append(static_cast<const char*>(bytes), count); }, options);
    return out;
}

// Reads in binary mode so that line ends are not translated on Windows. A file that cannot be
// opened reads as an empty string.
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
    // The raw strings are built with an explicit length of 12, because they contain zero bytes
    // that would end a plain C string early. The word 0x1234 shows the two orders: 34 12 in
    // little-endian, 12 34 in big-endian.
    const Case cases[] = {
        {WordFormat::cSource,
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 RGB, exact cut, native byte order */\n"
         "#include <stdint.h>\n\n"
         "#define LOGO_WIDTH 3\n"
         "#define LOGO_HEIGHT 2\n\n"
         "const uint16_t logo[LOGO_HEIGHT * LOGO_WIDTH] = {\n"
         "    0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x0000,\n"
         "};\n"},
        {WordFormat::cHeader,
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 RGB, exact cut, native byte order */\n"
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
    // This has to stop the test on failure, because the loop below reads two bytes per pixel,
    // which only fits a 16-bit picture.
    ASSERT_EQ(read->format, pf16bit);
    // The decoded rows are compared from the top, as kWords lists them. The high byte is shifted
    // before the two are joined, since << binds tighter than |.
    for (std::size_t y = 0; y < kWords.size(); ++y)
        for (std::size_t x = 0; x < kWords[y].size(); ++x)
            EXPECT_EQ(read->row(static_cast<int>(y))[2 * x] | read->row(static_cast<int>(y))[2 * x + 1] << 8,
                      kWords[y][x]);
}

// Channel order changes the words in every layout tried here, while the byte swap shows only in
// the C text: a raw format already fixes its own byte order. The kind of cut changes nothing but
// the opening comment, as the picture holds 5-6-5 words from the start.
TEST(WordFileTest, LayoutsSwapChannelsAndBytesAsTheDeviceTakesThem)
{
    TBitmap bitmap;
    fill(bitmap, kWords);
    const WordFileNames names{"logo", "logo.bmp"};
    // kWords with red and blue traded (0x1234: R 2, G 17, B 20 gives 0xA222), and each byte-swapped.
    const char* const bgrWords = "0xFFFF, 0x001F, 0x07E0, 0xF800, 0xA222, 0x0000,";
    struct Case {
        const char* name;
        WordFormat format;
        WordOptions options;
        std::string firstLine;  // C files only
        std::string words;      // the array's one line, or the raw bytes
    };
    // With both options set, the channels trade places first and the bytes second: 0x1234 becomes
    // 0xA222 and then 0x22A2.
    const Case cases[] = {
        {"bgr", WordFormat::cSource, {colour::Cut::Exact, true, false},
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 BGR, exact cut, native byte order */", bgrWords},
        {"swapped", WordFormat::cHeader, {colour::Cut::Rounded, false, true},
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 RGB, rounded to the nearest level, bytes swapped */",
         "0xFFFF, 0x00F8, 0xE007, 0x1F00, 0x3412, 0x0000,"},
        {"bgr swapped", WordFormat::cSource, {colour::Cut::Ordered, true, true},
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 BGR, ordered dither, bytes swapped */",
         "0xFFFF, 0x1F00, 0xE007, 0x00F8, 0x22A2, 0x0000,"},
        {"diffusion named", WordFormat::cSource, {colour::Cut::Diffusion, false, false},
         "/* logo.bmp, 3 x 2, 16-bit 5-6-5 RGB, error diffusion, native byte order */",
         "0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x0000,"},
        {"raw-le bgr", WordFormat::rawLittleEndian, {colour::Cut::Exact, true, false}, "",
         std::string("\xFF\xFF\x1F\x00\xE0\x07\x00\xF8\x22\xA2\x00\x00", 12)},
        {"raw-be bgr", WordFormat::rawBigEndian, {colour::Cut::Exact, true, false}, "",
         std::string("\xFF\xFF\x00\x1F\x07\xE0\xF8\x00\xA2\x22\x00\x00", 12)},
        {"raw-le ignores swapping", WordFormat::rawLittleEndian, {colour::Cut::Exact, false, true}, "",
         std::string("\xFF\xFF\x00\xF8\xE0\x07\x1F\x00\x34\x12\x00\x00", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = written(bitmap, c.format, names, c.options);
        // An empty first line marks a raw case, where the whole output is compared because there
        // is no C text around the words.
        if (c.firstLine.empty()) {
            EXPECT_EQ(out, c.words);
            continue;
        }
        EXPECT_EQ(out.substr(0, out.find('\n')), c.firstLine);
        // Skips the brace and its newline, so the text compared runs from the indent of the
        // array's first line up to the newline before the closing brace.
        const std::size_t open = out.find("{\n") + 2;
        EXPECT_EQ(out.substr(open, out.find("\n};") - open), "    " + c.words);
    }
}

TEST(WordFileTest, BgrBitmapSaysSoInItsMasks)
{
    TBitmap bitmap;
    fill(bitmap, kWords);
    // Writes the same picture as a bitmap and decodes it, with the channel order as the only
    // difference between the two calls.
    const auto decoded = [&](bool bgr) {
        const std::string file = written(bitmap, WordFormat::bitmap, {"x", "x.bmp"}, {colour::Cut::Exact, bgr, false});
        return bmp::decode({reinterpret_cast<const std::byte*>(file.data()), file.size()});
    };
    const auto rgb = decoded(false);
    const auto bgr = decoded(true);
    // Red now sits in the low five bits and blue in the top five; green keeps its place in the
    // middle.
    EXPECT_EQ(bgr->red.mask, 0x001Fu);
    EXPECT_EQ(bgr->green.mask, 0x07E0u);
    EXPECT_EQ(bgr->blue.mask, 0xF800u);
    // Blue-first words, and a viewer shows the colours the RGB file shows.
    EXPECT_EQ(bgr->row(0)[2] | bgr->row(0)[3] << 8, 0x001F);
    // Bytes 2 and 3 of a row are its second pixel. Here that is 0x1234, with red 2 and blue 20
    // traded: 20 << 11 | 17 << 5 | 2 is 0xA222.
    EXPECT_EQ(bgr->row(1)[2] | bgr->row(1)[3] << 8, 0xA222);
    // The words differ between the two files, but so do the masks that describe them, so each
    // pixel must come out as the same colour.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelRgb(*bgr, x, y), pixelRgb(*rgb, x, y)) << x << "," << y;
}

// The C writer's text against the plainest formatting of the same words, on a
// picture whose text spans several of the writer's buffers and whose odd width
// breaks lines inside rows.
TEST(WordFileTest, LargeArraysMatchPlainFormatting)
{
    // The fixed seed gives the same words on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // 1001 rows of 301 words make 301301 words. As 301 is 25 * 12 + 1, the line breaks move by one
    // word from each row to the next.
    std::vector<std::vector<std::uint16_t>> words(1001, std::vector<std::uint16_t>(301));
    for (auto& row : words)
        for (std::uint16_t& word : row)
            word = static_cast<std::uint16_t>(random());
    TBitmap bitmap;
    fill(bitmap, words);
    for (const bool bgr : {false, true})
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(std::string(bgr ? "bgr" : "rgb") + (swap ? " swapped" : ""));
            std::string expected;
            // Counts across rows and is not reset at the start of one, because the array's lines
            // take no notice of where the picture's rows end.
            int onLine = 0;
            for (const auto& row : words)
                for (std::uint16_t word : row) {
                    // Green stays, while the top and bottom five bits trade places: 0xF800 becomes
                    // 0x001F. This must come before the byte swap, after which the masks would
                    // pick out the wrong bits.
                    if (bgr)
                        word = static_cast<std::uint16_t>((word & 0x07E0) | word >> 11 | (word & 0x1F) << 11);
                    // The shift is done in int, so the cast is what drops the bits above the
                    // sixteenth.
                    if (swap)
                        word = static_cast<std::uint16_t>(word << 8 | word >> 8);
                    // The longest text is four spaces and seven characters, 12 bytes with the
                    // terminating zero.
                    char text[16];
                    std::snprintf(text, sizeof text, "%s0x%04X,", onLine == 0 ? "    " : " ", word);
                    expected += text;
                    if (++onLine == 12) {
                        expected += '\n';
                        onLine = 0;
                    }
                }
            // The newline here ends a partly filled line: 301301 words leave 5 after the last full
            // twelve. With a multiple of 12 the loop would already have ended the line, and the
            // expected text would gain an empty one.
            expected += "\n};\n";
            const std::string out = written(bitmap, WordFormat::cSource, {"big", "big.bmp"}, {colour::Cut::Exact, bgr, swap});
            // Twelve words take 100 bytes with indent and newline, so the array alone comes to
            // about 2.5 million bytes, above the 2097152 asked for. A smaller picture could fit in
            // too few buffers to test the joins between them.
            ASSERT_GT(out.size(), std::size_t{1} << 21);
            EXPECT_TRUE(out.substr(out.find("{\n") + 2) == expected);  // too long to print on failure
        }
}

TEST(WordFileTest, SaveIfDifferentLeavesAFileWithTheSameBytesAlone)
{
    const std::string path = ::testing::TempDir() + "word_file_test_same";
    TBitmap bitmap;
    fill(bitmap, kWords);
    const WordFileNames names{"logo", "logo.bmp"};
    const WordOptions bgr{colour::Cut::Exact, true, false};
    // The reference text comes from WriteWords, so the saved file is also held to what the
    // streaming path produces.
    const std::string same = written(bitmap, WordFormat::cHeader, names, bgr);
    // A day in the past is far enough from now that any rewrite shows in the file's time, however
    // coarsely the file system keeps it.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    struct Case {
        const char* name;
        std::string held;
        bool written;
    };
    // Covers a file that is longer, shorter, equal in length but different at the very end, and
    // empty. Comparing only sizes, or only a common beginning, would fail at least one of these.
    const Case cases[] = {
        {"the same bytes", same, false},
        {"one byte more", same + "\n", true},
        {"one byte less", same.substr(0, same.size() - 1), true},
        {"the last byte differs", same.substr(0, same.size() - 1) + "x", true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement. The time must be set after
        // that, or the write would replace it.
        std::ofstream(path, std::ios::binary) << c.held;
        std::filesystem::last_write_time(path, old);
        const auto before = std::filesystem::last_write_time(path);  // as the file system keeps it
        EXPECT_EQ(SaveWordsIfDifferent(bitmap, WordFormat::cHeader, names, path, bgr), c.written);
        EXPECT_EQ(readAll(path), same);
        // The time stays as it was exactly when the call reports that it wrote nothing, so the
        // return value is checked against the file itself.
        EXPECT_EQ(std::filesystem::last_write_time(path) == before, !c.written);
    }
    std::remove(path.c_str());
    EXPECT_TRUE(SaveWordsIfDifferent(bitmap, WordFormat::cHeader, names, path, bgr));  // no file yet
    EXPECT_EQ(readAll(path), same);
    std::remove(path.c_str());
}

TEST(WordFileTest, LongPicturesRunTwelveWordsALineAndNamesStayInsideTheComment)
{
    TBitmap bitmap;
    // Two rows of 13 make 26 words, laid out in lines of 12, 12 and 2. The second line starts with
    // the last word of the first row.
    fill(bitmap, {std::vector<std::uint16_t>(13, 0x0001), std::vector<std::uint16_t>(13, 0x0002)});
    const std::string c = written(bitmap, WordFormat::cSource, {"x", "a*/b\nc.bmp"});
    EXPECT_EQ(c.substr(0, c.find('\n')), "/* a* /b?c.bmp, 13 x 2, 16-bit 5-6-5 RGB, exact cut, native byte order */");
    const std::string lines = c.substr(c.find("{\n") + 2);
    EXPECT_EQ(lines, std::string("    ") + [] {
        std::string words;
        // The first word of a line gets no space before it, because the indent is already there.
        // Words 11 and 23 end their lines and add the indent for the next.
        for (int i = 0; i < 26; ++i)
            words += std::string(i % 12 == 0 ? "" : " ") + (i < 13 ? "0x0001," : "0x0002,") +
                     (i % 12 == 11 ? "\n    " : "");
        return words;
    }() + "\n};\n");
}

TEST(WordFileTest, FileNamesBecomeCIdentifiers)
{
    // The directory and the last extension go, each run of other characters becomes one
    // underscore, and underscores at the ends are dropped. A leading digit gets a prefix, a
    // keyword gets an underscore after it, and a name with nothing left becomes "picture". In
    // ".bmp" the only dot comes first, so the text after it is kept as the name.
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
        // Whatever the file is called, the derived name must pass the same check that SaveWords
        // applies to a symbol.
        EXPECT_TRUE(isCIdentifier(cIdentifier(file)));
    }
    for (const char* bad : {"", "2x", "int", "a-b", "a b", "_Bool", "\xC3\x96l"})
        EXPECT_FALSE(isCIdentifier(bad)) << bad;
    for (const char* keyword : {"int", "static", "_Bool", "typeof_unqual"})
        EXPECT_TRUE(isCKeyword(keyword)) << keyword;
    // The match is exact and case counts, so "Int" is an ordinary name.
    for (const char* name : {"int_", "logo", "Int", ""})
        EXPECT_FALSE(isCKeyword(name)) << name;
}

TEST(WordFileTest, FailuresWriteNothingAndKeepTheFileThere)
{
    const std::string path = ::testing::TempDir() + "word_file_test_target";
    // Known contents in the target let each failed save be told from one that emptied or removed
    // the file.
    std::ofstream(path) << "old";
    TBitmap words;
    fill(words, kWords);
    TBitmap colours;  // 24 bits: no words to write
    colours.SetWidth(2);
    colours.SetHeight(2);
    const TBitmap empty;
    struct Case {
        const char* name;
        // Held by reference, so the pictures must outlive the table; they are declared before it.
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
            // Reached only if SaveWords returns, which would otherwise let the case pass without
            // its message being checked.
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Could not save \"" + path + "\": " + c.reason);
        }
        EXPECT_EQ(readAll(path), "old");
    }
    // A valid save to the same path then replaces the old text: six words of two bytes make 12.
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
        // Unsigned arithmetic wraps, so large rows are well defined, and the cast keeps 16 bits of
        // the shifted sum. For x = 1, y = 0 this is 40503 >> 7 = 316, or 0x013C, whose bytes
        // differ and so reveal a wrong order.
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
        // Rounds the row up to a multiple of four bytes: width 1 gives 4, width 3 gives 8, and
        // widths 2 and 4 need no padding.
        const std::size_t stride = (2 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
        // Starting from zeros sets the expected padding, as the loop below fills in only the pixel
        // bytes.
        std::string rows(stride * static_cast<std::size_t>(height), '\0');
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto w = word(x, y);
                little += static_cast<char>(w & 0xFF);
                little += static_cast<char>(w >> 8);
                big += static_cast<char>(w >> 8);
                big += static_cast<char>(w & 0xFF);
                // The top row goes last. At 3 x 200000, pixel (1, 0) lands at 199999 * 8 + 2 =
                // 1599994.
                const std::size_t at = static_cast<std::size_t>(height - 1 - y) * stride + 2 * static_cast<std::size_t>(x);
                rows[at] = static_cast<char>(w & 0xFF);
                rows[at + 1] = static_cast<char>(w >> 8);
            }
        const WordFileNames names{"narrow", "narrow.bmp"};
        EXPECT_TRUE(written(bitmap, WordFormat::rawLittleEndian, names) == little);
        EXPECT_TRUE(written(bitmap, WordFormat::rawBigEndian, names) == big);
        const std::string file = written(bitmap, WordFormat::bitmap, names);
        // The file needs room for headers before its rows. Stopping here also keeps the
        // subtraction below from wrapping around.
        ASSERT_GT(file.size(), rows.size());
        EXPECT_TRUE(file.substr(file.size() - rows.size()) == rows);
    }
}
