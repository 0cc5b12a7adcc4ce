/*
 * Tests the picture preview from its arithmetic up to real files. A `Picture` is a size plus a
 * function that gives one pixel, so most tests use computed pictures and need no disk. Readers are
 * functions from a path to an optional `Picture`; the fakes here are handed to `PicturePreview`
 * (icon, bitmap, then metafile reader) and record the paths they get, which shows where a
 * selection went and how often it was read. The file tests write small .bmp files to a temporary
 * folder and compare what is read with the colours that went in.
 */
#include "views/picture_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "graphics/bitmap.h"

using namespace classlib;
using namespace classlib::preview;

namespace classlib {

// GoogleTest finds these printers by argument-dependent lookup, so they have to stay in the
// namespace of `Rect` and `Size`; without them a failure could show raw bytes.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.width << "x" << r.height << "}";
}

void PrintTo(const Size& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}

}  // namespace classlib

namespace {

// A picture whose pixel (x, y) is y << 16 | x, counting the reads and those outside it.
struct CoordinatePicture {
    // Both counters add up over the pictures one object hands out, so a test that counts from zero
    // needs a fresh object.
    int reads = 0;
    int outside = 0;
    // The returned function points back at this object, which must outlive the picture; the size
    // is copied into it.
    Picture picture(Size size)
    {
        return {size, [this, size](int x, int y) {
                    ++reads;
                    if (x < 0 || y < 0 || x >= size.width || y >= size.height)
                        ++outside;
                    // x and y stay apart only below 65536. Larger coordinates run into each other,
                    // so tests with huge pictures look at the counters, not at the values.
                    return static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
                }};
    }
};

std::vector<std::uint32_t> sample(const Picture& picture, Size target)
{
    // The filler makes a target pixel that `sampleScaled` leaves unwritten show up in the
    // comparison. Rows are packed here: the stride passed is the target width.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(target.width * target.height), 0xDEADBEEF);
    sampleScaled(picture, target, out.data(), target.width);
    return out;
}

// Must pack the same way as `CoordinatePicture`, since it builds the expected values: `at(6, 3)`
// is 0x00030006.
std::uint32_t at(int x, int y)
{
    return static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
}

// A reader that hands out a fixed picture and remembers the paths it was given.
struct FakeReader {
    std::optional<Picture> result;
    std::vector<std::string> paths;
    // The function looks at `result` when it is called, so a test can change the answer between
    // two selections. It refers to this object, which therefore has to be declared before the
    // preview that uses it.
    PictureReader reader()
    {
        return [this](const std::string& path) {
            paths.push_back(path);
            return result;
        };
    }
};

Picture solid(Size size, std::uint32_t colour)
{
    return {size, [colour](int, int) { return colour; }};
}

// A bottom-up 24-bit .bmp file of `width` x `height`; pixel (x, y), y from the top, is colour(x, y) as 0xRRGGBB.
std::vector<char> bmp24(int width, int height, std::uint32_t (*colour)(int, int))
{
    std::vector<std::vector<std::uint32_t>> values(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[static_cast<std::size_t>(y)].push_back(colour(x, y));
    testing_bmp::BmpBuilder b;
    b.width = width;
    b.height = height;
    b.rows(values);
    const std::vector<std::uint8_t> file = b.build();
    return {file.begin(), file.end()};
}

// Owns the folder and deletes it with its contents, so paths from `write` are good only while the
// object lives.
class TempDir {
public:
    TempDir()
    {
        // A name no one else has: create_directory is false when it already exists.
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = std::filesystem::temp_directory_path() / ("preview_test_" + std::to_string(random()));
            if (std::filesystem::create_directory(m_path))
                return;
        }
        // Destructors don't run for an object whose constructor throws, so the folder last tried,
        // which belongs to someone else, is not removed.
        throw std::runtime_error("no temporary folder");
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string write(const std::string& name, const std::vector<char>& bytes) const
    {
        const auto path = m_path / name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned. Binary mode keeps bytes of value 10 from being expanded on
        // Windows.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Creates nothing, which is how a test gets the path of a file that doesn't exist.
    std::string path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace

TEST(FitRectTest, KeepsProportionsAndCentres)
{
    struct Case {
        Size picture, box;
        Rect expected;
    };
    // The spare space is halved rounding down: 10 - 7 = 3 leaves 1 above, 200 - 1 = 199 leaves 99.
    // In the huge case 2000000000 * 200 is far beyond 32 bits. An empty picture or box gives an
    // empty rectangle.
    const Case cases[] = {
        {{640, 480}, {200, 200}, {0, 25, 200, 150}},  // wide: full width, centred vertically
        {{480, 640}, {200, 200}, {25, 0, 150, 200}},  // tall: full height, centred horizontally
        {{16, 16}, {200, 100}, {50, 0, 100, 100}},    // small pictures are enlarged
        {{200, 100}, {200, 100}, {0, 0, 200, 100}},   // exact fit
        {{3, 2}, {10, 10}, {0, 1, 10, 7}},            // 6.67 rounds to 7; the odd row left goes below
        {{100000, 1}, {200, 200}, {0, 99, 200, 1}},   // a sliver keeps at least one row
        {{1, 100000}, {200, 200}, {99, 0, 1, 200}},
        {{2000000000, 2000000000}, {300, 200}, {50, 0, 200, 200}},  // no overflow in the cross products
        {{0, 480}, {200, 200}, {}},
        {{640, 480}, {0, 200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) + " in " +
                     std::to_string(c.box.width) + "x" + std::to_string(c.box.height));
        EXPECT_EQ(fitRect(c.picture, c.box), c.expected);
    }
}

TEST(SampleScaledTest, PicksTheSourcePixelUnderEachTargetCentre)
{
    CoordinatePicture source;
    EXPECT_EQ(sample(source.picture({3, 2}), {3, 2}), (std::vector<std::uint32_t>{at(0, 0), at(1, 0), at(2, 0),  //
                                                                                   at(0, 1), at(1, 1), at(2, 1)}));
    // The source column is the one under the target pixel's centre, (2x + 1) * width / (2 * target
    // width) rounded down. From 8 to 2 columns that is 8 / 4 = 2 and 24 / 4 = 6; from 2 to 4 it is
    // 0.25, 0.75, 1.25 and 1.75, hence 0, 0, 1, 1.
    EXPECT_EQ(sample(source.picture({8, 4}), {2, 2}), (std::vector<std::uint32_t>{at(2, 1), at(6, 1),  //
                                                                                   at(2, 3), at(6, 3)}));
    EXPECT_EQ(sample(source.picture({2, 1}), {4, 2}), (std::vector<std::uint32_t>{at(0, 0), at(0, 0), at(1, 0), at(1, 0),
                                                                                   at(0, 0), at(0, 0), at(1, 0), at(1, 0)}));
}

TEST(SampleScaledTest, ReadsOnlyThePixelsShownEvenOfAHugePicture)
{
    CoordinatePicture source;
    const int huge = 2000000000;
    // One read for each of the 3 x 3 target pixels. The last centre needs 5 * 2000000000 before
    // dividing, which doesn't fit in 32 bits.
    sample(source.picture({huge, huge}), {3, 3});
    EXPECT_EQ(source.reads, 9);
    EXPECT_EQ(source.outside, 0);  // the index arithmetic must not overflow
    CoordinatePicture wide;
    sample(wide.picture({huge, 1}), {5, 1});
    EXPECT_EQ(wide.reads, 5);
    EXPECT_EQ(wide.outside, 0);
}

TEST(SampleScaledTest, WritesOnlyTheTargetWidthOfEachRow)
{
    CoordinatePicture source;
    // Two rows of five with only three to be written: columns 3 and 4 must keep the filler, as
    // they would belong to someone else in a larger buffer.
    std::vector<std::uint32_t> out(2 * 5, 0xDEADBEEF);
    sampleScaled(source.picture({4, 4}), {3, 2}, out.data(), 5);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(out[static_cast<std::size_t>(y * 5 + 3)], 0xDEADBEEF);
        EXPECT_EQ(out[static_cast<std::size_t>(y * 5 + 4)], 0xDEADBEEF);
    }
}

TEST(ReaderForTest, ChoosesByExtensionIgnoringCase)
{
    // Only the extension of the last path component counts: the dot in the folder name `d.ico` is
    // ignored, and a bare `ico` has no extension. Without one the bitmap reader is chosen.
    const std::pair<const char*, ReaderKind> cases[] = {
        {"/p/a.bmp", ReaderKind::bitmap}, {"/p/A.BMP", ReaderKind::bitmap},
        {"/p/a.ico", ReaderKind::icon},   {"/p/a.IcO", ReaderKind::icon},
        {"/p/a.emf", ReaderKind::metafile}, {"/p/a.WMF", ReaderKind::metafile},
        {"/p/noext", ReaderKind::bitmap}, {"/p/d.ico/a.bmp", ReaderKind::bitmap},
        {"ico", ReaderKind::bitmap},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(readerFor(path), kind);
    }
}

TEST(PicturePreviewTest, ShowsTheSelectedPictureWithItsSize)
{
    FakeReader bitmaps;
    bitmaps.result = solid({640, 480}, 0xFF102030);
    PicturePreview preview({}, bitmaps.reader());
    EXPECT_FALSE(preview.hasPicture());
    EXPECT_EQ(preview.caption(), "Picture:");
    EXPECT_EQ(preview.placeholder(), "(None)");

    preview.select("/p/a.bmp");
    ASSERT_TRUE(preview.hasPicture());
    // The caption gives the picture's own size, while `imageRect` gives the scaled one: 640x480 in
    // a 200x200 box is 200x150, 25 down.
    EXPECT_EQ(preview.caption(), " (640x480)");
    EXPECT_EQ(preview.placeholder(), "");
    EXPECT_EQ(preview.imageRect({200, 200}), (Rect{0, 25, 200, 150}));
    EXPECT_EQ(bitmaps.paths, std::vector<std::string>{"/p/a.bmp"});
}

// Where the widget set can read metafiles, both kinds reach its reader and nothing else.
TEST(PicturePreviewTest, MetafilesGoToTheMetafileReader)
{
    // Has no result to give; it is there to show that metafiles don't fall through to it.
    FakeReader bitmaps;
    FakeReader metafiles;
    metafiles.result = solid({300, 200}, 0xFF0000FF);
    PicturePreview preview({}, bitmaps.reader(), metafiles.reader());
    for (const char* path : {"/p/a.emf", "/p/b.WMF"}) {
        SCOPED_TRACE(path);
        preview.select(path);
        EXPECT_EQ(preview.caption(), " (300x200)");
    }
    EXPECT_EQ(metafiles.paths, (std::vector<std::string>{"/p/a.emf", "/p/b.WMF"}));
    EXPECT_TRUE(bitmaps.paths.empty());
}

TEST(PicturePreviewTest, AnUnreadableSelectionClearsThePreviousPicture)
{
    FakeReader bitmaps;
    FakeReader icons;
    icons.result = solid({16, 16}, 0xFFFFFFFF);
    PicturePreview preview(icons.reader(), bitmaps.reader());

    struct Case {
        const char* path;
        std::optional<Picture> bitmapResult;
    };
    // A reader can fail by returning nothing or by returning a picture without pixels; one empty
    // side is enough, as in 5x0.
    const Case cases[] = {
        {"/p/broken.bmp", std::nullopt},
        {"/p/empty.bmp", solid({0, 0}, 0)},
        {"/p/line.bmp", solid({5, 0}, 0)},
        {"/p/a.emf", std::nullopt},
        {"/p/a.wmf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Puts a picture in place first, so that each case has something to clear.
        preview.select("/p/icon.ico");
        ASSERT_EQ(preview.caption(), " (16x16)");
        // Takes effect at the next selection, because the fake reads it when called.
        bitmaps.result = c.bitmapResult;
        preview.select(c.path);
        EXPECT_FALSE(preview.hasPicture());
        EXPECT_EQ(preview.caption(), "Picture:");
        EXPECT_EQ(preview.placeholder(), "(None)");
        EXPECT_TRUE(preview.imageRect({200, 200}).empty());
    }
    // Metafiles never reach a reader.
    EXPECT_EQ(bitmaps.paths.size(), 3u);
    // Each round reads the icon anew, because another path was selected in between.
    EXPECT_EQ(icons.paths.size(), std::size(cases));
}

// The dialog may name the file shown again, as a click on the name it opened
// with does: the picture is kept, not read again.
TEST(PicturePreviewTest, ThePathShownIsNotReadAgain)
{
    FakeReader bitmaps;
    bitmaps.result = solid({4, 4}, 0xFF000000);
    PicturePreview preview({}, bitmaps.reader());
    preview.select("/p/a.bmp");
    preview.select("/p/a.bmp");
    EXPECT_EQ(bitmaps.paths.size(), 1u);
    // Only the path shown now is remembered, so going to b and back reads a again; `clear` forgets
    // it too. That makes four reads in all.
    preview.select("/p/b.bmp");
    preview.select("/p/a.bmp");
    preview.clear();
    preview.select("/p/a.bmp");
    EXPECT_EQ(bitmaps.paths, (std::vector<std::string>{"/p/a.bmp", "/p/b.bmp", "/p/a.bmp", "/p/a.bmp"}));
    // A file that couldn't be read is tried again: it may be whole by now.
    bitmaps.result.reset();
    preview.select("/p/c.bmp");
    preview.select("/p/c.bmp");
    // The four reads above and two failed ones for c.
    EXPECT_EQ(bitmaps.paths.size(), 6u);
}

TEST(PicturePreviewTest, IconsWithoutAnIconReaderShowNothing)
{
    // Has a usable picture ready, so an icon wrongly passed to the bitmap reader would be seen.
    FakeReader bitmaps;
    bitmaps.result = solid({4, 4}, 0);
    PicturePreview preview({}, bitmaps.reader());
    preview.select("/p/a.ico");
    EXPECT_FALSE(preview.hasPicture());
    EXPECT_TRUE(bitmaps.paths.empty());
}

TEST(PictureOfTest, KeepsTheBitmapsPictureAtThatMoment)
{
    // Held by pointer so the test can destroy the bitmap while the picture is still in use.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetHeight(1);
    bitmap->SetWidth(2);
    std::uint8_t* row = bitmap->ScanLine(0);
    row[0] = 0x30, row[1] = 0x20, row[2] = 0x10;  // blue, green, red
    row[3] = 0xFF, row[4] = 0x00, row[5] = 0x00;
    const Picture picture = pictureOf(*bitmap);

    // A write after the snapshot, then the bitmap's end, must not reach the picture.
    bitmap->ScanLine(0)[0] = 0x99;
    bitmap.reset();
    EXPECT_EQ(picture.size, (Size{2, 1}));
    // The bytes 30 20 10 come out as 0x102030 with the top byte set to FF, though the 24-bit
    // bitmap stores no alpha.
    EXPECT_EQ(picture.pixelAt(0, 0), 0xFF102030u);
    EXPECT_EQ(picture.pixelAt(1, 0), 0xFF0000FFu);
}

TEST(ReadBitmapFileTest, ReadsThroughTheBitmapReader)
{
    TempDir dir;
    // Captures nothing, so it converts to the plain function pointer `bmp24` takes. Red grows with
    // the row and blue with the column, so pixel (2, 1) is 0x200030 and swapped rows, columns or
    // channels would be noticed.
    const auto colour = [](int x, int y) { return static_cast<std::uint32_t>(0x100000 * (y + 1) + 0x10 * (x + 1)); };
    const std::string good = dir.write("three.bmp", bmp24(3, 2, colour));
    // The room is larger than 3x2, so the picture is kept whole and each pixel can be checked.
    const auto picture = readBitmapFile(good, {200, 200});
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size, (Size{3, 2}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(picture->pixelAt(x, y), 0xFF000000u | colour(x, y)) << x << "," << y;

    // Given no readers, the preview uses its own for .bmp files.
    PicturePreview preview;
    preview.select(good);
    EXPECT_EQ(preview.caption(), " (3x2)");
}

// A picture larger than the room is read as a sample, yet shows at the room's
// size exactly what the whole picture shows, and keeps its own size.
TEST(ReadBitmapFileTest, ShowsWhatTheWholePictureShowsAtTheShownSize)
{
    TempDir dir;
    // Neighbouring pixels differ in both directions, so a sample taken one column or row off
    // doesn't match. The mask drops what carries past 24 bits.
    const auto colour = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x0B0301 + y * 0x010B07) & 0xFFFFFF; };
    const std::string path = dir.write("odd.bmp", bmp24(41, 29, colour));
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    const Picture whole = pictureOf(bitmap);
    struct Case {
        Size room;
        Size shown;  // where every pixel must match
    };
    // 41x29 in a 10x10 room is 10 wide and 10 * 29 / 41 = 7.07, so 7 high; in 7x29 it is 7 wide
    // and 4.95, so 5 high. A larger room doesn't enlarge it.
    const Case cases[] = {
        {{10, 10}, {10, 7}},
        {{7, 29}, {7, 5}},
        {{41, 29}, {41, 29}},
        {{400, 300}, {41, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.room.width) + "x" + std::to_string(c.room.height));
        const auto picture = readBitmapFile(path, c.room);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size, (Size{41, 29}));
        EXPECT_EQ(shownSize(picture->size, c.room), c.shown);
        // The sampled picture still reports 41x29, so it is asked for coordinates of the whole
        // one: target column 0 of 10 asks for x = 41 / 20, which is 2. Other target sizes would
        // ask for pixels the sample may not hold.
        EXPECT_EQ(sample(*picture, c.shown), sample(whole, c.shown));
        // A picture the room holds whole shows the same at any size.
        if (c.shown == picture->size) {
            for (const Size target : {Size{5, 3}, Size{82, 58}, Size{200, 141}})
                EXPECT_EQ(sample(*picture, target), sample(whole, target));
        }
    }
}

TEST(ReadBitmapFileTest, FilesTheReaderRefusesGiveNothing)
{
    TempDir dir;
    const auto black = [](int, int) { return 0u; };
    std::vector<char> cut = bmp24(4, 4, black);
    // The file header takes 14 bytes, which leaves 6 of the information header.
    cut.resize(20);  // inside the information header
    // The files are written while this table is built. Each case must give an empty result; an
    // exception escaping from the reader would fail the test too.
    const std::pair<std::string, std::string> cases[] = {
        {"missing", dir.path("missing.bmp")},
        {"zero length", dir.write("empty.bmp", {})},
        {"not a bitmap", dir.write("text.bmp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'})},
        {"cut header", dir.write("cut.bmp", cut)},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(readBitmapFile(path, {200, 200}).has_value());
    }
}

TEST(ShownRectTest, OneToOneWhenItFitsElseScaledDownWithItsAspect)
{
    struct Case {
        Size picture, box;
        Rect expected;
    };
    // Unlike `fitRect`, small pictures keep their size: 2x1 sits at (300 - 2) / 2 = 149 and 199 /
    // 2 = 99. For 1000x4000 the width is 450 / 4 = 112.5, rounded up to 113, and (600 - 113) / 2
    // gives 243.
    const Case cases[] = {
        {{2, 1}, {300, 200}, {149, 99, 2, 1}},        // small: never enlarged
        {{300, 200}, {300, 200}, {0, 0, 300, 200}},   // exactly the box
        {{4000, 1000}, {600, 450}, {0, 150, 600, 150}},
        {{1000, 4000}, {600, 450}, {243, 0, 113, 450}},
        {{0, 5}, {600, 450}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
        EXPECT_EQ(shownRect(c.picture, c.box), c.expected);
    }
}
