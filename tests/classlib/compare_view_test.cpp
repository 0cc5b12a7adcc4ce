// The compare window's arithmetic: the level it opens at, zooming about a
// point, panning within the picture, the pixels painting needs, the readout
// and the difference view's scale.
#include <gtest/gtest.h>

#include <ostream>

#include "compare_view.h"

using namespace classlib::compare;

namespace classlib::compare {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print. Outside it, a failed comparison would no longer use them.
void PrintTo(const Point& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}

void PrintTo(const View& v, std::ostream* out)
{
    *out << "level " << v.level << " at ";
    PrintTo(v.origin, out);
}

void PrintTo(const PixelRect& r, std::ostream* out)
{
    *out << r.width << " x " << r.height << " at (" << r.left << ", " << r.top << ")";
}

}  // namespace classlib::compare

TEST(CompareViewTest, OpensAtOneToOneOrTheLargestReductionThatFits)
{
    struct Case {
        Size picture, room;
        int level;
    };
    // A level is a power of two: 8003 x 6000 needs level -3, because a quarter of the width is
    // still about 2001, over the 1900 available, while an eighth is about 1000. A single pixel too
    // many, 641 against 640, already costs a whole level.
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
    // At level 0 the pointer (200, 150) lies on picture point (300, 250). At 4x it is only 50 and
    // 37.5 pixels from the origin, hence (250, 212.5). At 1/16 the side spans 6400 x 4800 picture
    // pixels, so centring gives (1000 - 6400) / 2 = -2700 and (1000 - 4800) / 2 = -1900.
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
        // A negative expected origin marks the centred row, where the point under the pointer
        // can't be kept.
        if (c.level <= kMaxLevel && c.expected.origin.x >= 0) {
            const Point before = pictureAt(start, c.pointer);
            const Point after = pictureAt(zoomed, c.pointer);
            EXPECT_DOUBLE_EQ(after.x, before.x);
            EXPECT_DOUBLE_EQ(after.y, before.y);
        }
    }
    // Steps in and back out about one point return to the same view.
    View view = start;
    // Every origin on the way is a multiple of 1/64, which a double holds exactly, so the round
    // trip can be compared without a tolerance.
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
    // The picture follows the drag, so the origin moves the other way, by the distance divided by
    // the scale: at 4x, 40 right and 20 up turn (100, 100) into (90, 105). The far limit is
    // picture minus side, 1000 - 400 and 800 - 300.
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
        PixelRect visible;
    };
    // Partly shown pixels count whole. At 4x the side spans 100 pixels, from 10.5 to 110.5, which
    // touches columns 10 to 110, so 101 of them. In the 1:1 row the side reaches from -40 to 360,
    // and the result is cut to the picture's own 0 to 320.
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
    // Red and blue keep their top five bits, green its top six, and the way back fills the dropped
    // bits with zeros, so white returns as F8FCF8. In 0x123456, red 12 becomes 10 and blue 56
    // becomes 50, losing 2 and 6, while green 34 survives.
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
    // The scale is 255 / 7, as 7 is the most that red or blue can lose. Green loses at most 3,
    // which gives 109, and a loss of 1 gives 36.
    const std::pair<std::uint32_t, int> cases[] = {
        {0xFFFFFF, 255}, {0x070307, 255}, {0x080408, 0}, {0x000300, 109}, {0x010000, 36}, {0x000001, 36},
    };
    for (const auto& [rgb, grey] : cases)
        EXPECT_EQ(differenceGrey(rgb), grey) << std::hex << rgb;
}
