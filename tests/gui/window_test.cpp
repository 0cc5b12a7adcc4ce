// The window half of the class library against what the program needs of its
// main window, written once and run on every widget set through its driver.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Main.h"
#include "classlib/forms.h"
#include "stretch.h"
#include "widgetset.h"
#include "window_driver.h"

using namespace classlib;
using window_driver::Key;
using window_driver::Rect;

namespace {

// A form with one button and one menu item whose handlers do what the test asks.
class TTest_Form : public TForm {
public:
    TBitBtn* Button1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* Item1 = nullptr;
    void Button1Click(TObject*)
    {
        ++clicks;
        if (onClick)
            onClick();
    }

    explicit TTest_Form(TComponent* Owner) : TForm(Owner)
    {
        static const FormClass formClass{
            "TTest_Form",
            R"(object Test_Form: TTest_Form
  Left = 10
  Top = 20
  Width = 300
  Height = 200
  Caption = 'Test'
  Menu = MainMenu1
  object Button1: TBitBtn
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Caption = 'Press'
    TabOrder = 0
    OnClick = Button1Click
  end
  object MainMenu1: TMainMenu
    object Item1: TMenuItem
      Caption = '&Go'
      OnClick = Button1Click
    end
  end
end
)",
            {Published("Button1", &TTest_Form::Button1), Published("MainMenu1", &TTest_Form::MainMenu1),
             Published("Item1", &TTest_Form::Item1)},
            {Published("Button1Click", &TTest_Form::Button1Click)}};
        ReadForm(formClass);
    }

    static inline std::function<void()> onClick;
    static inline int clicks = 0;
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { window_driver::start(); }

    void SetUp() override
    {
        SetMessageBoxHook([this](const MessageBoxRequest& box) { boxes.push_back(box); });
        TTest_Form::onClick = nullptr;
        TTest_Form::clicks = 0;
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
