// Conformance against BMP Suite: good files must look like their reference
// pictures, questionable ones follow our reader's rules, bad ones fail cleanly
// or decode by those rules. The suite lives outside the project; without it
// the cases are skipped, and say so.

#include <gtest/gtest.h>

#include <QImage>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/exception.h"

using namespace classlib;

namespace {

// All paths below start here: FILES.tsv lies directly in it, the bitmaps in the subdirectories
// named in kCases, and the reference pictures in ref/.
const std::filesystem::path kSuite = QUILLMERE_BMPSUITE_DIR;

// Decides how far a case goes. A refuse case ends at the exception from LoadFromFile; decode needs
// a load, a conversion to 24 bits and a bitmap that is not empty; match goes on to compare pixels.
enum class Expect { match, decode, refuse };

// The test reads detail only for match and refuse. For a decode row it is a note to the reader, so
// a wrong text there fails nothing.
struct SuiteCase {
    // Relative to kSuite, and spelled exactly as in the first column of FILES.tsv, because the
    // coverage test below compares the two as strings.
    const char* file;
    Expect expect;
    // match: the reference picture in ref/; decode: why there is none to compare;
    // refuse: the start of the reader's text.
    const char* detail;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would be shown as the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SuiteCase& c)
{
    return out << c.file;
}

// Each row becomes a test of its own, and the order of rows carries no meaning. A file added to
// the suite needs a row here, or CoversEveryFileOfTheSuite fails. For a refuse row, detail need
// only be the beginning of the message, so details that follow it may be left out.
const SuiteCase kCases[] = {
    {"b/badbitcount.bmp", Expect::refuse, "unsupported bit depth 30000"},
    {"b/badbitssize.bmp", Expect::decode, "the image size field is never used"},
    {"b/baddens1.bmp", Expect::decode, "resolution is ignored"},
    {"b/baddens2.bmp", Expect::decode, "resolution is ignored"},
    {"b/badfilesize.bmp", Expect::decode, "the file size field is never used"},
    {"b/badheadersize.bmp", Expect::refuse, "unsupported header size 66"},
    {"b/badpalettesize.bmp", Expect::decode, "colours used out of range: all 256"},
    {"b/badplanes.bmp", Expect::refuse, "plane count 30000 is not 1"},
    {"b/badrle.bmp", Expect::decode, "runs clipped, codes leaving the picture end it"},
    {"b/badrle4.bmp", Expect::decode, "runs clipped, codes leaving the picture end it"},
    {"b/badrle4bis.bmp", Expect::decode, "runs clipped, codes leaving the picture end it"},
    {"b/badrle4ter.bmp", Expect::decode, "runs clipped, codes leaving the picture end it"},
    {"b/badrlebis.bmp", Expect::decode, "runs clipped, codes leaving the picture end it"},
    {"b/badrleter.bmp", Expect::decode, "runs clipped, codes leaving the picture end it"},
    {"b/badwidth.bmp", Expect::refuse, "invalid width -127"},
    {"b/pal8badindex.bmp", Expect::decode, "indices past the palette are black"},
    {"b/reallybig.bmp", Expect::refuse, "picture too large: 3000000 x 2000000 pixels"},
    {"b/rgb16-880.bmp", Expect::match, "rgb16-880.png"},  // an empty mask is a black channel
    {"b/rletopdown.bmp", Expect::decode, "top-down RLE is decoded from the top"},
    {"b/shortfile.bmp", Expect::decode, "cut inside the pixels: the rest is black"},
    {"g/pal1.bmp", Expect::match, "pal1.png"},
    {"g/pal1bg.bmp", Expect::match, "pal1bg.png"},
    {"g/pal1wb.bmp", Expect::match, "pal1wb.png"},
    {"g/pal4.bmp", Expect::match, "pal4.png"},
    {"g/pal4gs.bmp", Expect::match, "pal4gs.png"},
    {"g/pal4rle.bmp", Expect::match, "pal4rle.png"},
    {"g/pal8-0.bmp", Expect::match, "pal8-0.png"},
    {"g/pal8.bmp", Expect::match, "pal8.png"},
    {"g/pal8gs.bmp", Expect::match, "pal8gs.png"},
    {"g/pal8nonsquare.bmp", Expect::match, "pal8nonsquare.png"},
    {"g/pal8os2.bmp", Expect::match, "pal8os2.png"},
    {"g/pal8rle.bmp", Expect::match, "pal8rle.png"},
    {"g/pal8topdown.bmp", Expect::match, "pal8topdown.png"},
    {"g/pal8v4.bmp", Expect::match, "pal8v4.png"},
    {"g/pal8v5.bmp", Expect::match, "pal8v5.png"},
    {"g/pal8w124.bmp", Expect::match, "pal8w124.png"},
    {"g/pal8w125.bmp", Expect::match, "pal8w125.png"},
    {"g/pal8w126.bmp", Expect::match, "pal8w126.png"},
    {"g/rgb16-565.bmp", Expect::match, "rgb16-565.png"},
    {"g/rgb16-565pal.bmp", Expect::match, "rgb16-565pal.png"},
    {"g/rgb16.bmp", Expect::match, "rgb16.png"},
    {"g/rgb16bfdef.bmp", Expect::match, "rgb16bfdef.png"},
    {"g/rgb24.bmp", Expect::match, "rgb24.png"},
    {"g/rgb24pal.bmp", Expect::match, "rgb24pal.png"},
    {"g/rgb32.bmp", Expect::match, "rgb32.png"},
    {"g/rgb32bf.bmp", Expect::match, "rgb32bf.png"},
    {"g/rgb32bfdef.bmp", Expect::match, "rgb32bfdef.png"},
    {"q/pal1huffmsb.bmp", Expect::refuse, "unsupported compression 3"},
    {"q/pal1p1.bmp", Expect::match, "pal1p1.png"},
    {"q/pal2.bmp", Expect::match, "pal2.png"},
    {"q/pal2color.bmp", Expect::match, "pal2color.png"},
    // Pixels the codes skip are black by our rules.
    {"q/pal4rlecut.bmp", Expect::match, "pal4rlecut.alt-b.png"},
    {"q/pal4rletrns.bmp", Expect::match, "pal4rletrns.alt-b.png"},
    {"q/pal8offs.bmp", Expect::match, "pal8offs.png"},
    {"q/pal8os2-hs.bmp", Expect::match, "pal8os2-hs.png"},
    {"q/pal8os2-sz.bmp", Expect::match, "pal8os2-sz.png"},
    {"q/pal8os2sp.bmp", Expect::match, "pal8os2sp.png"},
    {"q/pal8os2v2-16.bmp", Expect::match, "pal8os2v2-16.png"},
    {"q/pal8os2v2-40sz.bmp", Expect::match, "pal8os2v2-40sz.png"},
    {"q/pal8os2v2-sz.bmp", Expect::match, "pal8os2v2-sz.png"},
    {"q/pal8os2v2.bmp", Expect::match, "pal8os2v2.png"},
    {"q/pal8oversizepal.bmp", Expect::match, "pal8oversizepal.png"},
    {"q/pal8rlecut.bmp", Expect::match, "pal8rlecut.alt-b.png"},
    {"q/pal8rletrns.bmp", Expect::match, "pal8rletrns.alt-b.png"},
    {"q/rgb16-231.bmp", Expect::match, "rgb16-231.png"},
    {"q/rgb16-3103.bmp", Expect::match, "rgb16-3103.png"},
    {"q/rgb16faketrns.bmp", Expect::match, "rgb16faketrns.png"},
    {"q/rgb24jpeg.bmp", Expect::refuse, "unsupported compression 4"},
    {"q/rgb24largepal.bmp", Expect::match, "rgb24largepal.png"},
    {"q/rgb24lprof.bmp", Expect::match, "rgb24lprof.png"},
    {"q/rgb24png.bmp", Expect::refuse, "unsupported compression 5"},
    {"q/rgb24prof.bmp", Expect::match, "rgb24prof.png"},
    {"q/rgb24prof2.bmp", Expect::decode, "colour profiles are not applied"},
    {"q/rgb24rle24.bmp", Expect::refuse, "unsupported compression 4"},
    {"q/rgb32-111110.bmp", Expect::match, "rgb32-111110.png"},
    {"q/rgb32-7187.bmp", Expect::match, "rgb32-7187.png"},
    {"q/rgb32-xbgr.bmp", Expect::match, "rgb32-xbgr.png"},
    {"q/rgb32fakealpha.bmp", Expect::match, "rgb32fakealpha.png"},
    {"q/rgb32h52.bmp", Expect::match, "rgb32h52.png"},
    {"q/rgba16-1924.bmp", Expect::match, "rgba16-1924.png"},
    {"q/rgba16-4444.bmp", Expect::match, "rgba16-4444.png"},
    {"q/rgba16-5551.bmp", Expect::match, "rgba16-5551.png"},
    {"q/rgba32-1.bmp", Expect::match, "rgba32-1.png"},
    {"q/rgba32-1010102.bmp", Expect::match, "rgba32-1010102.png"},
    {"q/rgba32-2.bmp", Expect::match, "rgba32-2.png"},
    {"q/rgba32-61754.bmp", Expect::match, "rgba32-61754.png"},
    {"q/rgba32-81284.bmp", Expect::match, "rgba32-81284.png"},
    {"q/rgba32abf.bmp", Expect::match, "rgba32abf.png"},
    {"q/rgba32h56.bmp", Expect::match, "rgba32h56.png"},
    {"q/rgba64.bmp", Expect::refuse, "unsupported bit depth 64"},
    {"x/ba-bm.bmp", Expect::refuse, "not a bitmap file"},
};

// The listing alone marks the suite as present. If it is there but a bitmap is not, the cases run
// instead of being skipped.
bool suitePresent()
{
    return std::filesystem::is_regular_file(kSuite / "FILES.tsv");
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would carry on. The caller's semicolon ends
// the message.
#define SKIP_WITHOUT_SUITE()                                                                             \
    if (!suitePresent())                                                                                 \
    GTEST_SKIP() << "BMP Suite not found at " << kSuite << ": conformance NOT checked"

// Holds no state. GetParam gives the running test its row of kCases.
class BmpSuiteTest : public ::testing::TestWithParam<SuiteCase> {};

// Runs once for each row. Every picture that loads is brought to 24 bits first, so one comparison
// loop serves all bit depths, palettes and compressions.
TEST_P(BmpSuiteTest, FileBehavesAsTheTableSays)
{
    SKIP_WITHOUT_SUITE();
    const SuiteCase& c = GetParam();
    TBitmap bitmap;
    if (c.expect == Expect::refuse) {
        try {
            bitmap.LoadFromFile((kSuite / c.file).string());
            // FAIL returns from the test without throwing an Exception, so the handler below sees
            // only what the load threw. An exception of another type passes the handler, and
            // GoogleTest reports it as a failure.
            FAIL() << "loaded, but should fail with \"" << c.detail << "\"";
        } catch (const Exception& e) {
            // Searching backwards from position 0 can match only at position 0, so this tests for
            // a prefix: the result is 0 if the message starts with detail, and npos otherwise.
            EXPECT_EQ(e.Message().rfind(c.detail, 0), 0u) << e.Message();
        }
        return;
    }
    // No handler here: for match and decode rows an exception from the reader is itself the
    // failure.
    bitmap.LoadFromFile((kSuite / c.file).string());
    // The loop below relies on three bytes per pixel, which this conversion provides whatever
    // format the load chose.
    bitmap.SetPixelFormat(pf24bit);
    ASSERT_FALSE(bitmap.Empty());
    if (c.expect == Expect::decode)
        return;

    // ARGB32 keeps alpha apart from unscaled colours, which the transparency test below needs.
    // Converting a null image gives a null image, so the check that follows still catches an
    // unreadable reference.
    const QImage ref = QImage(QString::fromStdString((kSuite / "ref" / c.detail).string()))
                           .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(ref.isNull()) << "reference " << c.detail << " unreadable";
    // The sizes must be fatal checks: the loops run over the reference's size and would read
    // outside the bitmap's rows if it were smaller.
    ASSERT_EQ(bitmap.Width(), ref.width());
    ASSERT_EQ(bitmap.Height(), ref.height());
    // Counts wrong channels, not pixels, so one pixel can add up to three.
    int mismatches = 0;
    for (int y = 0; y < ref.height(); ++y) {
        // Row y is compared with row y of the QImage, which counts from the top, so ScanLine must
        // do the same whichever way the file stores its rows.
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb want = ref.pixel(x, y);
            if (qAlpha(want) == 0)
                continue;  // transparent in the reference: no colour to compare
            // Bytes lie in the order blue, green, red and are picked here as red, green, blue to
            // line up with expected. For x = 2 the pixel takes bytes 6 to 8, and red is row[8].
            const int got[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
            const int expected[3] = {qRed(want), qGreen(want), qBlue(want)};
            // As an example of the tolerance, the five-bit value 3 gives 24 by replication (3 << 3
            // | 3 >> 2) but 25 by scaling (3 * 255 / 31, rounded). The counter sits behind the &&
            // so that it rises only for a real difference; it goes on counting after the fifth,
            // when messages stop.
            for (int ch = 0; ch < 3; ++ch) {
                // The references widen narrow channels by scaling, which can
                // differ from bit replication by one.
                if (std::abs(got[ch] - expected[ch]) > 1 && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << got[ch]
                                  << " instead of " << expected[ch];
            }
        }
    }
    // Fails with the full count, including the differences that were not printed one by one.
    EXPECT_EQ(mismatches, 0);
}

// Test names may hold only letters, digits and underscores, so "g/pal8-0.bmp" becomes
// "g_pal8_0_bmp". Names must also be unique, so two files differing only in punctuation would
// clash.
INSTANTIATE_TEST_SUITE_P(BmpSuite, BmpSuiteTest, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name = param.param.file;
    // The cast in the loop matters: isalnum is undefined for negative values, which a plain char
    // can have.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// Checks both directions: a file of the suite without a row fails, and so does a row whose file
// the listing no longer has.
TEST(BmpSuiteTableTest, CoversEveryFileOfTheSuite)
{
    SKIP_WITHOUT_SUITE();
    std::ifstream list(kSuite / "FILES.tsv");
    std::string line;
    std::getline(list, line);  // column names
    std::set<std::string> listed;
    // The path is the text before the first tab. In a line without a tab, find returns npos and
    // substr takes the whole line.
    while (std::getline(list, line))
        if (!line.empty())
            listed.insert(line.substr(0, line.find('\t')));
    // Sets make the comparison independent of order, and a duplicate row would collapse here
    // unnoticed.
    std::set<std::string> inTable;
    for (const SuiteCase& c : kCases)
        inTable.insert(c.file);
    EXPECT_EQ(listed, inTable);
}

}  // namespace
