// The compare window's arithmetic: the level it opens at, zooming about a
// point, panning within the picture, the pixels painting needs, the readout
// and the difference view's scale; then the window's state as both back ends
// draw it.
#include <gtest/gtest.h>

#include <cstdint>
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

TEST(CompareViewTest, OpensAtOneToOneOrTheLargestReductionThatFits)
{
    struct Case {
        Size picture, room;
        int level;
    };
    const Case cases[] = {
        {{640, 480}, {1280, 1000}, 0},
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

TEST(CompareViewTest, ReadoutNamesTheSourceTheWordAndEachChannelsLoss)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0xFF00FF, "x 3, y 4  #FF00FF \u2192 0xF81F \u2192 #F800F8  loss R 7 G 0 B 7"},
        {0xFFFFFF, "x 3, y 4  #FFFFFF \u2192 0xFFFF \u2192 #F8FCF8  loss R 7 G 3 B 7"},
        {0x000000, "x 3, y 4  #000000 \u2192 0x0000 \u2192 #000000  loss R 0 G 0 B 0"},
        {0x123456, "x 3, y 4  #123456 \u2192 0x11AA \u2192 #103450  loss R 2 G 0 B 6"},
    };
    for (const auto& [rgb, text] : cases)
        EXPECT_EQ(readoutText(3, 4, rgb), text);
}

TEST(CompareViewTest, DifferenceIsTheLargestLossWithTheWorstPossibleAsWhite)
{
    const std::pair<std::uint32_t, int> cases[] = {
        {0xFFFFFF, 255}, {0x070307, 255}, {0x080408, 0}, {0x000300, 109}, {0x010000, 36}, {0x000001, 36},
    };
    for (const auto& [rgb, grey] : cases)
        EXPECT_EQ(differenceGrey(rgb), grey) << std::hex << rgb;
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

    // The difference view: each pixel's largest loss, 7 of 255 as white.
    ASSERT_TRUE(session.key(Key::difference));
    const std::vector<std::uint32_t> difference = painted(session, Side::converted, {12, 8});
    EXPECT_EQ(difference[0], 0xFFFFFFu);                    // #FF00FF loses 7 of red and blue
    EXPECT_EQ(difference[4 * 12], 0x000000u);                // black loses nothing
    EXPECT_EQ(difference[4 * 12 + 8], 0xFFFFFFu);            // #0F0F0F loses 7
}

TEST(CompareSessionTest, TheGridFromSixteenTimesAndTheBackgroundAroundThePicture)
{
    const Pictures pictures({{0x000000, 0xFFFFFF}});
    Session session;
    session.setPictures(pictures.source.Pixels(), pictures.converted.Pixels());
    session.resize({64, 32});
    session.zoomTo(4, {0, 0});  // 2 x 1 pixels as 32 x 16, centred in 64 x 32
    const std::vector<std::uint32_t> shown = painted(session, Side::source, {64, 32});
    const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y * 64 + x)]; };
    EXPECT_EQ(at(0, 0), kBackground);
    EXPECT_EQ(at(15, 7), kBackground);
    EXPECT_EQ(at(16, 8), 0x404040u);   // the grid over black
    EXPECT_EQ(at(17, 9), 0x000000u);
    EXPECT_EQ(at(32, 9), 0xBFBFBFu);   // the grid over white
    EXPECT_EQ(at(33, 9), 0xFFFFFFu);
    EXPECT_EQ(at(48, 9), kBackground);

    session.zoomTo(3, {32, 16});  // 8x: no grid
    const std::vector<std::uint32_t> eight = painted(session, Side::source, {64, 32});
    EXPECT_EQ(eight[static_cast<std::size_t>(12 * 64 + 24)], 0x000000u);
}

TEST(CompareSessionTest, FollowsNewPicturesAndWaitsForTheConvertedOne)
{
    const Pictures small({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}});
    const Pictures wide(std::vector<std::vector<std::uint32_t>>{std::vector<std::uint32_t>(900, 0x336699)});
    Session session;
    session.setPictures(small.source.Pixels(), nullptr);
    EXPECT_EQ(session.open({400, 300}), (Size{2, 2}));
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
    EXPECT_EQ(session.status(), "1:1");
    session.resize({16, 8});
    session.zoomTo(3, {0, 0});
    session.pointerAt(Point{9, 3});
    EXPECT_EQ(session.status(), "8\u00D7  x 1, y 0  #123456 \u2192 0x11AA \u2192 #103450  loss R 2 G 0 B 6");
    session.key(Key::zoomOut);  // about the pointer
    EXPECT_EQ(session.status(), "4\u00D7  x 1, y 0  #123456 \u2192 0x11AA \u2192 #103450  loss R 2 G 0 B 6");
    session.pointerAt(std::nullopt);
    session.key(Key::difference);
    EXPECT_EQ(session.status(), "4\u00D7  difference");
    EXPECT_EQ(zoomText(-4), "1/16");
}
