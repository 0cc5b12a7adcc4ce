// The compare window's input as every widget set hands it over: dragging and
// the wheel pan, Ctrl+wheel zooms by whole notches, the keys zoom, pan and
// switch the right side's view, and what each asks the window to show anew.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "graphics/bitmap.h"
#include "views/compare_input.h"
#include "views/compare_view.h"

using namespace classlib;
using namespace classlib::compare;

namespace classlib::compare {

void PrintTo(const View& v, std::ostream* out)
{
    *out << "level " << v.level << " at (" << v.origin.x << ", " << v.origin.y << ")";
}

}  // namespace classlib::compare

namespace {

constexpr Size kPicture{1000, 800};
constexpr Size kSide{400, 300};

// A session on a picture larger than its sides, at 1:1 with the picture's
// middle in view, so that it can pan every way.
class CompareInputTest : public ::testing::Test {
protected:
    CompareInputTest()
    {
        m_picture.SetWidth(kPicture.width);
        m_picture.SetHeight(kPicture.height);
        m_session.setPictures(m_picture.Pixels(), nullptr);
        m_session.resize(kSide);
        reset();
    }

    void reset()
    {
        m_session.zoomTo(0, {0, 0});
        m_session.pan(1e9, 1e9);  // to the top-left corner
        m_session.pan(-300, -250);
    }

    static Input key(char32_t character, bool ctrl = false, bool alt = false)
    {
        Input input(Input::Type::key);
        input.character = character;
        input.ctrl = ctrl;
        input.alt = alt;
        return input;
    }

    static Input wheel(std::optional<Point> at, int up, int left = 0, bool ctrl = false, bool shift = false,
                       double pixelScale = 1)
    {
        Input input(Input::Type::wheel, at);
        input.turnUp = up;
        input.turnLeft = left;
        input.ctrl = ctrl;
        input.shift = shift;
        input.pixelScale = pixelScale;
        return input;
    }

    const View& view() const { return m_session.view(); }

    TBitmap m_picture;
    Session m_session;
    Controller m_controller{m_session};
};

TEST_F(CompareInputTest, DraggingPansByWhatThePointerMovedWhileTheButtonIsHeld)
{
    ASSERT_EQ(view(), (View{0, {300, 250}}));
    Input move(Input::Type::move, Point{190, 130});
    move.dragging = true;
    EXPECT_EQ(m_controller.handle(Input(Input::Type::press, Point{200, 150})), Response::none);
    EXPECT_EQ(m_controller.handle(move), Response::repaint);
    EXPECT_EQ(view(), (View{0, {310, 270}}));
    move.at = Point{180, 130};
    EXPECT_EQ(m_controller.handle(move), Response::repaint);
    EXPECT_EQ(view(), (View{0, {320, 270}}));

    // Let go, a move pans nothing, whatever the system says of the button; the
    // readout still follows the pointer.
    EXPECT_EQ(m_controller.handle(Input(Input::Type::release)), Response::none);
    move.at = Point{100, 100};
    EXPECT_EQ(m_controller.handle(move), Response::status);
    EXPECT_EQ(view(), (View{0, {320, 270}}));
    // Pressed, a move without the button held pans nothing either.
    m_controller.handle(Input(Input::Type::press, Point{100, 100}));
    Input hover(Input::Type::move, Point{50, 50});
    EXPECT_EQ(m_controller.handle(hover), Response::status);
    EXPECT_EQ(view(), (View{0, {320, 270}}));
}

// Ctrl+wheel zooms by whole notches about the pointer, or about the middle when
// the wheel turns over neither side; the part of a notch a touchpad gives is
// kept for the next turn.
TEST_F(CompareInputTest, CtrlWheelZoomsByWholeNotchesKeepingWhatFallsShort)
{
    const Point at{120, 80};
    const Point middle{kSide.width / 2.0, kSide.height / 2.0};
    EXPECT_EQ(m_controller.handle(wheel(at, 40, 0, true)), Response::status);
    EXPECT_EQ(m_controller.handle(wheel(at, 40, 0, true)), Response::status);
    EXPECT_EQ(view().level, 0);
    View expected = zoomedAbout(view(), 1, at, kPicture, kSide);
    EXPECT_EQ(m_controller.handle(wheel(at, 40, 0, true)), Response::repaint);
    EXPECT_EQ(view(), expected);

    expected = zoomedAbout(view(), 3, at, kPicture, kSide);
    m_controller.handle(wheel(at, 250, 0, true));  // two notches and a little
    EXPECT_EQ(view(), expected);
    m_controller.handle(wheel(at, -130, 0, true));  // what was over, and one back
    EXPECT_EQ(view().level, 2);

    expected = zoomedAbout(view(), 1, middle, kPicture, kSide);
    EXPECT_EQ(m_controller.handle(wheel(std::nullopt, -120, 0, true)), Response::repaint);
    EXPECT_EQ(view(), expected);
    // Sideways turns don't zoom.
    EXPECT_EQ(m_controller.handle(wheel(at, 0, 360, true)), Response::status);
    EXPECT_EQ(view(), expected);
}

// A notch pans 60 pixels at 96 pixels per inch, more on a denser screen;
// Shift turns the wheel sideways.
TEST_F(CompareInputTest, TheWheelPansUpDownAndSideways)
{
    struct Case {
        const char* name;
        int up, left;
        bool shift;
        double pixelScale;
        double dx, dy;  // as a drag by that much would pan
    };
    const Case cases[] = {
        {"up", 120, 0, false, 1, 0, 60},         {"down", -120, 0, false, 1, 0, -60},
        {"left", 0, 120, false, 1, 60, 0},       {"right", 0, -120, false, 1, -60, 0},
        {"Shift, up", 120, 0, true, 1, 60, 0},   {"Shift, sideways", 0, -120, true, 1, -60, 0},
        {"at 144 ppi", -120, 0, false, 1.5, 0, -90}, {"a touchpad's step", 12, 0, false, 1, 0, 6},
    };
    const View start = view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ASSERT_EQ(view(), start);
        EXPECT_EQ(m_controller.handle(wheel(Point{10, 10}, c.up, c.left, false, c.shift, c.pixelScale)),
                  Response::repaint);
        EXPECT_EQ(view(), panned(start, c.dx, c.dy, kPicture, kSide));
    }
}

TEST_F(CompareInputTest, KeysZoomPanAndToggleUnlessCtrlOrAltIsHeld)
{
    struct Case {
        const char* name;
        Input input;
        Response response;
        int level;
    };
    Input left(Input::Type::key);
    left.arrow = Input::Arrow::left;
    Input ctrlLeft = left;
    ctrlLeft.ctrl = true;
    const Case cases[] = {
        {"+", key(U'+'), Response::repaint, 1},
        {"= (+ without Shift)", key(U'='), Response::repaint, 1},
        {"-", key(U'-'), Response::repaint, -1},
        {"1 at 1:1", key(U'1'), Response::none, 0},
        {"D with no 5-6-5 picture", key(U'D'), Response::none, 0},
        {"S with no 5-6-5 picture", key(U'S'), Response::none, 0},
        {"B with no 5-6-5 picture", key(U'b'), Response::none, 0},
        {"Left", left, Response::repaint, 0},
        {"another letter", key(U'x'), Response::ignored, 0},
        {"Ctrl++", key(U'+', true), Response::ignored, 0},
        {"Alt++", key(U'+', false, true), Response::ignored, 0},
        {"Ctrl+Left", ctrlLeft, Response::ignored, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const View start = view();
        EXPECT_EQ(m_controller.handle(c.input), c.response);
        EXPECT_EQ(view().level, c.level);
        if (c.response == Response::ignored) {
            EXPECT_EQ(view(), start);
        }
    }
    m_session.setPictures(m_picture.Pixels(), m_picture.Pixels());
    const std::pair<char32_t, Look> views[] = {
        {U'd', Look::difference}, {U'S', Look::swappedBytes}, {U'b', Look::swappedRedBlue}, {U'B', Look::words}};
    for (const auto& [character, look] : views) {
        EXPECT_EQ(m_controller.handle(key(character)), Response::repaint);
        EXPECT_EQ(m_session.look(), look);
    }
}

// The readout goes when the pointer leaves, once.
TEST_F(CompareInputTest, LeavingClearsThePointer)
{
    EXPECT_EQ(m_controller.handle(Input(Input::Type::move, Point{10, 10})), Response::status);
    EXPECT_NE(m_session.status().find("  x "), std::string::npos);
    EXPECT_EQ(m_controller.handle(Input(Input::Type::leave)), Response::status);
    EXPECT_EQ(m_session.status().find("  x "), std::string::npos);
    EXPECT_EQ(m_controller.handle(Input(Input::Type::leave)), Response::none);
}

}  // namespace
