// The program's Save and quillmere-convert write the same bytes for every cut,
// channel order, byte order and format. The Save side makes its words as the
// main window does, from the left area's 24-bit picture: the exact cut through
// the reduction and composition, the others through the cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <colour/cuts.h>
#include <colour/picture.h>
#include <graphics/bitmap.h>
#include <graphics/word_file.h>

#include "bmp_builder.h"

using namespace classlib;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A gradient with a little noise, odd in both sides so rows are padded and the
// dithers' patterns don't line up with them.
fs::path writeGradient(const fs::path& folder)
{
    testing_bmp::BmpBuilder b;
    b.width = 37;
    b.height = 23;
    std::vector<std::vector<std::uint32_t>> rows(23, std::vector<std::uint32_t>(37));
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < 23; ++y)
        for (std::uint32_t x = 0; x < 37; ++x) {
            noise = noise * 1103515245u + 12345u;
            rows[y][x] = (x * 7 + (noise >> 28)) << 16 | (y * 11) << 8 | ((x + y) * 4 + (noise >> 29));
        }
    b.rows(rows);
    const std::vector<std::uint8_t> bytes = b.build();
    const fs::path path = folder / "gradient.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The right area's picture after the button, for `cut`.
void programWords(const TBitmap& source, colour::Cut cut, TBitmap& words)
{
    const int width = source.Width(), height = source.Height();
    words.SetPixelFormat(pf16bit);
    words.SetHeight(height);
    words.SetWidth(width);
    const colour::TargetView target{width, height, words.ScanLine(0), words.RowBytes()};
    const colour::SourceView rows{width, height, source.ScanLine(0), source.RowBytes()};
    if (cut == colour::Cut::Exact) {
        colour::PictureState picture;
        picture.ReducePicture(rows);
        colour::ComposePicture(picture, target);
    } else {
        colour::cutPicture(rows, target, cut);
    }
}

struct Format {
    WordFormat format;
    const char* option;
    const char* extension;
};

}  // namespace

TEST(ConvertWordsTest, TheConverterWritesWhatSaveWrites)
{
    const fs::path folder = fs::path(::testing::TempDir()) / "convert_words_test";
    fs::remove_all(folder);
    fs::create_directories(folder / "saved");
    fs::create_directories(folder / "converted");
    const fs::path input = writeGradient(folder);
    TBitmap source;
    source.LoadFromFile(input.string());
    source.SetPixelFormat(pf24bit);

    const std::pair<colour::Cut, const char*> cuts[] = {{colour::Cut::Exact, "exact"},
                                                        {colour::Cut::Rounded, "round"},
                                                        {colour::Cut::Ordered, "ordered"},
                                                        {colour::Cut::Diffusion, "diffuse"}};
    const Format formats[] = {{WordFormat::bitmap, "bmp", ".bmp"},
                              {WordFormat::cSource, "c", ".c"},
                              {WordFormat::cHeader, "h", ".h"},
                              {WordFormat::rawLittleEndian, "raw-le", ".bin"},
                              {WordFormat::rawBigEndian, "raw-be", ".bin"}};
    std::vector<std::string> allBytes;
    for (const auto& [cut, cutOption] : cuts) {
        TBitmap words;
        programWords(source, cut, words);
        for (const Format& f : formats)
            for (const bool bgr : {false, true})
                for (const bool swap : {false, true}) {
                    const bool cArray = f.format == WordFormat::cSource || f.format == WordFormat::cHeader;
                    if (swap && !cArray)
                        continue;  // the converter refuses it; Save ignores it there
                    const std::string options = std::string("--cut ") + cutOption + " --format " + f.option +
                                                (bgr ? " --bgr" : "") + (swap ? " --swap-bytes" : "");
                    SCOPED_TRACE(options);
                    const std::string name = std::string("picture") + f.extension;
                    SaveWords(words, f.format, {cIdentifier(name), "gradient.bmp"}, (folder / "saved" / name).string(),
                              {cut, bgr, swap});
                    const std::string command = std::string("\"") + QUILLMERE_CONVERT + "\" " + options + " \"" +
                                                input.string() + "\" \"" + (folder / "converted" / name).string() + "\"";
                    ASSERT_EQ(std::system(command.c_str()), 0) << command;
                    const std::string saved = readAll(folder / "saved" / name);
                    EXPECT_TRUE(saved == readAll(folder / "converted" / name));
                    allBytes.push_back(saved);
                }
    }
    // Every cut and layout gives a file of its own, so none was ignored.
    std::sort(allBytes.begin(), allBytes.end());
    EXPECT_EQ(std::unique(allBytes.begin(), allBytes.end()), allBytes.end());
    fs::remove_all(folder);
}
