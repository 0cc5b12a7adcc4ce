// The window half of the class library against what the program needs of its
// main window, written once and run on every widget set through its driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../test_form.h"
#include "Main.h"
#include "classlib/compare_window.h"
#include "classlib/forms.h"
#include "stretch.h"
#include "views/compare_view.h"
#include "widgetset/widgetset.h"
#include "window_driver.h"

using namespace classlib;
using window_driver::Key;
using window_driver::Rect;

namespace {

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { window_driver::start(); }

    void SetUp() override
    {
        SetMessageBoxHook([this](const MessageBoxRequest& box) { boxes.push_back(box); });
        TTest_Form::reset();
    }

    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::vector<MessageBoxRequest> boxes;
};

// The outer frame exactly where the description puts it, and every control at
// its place in the client area; nothing is scaled at the described 96 pixels per inch.
TEST_F(WindowTest, MainFormAndControlsLieWhereTheDescriptionSays)
{
    TMain_Form form(nullptr);
    form.Show();
    window_driver::processEvents();
    EXPECT_EQ(window_driver::outerFrame(form), (Rect{363, 163, 683, 355}));
    EXPECT_EQ(window_driver::placeInForm(*form.Image1), (Rect{8, 8, 320, 240}));
    EXPECT_EQ(window_driver::placeInForm(*form.Image2), (Rect{344, 8, 320, 240}));
    EXPECT_EQ(window_driver::placeInForm(*form.BitBtn1), (Rect{296, 264, 75, 25}));
}

// The button is the one control that takes the focus, so it has it from the
// start, and Enter or Space presses it.
TEST_F(WindowTest, TheButtonHasTheFocusAndEnterAndSpacePressIt)
{
    for (const Key key : {Key::enter, Key::space}) {
        SCOPED_TRACE(key == Key::enter ? "Enter" : "Space");
        TTest_Form::clicks = 0;
        TTest_Form form(nullptr);
        form.Show();
        window_driver::processEvents();
        EXPECT_TRUE(form.Button1->Focused());
        window_driver::press(form, key);
        window_driver::processEvents();
        EXPECT_EQ(TTest_Form::clicks, 1);
    }
}

// Whatever a handler throws, from a button or a menu item, reaches the
// application's box and goes no further; the next event is handled as usual.
TEST_F(WindowTest, HandlerFailuresReachShowException)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* shown;
    };
    const Case cases[] = {
        {"Exception", [] { throw Exception("Cannot make a bitmap of this size"); },
         "Cannot make a bitmap of this size."},
        {"std::runtime_error", [] { throw std::runtime_error("not shown"); }, ""},
        {"allocation failure", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"int", [] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        TTest_Form::clicks = 0;
        TTest_Form::onClick = c.fail;
        TTest_Form form(nullptr);
        form.Show();
        window_driver::processEvents();
        window_driver::click(*form.Button1);
        window_driver::choose(*form.Item1);
        window_driver::click(*form.Button1);
        window_driver::processEvents();
        EXPECT_EQ(TTest_Form::clicks, 3);
        ASSERT_EQ(boxes.size(), 3u);
        for (const MessageBoxRequest& box : boxes) {
            EXPECT_EQ(box.text, c.shown);
            EXPECT_EQ(box.icon, MessageBoxIcon::Stop);
            EXPECT_EQ(box.caption, Application->Title());
        }
    }
}

// A greyed item runs nothing however it is chosen.
TEST_F(WindowTest, AGreyedMenuItemRunsNothing)
{
    TTest_Form form(nullptr);
    form.Show();
    window_driver::processEvents();
    form.Item1->SetEnabled(false);
    window_driver::choose(*form.Item1);
    window_driver::processEvents();
    EXPECT_EQ(TTest_Form::clicks, 0);
    form.Item1->SetEnabled(true);
    window_driver::choose(*form.Item1);
    window_driver::processEvents();
    EXPECT_EQ(TTest_Form::clicks, 1);
}

// The Display menu's marks as the system draws them: the cuts as radio items
// with one dot, moving to the item chosen; the panel settings as ticks that
// choosing toggles.
TEST_F(WindowTest, MenuItemsShowTheirRadioAndCheckMarks)
{
    TMain_Form form(nullptr);
    form.Show();
    window_driver::processEvents();
    const std::vector<TMenuItem*> cuts{form.Exactcutdropthelowbits1, form.Roundedtothenearestlevel1,
                                       form.Ordereddither1, form.Errordiffusion1};
    const std::vector<TMenuItem*> checks{form.BGRpanelblueinthehighbits1, form.SwapbytesinCarrays1};
    const auto expectMarks = [&](TMenuItem* dot, std::vector<bool> ticks) {
        for (TMenuItem* cut : cuts)
            EXPECT_EQ(window_driver::mark(*cut), (window_driver::Mark{true, cut == dot})) << cut->Caption();
        for (std::size_t i = 0; i < checks.size(); ++i)
            EXPECT_EQ(window_driver::mark(*checks[i]), (window_driver::Mark{false, ticks[i]})) << checks[i]->Caption();
    };
    expectMarks(cuts[0], {false, false});
    for (TMenuItem* chosen : {cuts[2], cuts[2], cuts[3], cuts[0]}) {
        window_driver::choose(*chosen);
        window_driver::processEvents();
        expectMarks(chosen, {false, false});
    }
    window_driver::choose(*checks[0]);
    window_driver::processEvents();
    expectMarks(cuts[0], {true, false});
    window_driver::choose(*checks[1]);
    window_driver::choose(*checks[0]);
    window_driver::processEvents();
    expectMarks(cuts[0], {false, true});
    // Set by the program, as well as chosen.
    cuts[1]->SetChecked(true);
    window_driver::processEvents();
    expectMarks(cuts[1], {false, true});
    EXPECT_TRUE(boxes.empty());
}

// Every screen pixel of the 320 × 240 area takes the source pixel under its
// centre: no smoothing, the aspect not kept, the picture not centred.
TEST_F(WindowTest, PictureAreasShowThePictureStretchedPixelForPixel)
{
    TMain_Form form(nullptr);
    form.Show();
    TBitmap picture;
    picture.SetWidth(7);
    picture.SetHeight(5);
    const auto colour = [](int x, int y) { return static_cast<std::uint32_t>((x * 37 + 11) << 16 | (y * 51) << 8 | 99); };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = colour(x, y) & 0xFF;
            p[1] = (colour(x, y) >> 8) & 0xFF;
            p[2] = (colour(x, y) >> 16) & 0xFF;
        }
    form.Image1->Picture()->Bitmap()->Assign(&picture);
    window_driver::processEvents();
    const std::vector<std::uint32_t> shown = window_driver::grab(*form.Image1);
    ASSERT_EQ(shown.size(), 320u * 240u);
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (shown[static_cast<std::size_t>(y) * 320 + x] != colour(nearestSource(x, 320, 7), nearestSource(y, 240, 5)))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Dropped files reach the form's handler once, in the order given; a drop
// whose turn comes while a handler runs is let go, as a second command must not
// start in the middle of the first.
TEST_F(WindowTest, DroppedFilesReachTheHandlerUnlessOneIsRunning)
{
#ifdef _WIN32
    const std::vector<std::string> files = {"C:\\pictures\\b.bmp", "C:\\pictures\\a.bmp"};
#else
    const std::vector<std::string> files = {"/pictures/b.bmp", "/pictures/a.bmp"};
#endif
    std::vector<std::vector<std::string>> dropped;
    TTest_Form form(nullptr);
    form.SetOnDropFiles([&](TObject*, const std::vector<std::string>& names) { dropped.push_back(names); });
    form.Show();
    window_driver::processEvents();
    window_driver::drop(form, files);
    window_driver::processEvents();
    EXPECT_EQ(dropped, (std::vector<std::vector<std::string>>{files}));

    dropped.clear();
    TTest_Form::onClick = [&] {
        window_driver::drop(form, files);
        window_driver::processEvents();  // as a dialog's own loop would
    };
    window_driver::click(*form.Button1);
    window_driver::processEvents();
    EXPECT_EQ(TTest_Form::clicks, 1);
    EXPECT_TRUE(dropped.empty());
}

// On a screen of other than 96 pixels per inch the font follows the screen and
// the controls follow the font's text height; the window's own frame does not move.
TEST_F(WindowTest, ScalesForAScreenOfOtherPixelsPerInch)
{
    WidgetSet& widgets = *widgetSet();
    TMain_Form form(nullptr);
    const int ppi = widgets.screenPixelsPerInch(form);
    if (ppi == 96)
        GTEST_SKIP() << "needs a screen other than 96 pixels per inch";
    EXPECT_EQ(form.Font().Height, std::lround(-11.0 * ppi / 96));
    TFont described = form.Font();
    described.Height = -11;  // as Main.form gives it
    const double scale =
        double(widgets.textHeight(form, form.Font())) / widgets.describedTextHeight(form, described);
    EXPECT_GT(scale, 1.2);
    const auto scaled = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    form.Show();
    window_driver::processEvents();
    EXPECT_EQ(window_driver::outerFrame(form), (Rect{363, 163, 683, 355}));
    EXPECT_EQ(window_driver::placeInForm(*form.Image1), (Rect{scaled(8), scaled(8), scaled(320), scaled(240)}));
    EXPECT_EQ(window_driver::placeInForm(*form.Image2), (Rect{scaled(344), scaled(8), scaled(320), scaled(240)}));
    EXPECT_EQ(window_driver::placeInForm(*form.BitBtn1), (Rect{scaled(296), scaled(264), scaled(75), scaled(25)}));
}

using Colours = std::function<std::uint32_t(int x, int y)>;

std::unique_ptr<TBitmap> bitmapOf(int width, int height, const Colours& colour)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap->ScanLine(y) + 3 * x;
            p[0] = colour(x, y) & 0xFF;
            p[1] = (colour(x, y) >> 8) & 0xFF;
            p[2] = (colour(x, y) >> 16) & 0xFF;
        }
    return bitmap;
}

// Whether `shown` holds the width × height picture with its top-left at x, y,
// each pixel a scale × scale block.
bool showsAt(const window_driver::Shown& shown, int x, int y, int width, int height, const Colours& colour, int scale)
{
    if (x < 0 || y < 0 || x + width * scale > shown.width || y + height * scale > shown.height)
        return false;
    for (int j = 0; j < height * scale; ++j)
        for (int i = 0; i < width * scale; ++i)
            if (shown.at(x + i, y + j) != colour(i / scale, j / scale))
                return false;
    return true;
}

// Where the picture shows whole on `shown`, each pixel a scale × scale block.
std::optional<std::pair<int, int>> placeOf(const window_driver::Shown& shown, int width, int height,
                                           const Colours& colour, int scale)
{
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (showsAt(shown, x, y, width, height, colour, scale))
                return std::pair{x, y};
    return std::nullopt;
}

// A double click on either picture area opens the compare window; Ctrl+W closes it.
TEST_F(WindowTest, DoubleClickingEitherPictureAreaOpensTheCompareWindow)
{
    TMain_Form form(nullptr);
    form.Show();
    const auto picture = bitmapOf(7, 5, [](int x, int y) { return static_cast<std::uint32_t>(x * 30 << 16 | y * 40); });
    form.Image1->Picture()->Bitmap()->Assign(picture.get());
    window_driver::processEvents();
    for (TImage* area : {form.Image1, form.Image2}) {
        SCOPED_TRACE(area->Name());
        window_driver::doubleClick(*area);
        window_driver::processEvents();
        ASSERT_TRUE(form.CompareWindow1->Visible());
        window_driver::pressCtrl(*form.CompareWindow1, 'W');
        window_driver::processEvents();
        EXPECT_FALSE(form.CompareWindow1->Visible());
    }
    EXPECT_TRUE(boxes.empty());
}

// Both sides show their pictures pixel for pixel at one place, at 1:1 and zoomed
// from the keyboard, the right one the difference view on D; the readout names
// the pixel under the pointer on either side, and Ctrl+wheel zooms about it.
TEST_F(WindowTest, CompareWindowShowsBothPicturesInStep)
{
    using compare::Side;
    constexpr int kWidth = 64, kHeight = 48;
    // Unlike neighbours, every channel with bits the cut drops.
    const Colours source = [](int x, int y) {
        return static_cast<std::uint32_t>((x * 73 + y * 151 + 1) * 2654435761u) >> 8 | 0x070307;
    };
    const auto word = [&](int x, int y) { return compare::exactWord(source(x, y)); };
    const Colours cut = [&](int x, int y) { return compare::shownRgb(word(x, y)); };
    const Colours loss = [&](int x, int y) {
        const std::uint32_t grey = compare::differenceGrey(compare::readoutOf(source(x, y), word(x, y)));
        return grey << 16 | grey << 8 | grey;
    };
    // As panels with the bytes, or red and blue, the other way round show the words.
    const Colours swappedBytes = [&](int x, int y) {
        return compare::shownRgb(static_cast<std::uint16_t>(word(x, y) >> 8 | word(x, y) << 8));
    };
    const Colours swappedRedBlue = [&](int x, int y) { return compare::shownRgb(compare::swappedRedBlue(word(x, y))); };
    const auto sourceBitmap = bitmapOf(kWidth, kHeight, source);
    const auto convertedBitmap = bitmapOf(kWidth, kHeight, cut);
    TTest_Form form(nullptr);
    auto* window = new TCompareWindow(&form);
    form.Show();
    window->SetPictures(sourceBitmap.get(), nullptr);
    window->Show();
    window_driver::processEvents();
    ASSERT_TRUE(window->Visible());
    window_driver::type(*window, "1");  // opened enlarged: to 1:1
    window_driver::processEvents();

    // Before a Convert the right side shows no picture, only its line of text.
    const std::optional<std::pair<int, int>> place = placeOf(window_driver::grab(*window, Side::source), kWidth, kHeight, source, 1);
    ASSERT_TRUE(place);
    const window_driver::Shown empty = window_driver::grab(*window, Side::converted);
    EXPECT_FALSE(showsAt(empty, place->first, place->second, kWidth, kHeight, cut, 1));
    EXPECT_GT(std::count_if(empty.pixels.begin(), empty.pixels.end(),
                            [&](std::uint32_t pixel) { return pixel != empty.at(0, 0); }),
              0);

    window->SetPictures(sourceBitmap.get(), convertedBitmap.get());  // as a Convert does
    window_driver::processEvents();
    EXPECT_TRUE(showsAt(window_driver::grab(*window, Side::converted), place->first, place->second, kWidth, kHeight, cut, 1));

    window_driver::type(*window, "++");
    window_driver::processEvents();
    const std::optional<std::pair<int, int>> zoomed = placeOf(window_driver::grab(*window, Side::source), kWidth, kHeight, source, 4);
    ASSERT_TRUE(zoomed);
    const auto [left, top] = *zoomed;
    EXPECT_TRUE(showsAt(window_driver::grab(*window, Side::converted), left, top, kWidth, kHeight, cut, 4));
    // D, S and B each put their view in place of the one before; pressed again, the words.
    const struct {
        const char* keys;
        const Colours& shown;
        const char* status;
    } views[] = {
        {"d", loss, "  difference"},
        {"s", swappedBytes, "  bytes swapped"},
        {"b", swappedRedBlue, "  red and blue swapped"},
        {"b", cut, ""},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.keys);
        window_driver::type(*window, view.keys);
        window_driver::processEvents();
        EXPECT_TRUE(showsAt(window_driver::grab(*window, Side::converted), left, top, kWidth, kHeight, view.shown, 4));
        EXPECT_TRUE(showsAt(window_driver::grab(*window, Side::source), left, top, kWidth, kHeight, source, 4));
        const std::string status = window_driver::statusLine(*window);
        EXPECT_EQ(status.rfind(std::string("4\u00D7") + view.status, 0), 0u) << status;
        if (*view.status == '\0') {
            EXPECT_EQ(status.find("swapped"), std::string::npos) << status;
        }
    }

    // The readout names the pixel under the pointer, the same over either side.
    const int x = left + 50 * 4 + 2, y = top + 40 * 4 + 2;
    const std::string readout =
        compare::readoutText(50, 40, compare::readoutOf(source(50, 40), word(50, 40)), compare::Words{});
    for (const Side side : {Side::source, Side::converted}) {
        window_driver::hover(*window, side, x, y);
        window_driver::processEvents();
        EXPECT_NE(window_driver::statusLine(*window).find(readout), std::string::npos) << window_driver::statusLine(*window);
    }

    // At 16x the picture overflows the sides, so zooming in about the pointer
    // keeps the pixel under it wherever it is; about any other point it moves.
    window_driver::type(*window, "++");
    window_driver::hover(*window, Side::converted, 30, 20);
    window_driver::processEvents();
    const std::string before = window_driver::statusLine(*window);
    ASSERT_NE(before.find("  x "), std::string::npos) << before;
    window_driver::wheel(*window, Side::converted, 30, 20, 1, true);
    window_driver::processEvents();
    EXPECT_EQ(window->Session().view().level, 5);
    window_driver::hover(*window, Side::source, 30, 20);
    window_driver::processEvents();
    const std::string after = window_driver::statusLine(*window);
    EXPECT_EQ(after.substr(std::min(after.size(), after.find("  x "))), before.substr(before.find("  x "))) << after;

    window_driver::pressCtrl(*window, 'W');
    window_driver::processEvents();
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(boxes.empty());
}

bool overlap(const Rect& a, const Rect& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// An icon opens at 8x, not as a speck; a picture larger than the screen at the
// largest reduction that shows it whole.
TEST_F(WindowTest, CompareWindowOpensAtTheLargestZoomThatFitsUpToEightTimes)
{
    using compare::Side;
    const Colours colour = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x210000 + y * 0x2100 + 0x40); };
    const auto icon = bitmapOf(8, 8, colour);
    const Rect work = window_driver::workArea();
    const auto large = bitmapOf(2 * work.width + 1, 9, colour);
    TTest_Form form(nullptr);
    auto* window = new TCompareWindow(&form);
    form.Show();
    window->SetPictures(icon.get(), nullptr);
    window->Show();
    window_driver::processEvents();
    ASSERT_TRUE(window->Visible());
    EXPECT_EQ(window->Session().view().level, 3);
    EXPECT_TRUE(placeOf(window_driver::grab(*window, Side::source), 8, 8, colour, 8));
    window_driver::press(*window, Key::escape);
    window_driver::processEvents();
    ASSERT_FALSE(window->Visible());

    window->SetPictures(large.get(), nullptr);
    window->Show();
    window_driver::processEvents();
    ASSERT_TRUE(window->Visible());
    const compare::Session& session = window->Session();
    EXPECT_LT(session.view().level, 0);
    EXPECT_EQ(compare::visiblePixels(session.view(), session.picture(), session.side()),
              (Rect{0, 0, session.picture().width, session.picture().height}));
    EXPECT_TRUE(boxes.empty());
}

// Beside or below the main window where the screen has room for it, else over
// it but never over its button; on the screen either way.
TEST_F(WindowTest, CompareWindowOpensBesideTheMainWindowOrClearOfItsButton)
{
    const Colours colour = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x110000 + y * 0x1100); };
    const Rect work = window_driver::workArea();
    const auto small = bitmapOf(8, 8, colour);
    const auto large = bitmapOf(work.width, work.height, colour);
    for (const TBitmap* picture : {small.get(), large.get()}) {
        SCOPED_TRACE(picture->Width());
        TMain_Form form(nullptr);
        form.Show();
        window_driver::processEvents();
        form.CompareWindow1->SetPictures(picture, nullptr);
        form.CompareWindow1->Show();
        window_driver::processEvents();
        ASSERT_TRUE(form.CompareWindow1->Visible());
        const Rect main = window_driver::outerFrame(form);
        const Rect compare = window_driver::outerFrame(*form.CompareWindow1);
        const Rect button = window_driver::onScreen(*form.BitBtn1);
        EXPECT_FALSE(overlap(compare, button)) << compare.left << "," << compare.top << " " << compare.width << "x"
                                               << compare.height << " button " << button.left << "," << button.top
                                               << " main " << main.left << "," << main.top << " work " << work.width
                                               << "x" << work.height;
        if (compare.width <= work.width && compare.height <= work.height) {  // a screen smaller than its least size can't
            EXPECT_GE(compare.left, work.left);
            EXPECT_GE(compare.top, work.top);
            EXPECT_LE(compare.left + compare.width, work.left + work.width);
            EXPECT_LE(compare.top + compare.height, work.top + work.height);
        }
        // At other than 96 pixels per inch the controls grow past the frame:
        // then the room beside the frame may hold the button.
        const bool buttonInside = button.left >= main.left && button.top >= main.top &&
                                  button.left + button.width <= main.left + main.width &&
                                  button.top + button.height <= main.top + main.height;
        const bool room = buttonInside && (work.left + work.width - (main.left + main.width) >= compare.width ||
                                           main.left - work.left >= compare.width ||
                                           work.top + work.height - (main.top + main.height) >= compare.height ||
                                           main.top - work.top >= compare.height);
        if (room) {
            EXPECT_FALSE(overlap(compare, main));
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// The main window's shortcuts and drops work from the compare window as from
// the main window; Escape closes it, and its title names the file.
TEST_F(WindowTest, CompareWindowTakesTheMainWindowsKeysAndDrops)
{
#ifdef _WIN32
    const std::vector<std::string> files = {"C:\\pictures\\b.bmp", "C:\\pictures\\a.bmp"};
    const std::string file = "C:\\pictures\\splash.bmp";
#else
    const std::vector<std::string> files = {"/pictures/b.bmp", "/pictures/a.bmp"};
    const std::string file = "/pictures/splash.bmp";
#endif
    const auto picture = bitmapOf(7, 5, [](int x, int y) { return static_cast<std::uint32_t>(x * 30 << 16 | y * 40); });
    std::vector<std::vector<std::string>> dropped;
    TTest_Form form(nullptr);
    form.Item1->SetShortCut("Ctrl+O");
    form.SetOnDropFiles([&](TObject*, const std::vector<std::string>& names) { dropped.push_back(names); });
    auto* window = new TCompareWindow(&form);
    form.Show();
    window->SetPictures(picture.get(), nullptr);
    window->SetFileName(file);
    window->Show();
    window_driver::processEvents();
    ASSERT_TRUE(window->Visible());
    EXPECT_EQ(window_driver::title(*window), "Compare: splash.bmp");

    window_driver::pressCtrl(*window, 'O');
    window_driver::processEvents();
    EXPECT_EQ(TTest_Form::clicks, 1);
    form.Item1->SetEnabled(false);  // as greyed in the main window: nothing
    window_driver::pressCtrl(*window, 'O');
    window_driver::processEvents();
    EXPECT_EQ(TTest_Form::clicks, 1);
    EXPECT_TRUE(window->Visible());

    window_driver::drop(*window, files);
    window_driver::processEvents();
    EXPECT_EQ(dropped, (std::vector<std::vector<std::string>>{files}));

    window_driver::press(*window, Key::escape);
    window_driver::processEvents();
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(boxes.empty());

    // Ctrl+Q in the compare window is the main window's Exit.
    TMain_Form main(nullptr);
    main.Show();
    main.Image1->Picture()->Bitmap()->Assign(picture.get());
    main.CompareWindow1->SetPictures(picture.get(), nullptr);
    main.CompareWindow1->Show();
    window_driver::processEvents();
    ASSERT_TRUE(main.CompareWindow1->Visible());
    window_driver::pressCtrl(*main.CompareWindow1, 'Q');
    window_driver::processEvents();
    EXPECT_FALSE(main.Visible());
    EXPECT_TRUE(boxes.empty());
}

// Run returns once the main form closes, with no message, and the forms go with it.
TEST_F(WindowTest, ClosingTheMainFormEndsRun)
{
    TMain_Form* form = nullptr;
    Application->CreateForm(&form);
    ASSERT_EQ(Application->MainForm(), form);
    window_driver::later([form] { form->Close(); });
    Application->Run();
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_TRUE(Application->Components().empty());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
