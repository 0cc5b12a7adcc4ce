// The compare window's arithmetic: the level it opens at, zooming about a
// point, panning within the picture, the pixels painting needs, the readout
// and the difference view's scale; then the window's state as both back ends
// draw it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <ostream>
#include <vector>

#include "graphics/bitmap.h"
#include "pixel_data.h"
#include "stretch.h"
#include "views/compare_view.h"

using namespace classlib;
using namespace classlib::compare;

namespace classlib {

void PrintTo(const Point& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}

void PrintTo(const Size& s, std::ostream* out)
{
    *out << s.width << " x " << s.height;
}

void PrintTo(const Rect& r, std::ostream* out)
{
    *out << r.width << " x " << r.height << " at (" << r.left << ", " << r.top << ")";
}

}  // namespace classlib

namespace classlib::compare {

void PrintTo(const View& v, std::ostream* out)
{
    *out << "level " << v.level << " at ";
    PrintTo(v.origin, out);
}

}  // namespace classlib::compare

TEST(CompareViewTest, OpensAtTheLargestZoomUpToEightTimesOrTheLargestReductionThatFits)
{
    struct Case {
        Size picture, room;
        int level;
    };
    const Case cases[] = {
        {{32, 32}, {640, 900}, 3},     // an icon: 8x, no more
        {{32, 32}, {255, 900}, 2},     // 8x is one pixel too wide
        {{100, 20}, {640, 900}, 2},    // the width decides
        {{20, 100}, {640, 799}, 2},    // the height decides
        {{640, 480}, {1280, 1000}, 1},
        {{640, 480}, {1279, 1000}, 0},
        {{640, 480}, {640, 480}, 0},
        {{641, 480}, {640, 480}, -1},
        {{900, 150}, {640, 480}, -1},
        {{8003, 6000}, {1900, 1000}, -3},
        {{100000, 100}, {640, 480}, -4},  // never below 1/16
        {{0, 0}, {640, 480}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + " x " + std::to_string(c.picture.height));
        EXPECT_EQ(openingLevel(c.picture, c.room), c.level);
    }
}

TEST(CompareViewTest, ZoomKeepsThePointUnderThePointerAndStaysWithinItsLimits)
{
    const Size picture{1000, 1000};
    const Size side{400, 300};
    const View start{0, {100, 100}};
    struct Case {
        const char* name;
        int level;
        Point pointer;
        View expected;
    };
    const Case cases[] = {
        {"in by two steps", 2, {200, 150}, {2, {250, 212.5}}},
        {"out by one step", -1, {0, 0}, {-1, {100, 100}}},
        {"past 64x", 9, {400, 300}, {6, {500 - 400 / 64.0, 400 - 300 / 64.0}}},
        {"past 1/16", -7, {200, 150}, {-4, {-2700, -1900}}},  // centred: the picture is smaller than the side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const View zoomed = zoomedAbout(start, c.level, c.pointer, picture, side);
        EXPECT_EQ(zoomed, c.expected);
        if (c.level <= kMaxLevel && c.expected.origin.x >= 0) {
            const Point before = pictureAt(start, c.pointer);
            const Point after = pictureAt(zoomed, c.pointer);
            EXPECT_DOUBLE_EQ(after.x, before.x);
            EXPECT_DOUBLE_EQ(after.y, before.y);
        }
    }
    // Steps in and back out about one point return to the same view.
    View view = start;
    for (int level = 1; level <= kMaxLevel; ++level)
        view = zoomedAbout(view, level, {123, 45}, picture, side);
    for (int level = kMaxLevel - 1; level >= 0; --level)
        view = zoomedAbout(view, level, {123, 45}, picture, side);
    EXPECT_EQ(view, start);
}

// Beside the owner where the screen has room, in the order right, below,
// left, above; else in the largest part of the screen clear of its button that
// holds the window, as near the owner's middle as that part allows.
TEST(CompareViewTest, TheWindowGoesBesideItsOwnerOrClearOfItsButton)
{
    const Rect work{0, 0, 1920, 1040};
    const Rect owner{363, 163, 683, 355};
    const Rect button{363 + 296, 163 + 300, 75, 25};
    struct Case {
        const char* name;
        Size frame;
        std::optional<Rect> beside;
    };
    const Case cases[] = {
        {"to the right", {700, 400}, Rect{1046, 163, 700, 400}},
        {"to the right, kept on the screen", {700, 1000}, Rect{1046, 40, 700, 1000}},
        {"below", {1000, 400}, Rect{363, 518, 1000, 400}},
        {"below, kept on the screen", {1700, 400}, Rect{220, 518, 1700, 400}},
        {"no room", {1700, 800}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(besideOwner(c.frame, owner, work), c.beside);
    }
    const Rect leftOfOwner{1200, 600, 683, 355};
    EXPECT_EQ(besideOwner({1000, 400}, leftOfOwner, work), (Rect{200, 600, 1000, 400}));
    EXPECT_EQ(besideOwner({1000, 500}, {800, 700, 683, 300}, work), (Rect{800, 200, 1000, 500}));
    // Controls scaled for the screen may put the button below its window's frame.
    EXPECT_EQ(besideOwner({1000, 400}, owner, work, {823, 630, 112, 37}), std::nullopt);

    // Over the owner: the parts above and below the button both hold it, the
    // one below is larger; it goes as near the owner's middle as that part lets it.
    EXPECT_EQ(clearOf({1700, 400}, work, button), (Rect{0, 488, 1920, 552}));
    EXPECT_EQ(placedWithin({1700, 400}, clearOf({1700, 400}, work, button), owner), (Rect{0, 488, 1700, 400}));
    EXPECT_EQ(clearOf({1000, 1000}, work, button), (Rect{734, 0, 1186, 1040}));  // only the part to the right holds it
    // A window no part holds is fitted to the largest.
    EXPECT_EQ(clearOf({1900, 1000}, work, button), (Rect{734, 0, 1186, 1040}));
}

TEST(CompareViewTest, PanningMovesBothSidesWithinThePicture)
{
    const Size picture{1000, 800};
    const Size side{400, 300};
    struct Case {
        const char* name;
        View view;
        double dx, dy;
        Point origin;
    };
    const Case cases[] = {
        {"drag at 4x moves a quarter", {2, {100, 100}}, 40, -20, {90, 105}},
        {"not past the left and top", {0, {10, 10}}, 50, 50, {0, 0}},
        {"not past the right and bottom", {0, {590, 490}}, -50, -50, {600, 500}},
        {"a picture smaller than the side stays centred", {-2, {0, 0}}, 70, 70, {-300, -200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const View moved = panned(c.view, c.dx, c.dy, picture, side);
        EXPECT_EQ(moved.level, c.view.level);
        EXPECT_EQ(moved.origin, c.origin);
    }
}

TEST(CompareViewTest, PaintingTouchesOnlyThePixelsOnScreen)
{
    struct Case {
        const char* name;
        View view;
        Size picture, side;
        Rect visible;
    };
    const Case cases[] = {
        {"4x, part of a pixel at each edge", {2, {10.5, 20}}, {8003, 6000}, {400, 300}, {10, 20, 101, 75}},
        {"64x at the far corner", {6, {8003 - 6.25, 6000 - 4.6875}}, {8003, 6000}, {400, 300}, {7996, 5995, 7, 5}},
        {"1:1, smaller than the side", {0, {-40, -30}}, {320, 240}, {400, 300}, {0, 0, 320, 240}},
        {"an empty picture", {0, {0, 0}}, {0, 0}, {400, 300}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visiblePixels(c.view, c.picture, c.side), c.visible);
    }
}

// The word as exported with its bytes in file order and its codes, then the
// levels a display shows for them: a full channel shows as 255, so pure
// colours lose nothing.
TEST(CompareViewTest, ReadoutNamesTheWordItsBytesAndCodesAndMeasuresAgainstTheShownLevel)
{
    const Words exact, bgr{colour::Cut::Exact, true}, rounded{colour::Cut::Rounded, false},
        diffusion{colour::Cut::Diffusion, false};
    struct Case {
        std::uint32_t source;
        std::uint16_t word;
        Words words;
        const char* text;
    };
    const Case cases[] = {
        {0xFF0000, 0xF800, exact, "#FF0000 \u2192 0xF800 (00 F8) R 31 G 0 B 0 \u2192 #FF0000  loss R 0 G 0 B 0"},
        {0xFFFFFF, 0xFFFF, exact, "#FFFFFF \u2192 0xFFFF (FF FF) R 31 G 63 B 31 \u2192 #FFFFFF  loss R 0 G 0 B 0"},
        {0x123456, 0x11AA, exact, "#123456 \u2192 0x11AA (AA 11) R 2 G 13 B 10 \u2192 #103452  loss R 2 G 0 B 4"},
        {0x9C1266, 0x988C, exact, "#9C1266 \u2192 0x988C (8C 98) R 19 G 4 B 12 \u2192 #9C1063  loss R 0 G 2 B 3"},
        // The top of the exact cut's range shows above the source.
        {0xF8FCF8, 0xFFFF, exact, "#F8FCF8 \u2192 0xFFFF (FF FF) R 31 G 63 B 31 \u2192 #FFFFFF  loss R 7 G 3 B 7"},
        {0x9C1266, 0x988D, rounded, "#9C1266 \u2192 0x988D (8D 98) R 19 G 4 B 13 \u2192 #9C106B  error R 0 G -2 B +5"},
        {0x000000, 0x0821, diffusion, "#000000 \u2192 0x0821 (21 08) R 1 G 1 B 1 \u2192 #080408  error R +8 G +4 B +8"},
        // A BGR panel's word has blue in the high bits, as Save writes it.
        {0xFF0000, 0xF800, bgr, "#FF0000 \u2192 0x001F (1F 00) R 31 G 0 B 0 \u2192 #FF0000  loss R 0 G 0 B 0"},
        {0x9C1266, 0x988C, bgr, "#9C1266 \u2192 0x6093 (93 60) R 19 G 4 B 12 \u2192 #9C1063  loss R 0 G 2 B 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readoutText(3, 4, readoutOf(c.source, c.word), c.words), std::string("x 3, y 4  ") + c.text);
}

TEST(CompareViewTest, DifferenceIsTheLargestErrorWithTheExactCutsWorstAsWhite)
{
    struct Case {
        std::uint32_t source;
        std::uint16_t word;
        int grey;
    };
    const Case cases[] = {
        {0xFFFFFF, 0xFFFF, 0},    {0xFF0000, 0xF800, 0}, {0x080408, 0x0821, 0},   {0xF8FCF8, 0xFFFF, 255},
        {0x000300, 0x0000, 109},  {0x010000, 0x0000, 36}, {0x000001, 0x0000, 36},
        {0x000000, 0x0800, 255},  // a dither's 8 is past the scale: still white
    };
    for (const Case& c : cases)
        EXPECT_EQ(differenceGrey(readoutOf(c.source, c.word)), c.grey) << std::hex << c.source;
    EXPECT_EQ(exactWord(0x9C1266), 0x988C);
    EXPECT_EQ(wordOfShown(0x9C1063), 0x988C);
}

namespace {

// A 24-bit picture whose pixel (x, y) is `colours[y][x]` (0xRRGGBB), and its
// 5-6-5 version as the program makes it.
struct Pictures {
    classlib::TBitmap source, converted;

    explicit Pictures(const std::vector<std::vector<std::uint32_t>>& colours)
    {
        source.SetPixelFormat(classlib::pf24bit);
        source.SetHeight(static_cast<int>(colours.size()));
        source.SetWidth(static_cast<int>(colours.front().size()));
        for (std::size_t y = 0; y < colours.size(); ++y)
            for (std::size_t x = 0; x < colours[y].size(); ++x) {
                auto* p = static_cast<std::uint8_t*>(source.ScanLine(static_cast<int>(y))) + 3 * x;
                p[0] = colours[y][x] & 0xFF;
                p[1] = colours[y][x] >> 8 & 0xFF;
                p[2] = colours[y][x] >> 16 & 0xFF;
            }
        converted.Assign(&source);
        converted.SetPixelFormat(classlib::pf16bit);
    }
};

// The screen pixels of `side` of `session`, `size` large, as 0xRRGGBB.
std::vector<std::uint32_t> painted(const Session& session, Side side, Size size)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width * size.height));
    classlib::PaintRegion region{0, 0, size.width, size.height, pixels.data(), size.width};
    session.paint(side, region, 0xFF123456);
    for (std::uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

constexpr std::uint32_t kBackground = 0x123456;

}  // namespace

TEST(CompareSessionTest, BothSidesShowTheSamePixelsNearestAndExact)
{
    const Pictures pictures({{0xFF00FF, 0x123456 ^ 0x010101, 0xFFFFFF}, {0x000000, 0x808080, 0x0F0F0F}});
    Session session;
    session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
    session.open({12, 8});  // 3 x 2 at 4x fills it
    session.zoomTo(2, {0, 0});
    ASSERT_EQ(session.view(), (View{2, {0, 0}}));
    const std::vector<std::uint32_t> source = painted(session, Side::source, {12, 8});
    const std::vector<std::uint32_t> converted = painted(session, Side::converted, {12, 8});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 12 + x);
            const std::uint32_t rgb = pixelRgb(*pictures.source.Pixels(), x / 4, y / 4);
            EXPECT_EQ(source[i], rgb) << x << ", " << y;
            EXPECT_EQ(converted[i], pixelRgb(*pictures.converted.Pixels(), x / 4, y / 4)) << x << ", " << y;
        }

    // The difference view: each pixel's largest loss against its shown level, 7 of 255 as white.
    ASSERT_TRUE(session.key(Key::difference));
    const std::vector<std::uint32_t> difference = painted(session, Side::converted, {12, 8});
    EXPECT_EQ(difference[0], 0x000000u);                     // #FF00FF shows as itself
    EXPECT_EQ(difference[4 * 12], 0x000000u);                // and black
    EXPECT_EQ(difference[4 * 12 + 8], 0xFFFFFFu);            // #0F0F0F shows as #080C08
}

// Each grid line stands out from both pixels it separates: black between
// light ones, white between dark ones, dashes of both between a light and a dark one.
TEST(CompareSessionTest, TheGridFromSixteenTimesStandsOutFromBothPixels)
{
    struct Case {
        const char* name;
        std::uint32_t left, right;
        std::set<std::uint32_t> line;  // the colours along the line between them
    };
    const Case cases[] = {
        {"two mid greys, both a little dark", 0x7D8082, 0x7A8085, {0xFFFFFF}},
        {"two light colours", 0xF0E0D0, 0xFFFFFF, {0x000000}},
        {"two dark colours", 0x000000, 0x200000, {0xFFFFFF}},
        {"black and white", 0x000000, 0xFFFFFF, {0x000000, 0xFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pictures pictures({{c.left, c.right}});
        Session session;
        session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
        session.resize({64, 32});
        session.zoomTo(4, {0, 0});  // 2 x 1 pixels as 32 x 16, centred in 64 x 32
        const std::vector<std::uint32_t> shown = painted(session, Side::source, {64, 32});
        const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y * 64 + x)]; };
        std::set<std::uint32_t> line;
        for (int y = 9; y < 24; ++y)
            line.insert(at(32, y));
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(at(0, 0), kBackground);
        EXPECT_EQ(at(15, 7), kBackground);
        EXPECT_EQ(at(17, 9), c.left);
        EXPECT_EQ(at(33, 9), c.right);
        EXPECT_EQ(at(48, 9), kBackground);
    }

    const Pictures pictures({{0x000000, 0xFFFFFF}});
    Session session;
    session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
    session.resize({64, 32});
    session.zoomTo(3, {32, 16});  // 8x: no grid
    const std::vector<std::uint32_t> eight = painted(session, Side::source, {64, 32});
    EXPECT_EQ(eight[static_cast<std::size_t>(12 * 64 + 24)], 0x000000u);
    EXPECT_EQ(eight[static_cast<std::size_t>(12 * 64 + 32)], 0xFFFFFFu);
}

// S and B show the words as a panel shows them when a setting is wrong; each
// replaces the view before it, and pressed again goes back to the words.
TEST(CompareSessionTest, SwappedBytesAndSwappedRedAndBlueViews)
{
    const Pictures pictures({{0xFF0000, 0xFF00FF}});
    struct Case {
        const char* name;
        bool bgrPanel;
        Key key;
        std::uint32_t red, magenta;  // how the two pixels show
        const char* status;
    };
    const Case cases[] = {
        {"bytes swapped", false, Key::swappedBytes, 0x001CC6, 0x18FFC6, "1:1  bytes swapped"},
        {"bytes swapped on a BGR panel", true, Key::swappedBytes, 0x00E318, 0xC6FF18, "1:1  bytes swapped"},
        {"red and blue swapped", false, Key::swappedRedBlue, 0x0000FF, 0xFF00FF, "1:1  red and blue swapped"},
        {"red and blue swapped on a BGR panel", true, Key::swappedRedBlue, 0x0000FF, 0xFF00FF,
         "1:1  red and blue swapped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
        session.setWords({colour::Cut::Exact, c.bgrPanel});
        session.open({2, 1});
        ASSERT_TRUE(session.key(Key::difference));
        ASSERT_TRUE(session.key(c.key));
        EXPECT_EQ(session.look(), c.key == Key::swappedBytes ? Look::swappedBytes : Look::swappedRedBlue);
        EXPECT_EQ(painted(session, Side::converted, {2, 1}), (std::vector<std::uint32_t>{c.red, c.magenta}));
        EXPECT_EQ(painted(session, Side::source, {2, 1}), (std::vector<std::uint32_t>{0xFF0000, 0xFF00FF}));
        EXPECT_EQ(session.status(), c.status);
        ASSERT_TRUE(session.key(c.key));
        EXPECT_EQ(session.look(), Look::words);
        EXPECT_EQ(painted(session, Side::converted, {2, 1}), (std::vector<std::uint32_t>{0xFF0000, 0xFF00FF}));
    }
}

TEST(CompareSessionTest, FollowsNewPicturesAndWaitsForTheConvertedOne)
{
    const Pictures small({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}});
    const Pictures wide(std::vector<std::vector<std::uint32_t>>{std::vector<std::uint32_t>(900, 0x336699)});
    Session session;
    session.setPictures(small.source.Pixels(), nullptr);
    EXPECT_EQ(session.open({400, 300}), (Size{16, 16}));  // at 8x
    EXPECT_FALSE(session.hasConverted());
    EXPECT_FALSE(session.key(Key::difference));  // nothing to compare yet
    const std::vector<std::uint32_t> empty = painted(session, Side::converted, {2, 2});
    EXPECT_EQ(empty, std::vector<std::uint32_t>(4, kBackground));

    // The same picture converted keeps the zoom; another size is fitted anew.
    session.resize({400, 300});
    session.zoomTo(5, {200, 150});
    session.setPictures(small.source.Pixels(), small.converted.Pixels());
    EXPECT_EQ(session.view().level, 5);
    EXPECT_TRUE(session.hasConverted());
    session.setPictures(wide.source.Pixels(), small.converted.Pixels());  // a stale 5-6-5 picture is dropped
    EXPECT_FALSE(session.hasConverted());
    EXPECT_EQ(session.view().level, -2);
}

TEST(CompareSessionTest, StatusGivesTheZoomAndThePixelUnderThePointer)
{
    const Pictures pictures({{0xFF00FF, 0x123456}});
    Session session;
    session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
    session.open({400, 300});
    EXPECT_EQ(session.status(), "8\u00D7");
    session.resize({16, 8});
    session.zoomTo(3, {0, 0});
    session.pointerAt(Point{9, 3});
    // The word is the right side's: before a Convert there is none to name.
    session.setPictures(pictures.source.Pixels(), nullptr);
    EXPECT_EQ(session.status(), "8\u00D7  x 1, y 0  #123456");
    session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
    const std::string readout = "x 1, y 0  #123456 \u2192 0x11AA (AA 11) R 2 G 13 B 10 \u2192 #103452  loss R 2 G 0 B 4";
    EXPECT_EQ(session.status(), "8\u00D7  " + readout);
    session.key(Key::zoomOut);  // about the pointer
    EXPECT_EQ(session.status(), "4\u00D7  " + readout);
    session.pointerAt(std::nullopt);
    session.key(Key::difference);
    EXPECT_EQ(session.status(), "4\u00D7  difference");
    EXPECT_EQ(zoomText(-4), "1/16");
}

// A 200 x 100 picture opens centred at 1:1 in 600 x 400 sides.
namespace {

void centre(Session& session, const Pictures& pictures)
{
    session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
    session.resize({600, 400});
    session.zoomTo(0, {300, 200});
}

}  // namespace

// Ctrl+wheel a notch at a time over one pixel of a small centred picture:
// centred while it fits, then on the pixel aimed at, as near the pointer as
// the picture's edges let it come, and from there it stays under the pointer.
TEST(CompareSessionTest, ZoomingFromACentredPictureLeadsToThePixelAimedAt)
{
    struct Case {
        const char* name;
        Point pixel;              // the picture pixel under the pointer at 1:1
        std::vector<View> steps;  // the views from 2x to 64x
        int aimedFrom;            // the level from which it is under the pointer on both axes, or 0
    };
    const Case cases[] = {
        // 4x outgrows the width and fills the height exactly.
        {"inside",
         {150, 60},
         {{1, {-50, -50}}, {2, {50, 0}}, {3, {106.6875, 34.1875}}, {4, {128.59375, 47.34375}},
          {5, {139.546875, 53.921875}}, {6, {145.0234375, 57.2109375}}},
         3},
        // The corner comes to the side's corner and stays there; the pixel
        // itself reaches the pointer only where the edges allow, here in y at 64x.
        {"near the top-left corner",
         {2, 2},
         {{1, {-50, -50}}, {2, {0, 0}}, {3, {0, 0}}, {4, {0, 0}}, {5, {0, 0}}, {6, {0, 0.1171875}}},
         0},
        {"near the bottom-right corner",
         {197, 97},
         {{1, {-50, -50}}, {2, {50, 0}}, {3, {125, 50}}, {4, {162.5, 75}}, {5, {181.25, 87.5}},
          {6, {190.625, 93.6328125}}},
         0},
    };
    const Pictures pictures(std::vector<std::vector<std::uint32_t>>(100, std::vector<std::uint32_t>(200, 0x336699)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        centre(session, pictures);
        ASSERT_EQ(session.view(), (View{0, {-200, -150}}));
        const Point pointer{200 + c.pixel.x + 0.5, 150 + c.pixel.y + 0.5};
        const Point aimed{c.pixel.x + 0.5, c.pixel.y + 0.5};
        for (const View& step : c.steps) {
            EXPECT_TRUE(session.zoomBy(1, pointer));
            EXPECT_EQ(session.view(), step);
            if (c.aimedFrom != 0 && step.level >= c.aimedFrom) {
                EXPECT_EQ(pictureAt(session.view(), pointer), aimed) << "at level " << step.level;
            }
        }
        // Back out the same way, the same views.
        for (auto step = c.steps.rbegin() + 1; step != c.steps.rend(); ++step) {
            session.zoomBy(-1, pointer);
            EXPECT_EQ(session.view(), *step);
        }
    }
}

// A run of zooms ends when the pointer moves, the view is panned or the sides
// resized: the next zoom aims at whatever is under the pointer then.
TEST(CompareSessionTest, AZoomRunEndsWhenThePointerOrTheViewMoves)
{
    const Pictures pictures(std::vector<std::vector<std::uint32_t>>(100, std::vector<std::uint32_t>(200, 0x336699)));
    const Point pointer{352.5, 210.5};  // over (150, 60) at 1:1
    Session session;
    centre(session, pictures);
    session.zoomTo(1, pointer);
    const View centred = session.view();
    const Point moved{352, 210};
    session.zoomTo(2, moved);  // the picture at 2x is centred: another point lies under it now
    EXPECT_EQ(session.view(), zoomedAbout(centred, 2, moved, {200, 100}, {600, 400}));

    session.zoomTo(3, pointer);
    session.pan(-40, 0);
    const View panned = session.view();
    session.zoomTo(4, pointer);
    EXPECT_EQ(pictureAt(session.view(), pointer), pictureAt(panned, pointer));
}
