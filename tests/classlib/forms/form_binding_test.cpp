// Reading and binding forms in the shared core alone: no toolkit is linked, so
// every component keeps its state and makes no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Main.h"
#include "classlib/dialogs.h"
#include "controls/shortcut.h"
#include "dialogs/file_types.h"

namespace {

using namespace classlib;

TEST(FormBinding, TheProgramsFormReadsAndBindsWithoutAToolkit)
{
    TMain_Form form(nullptr);
    EXPECT_EQ(form.Handle(), nullptr);
    EXPECT_EQ(form.Name(), "Main_Form");
    EXPECT_EQ(form.Caption(), "Quillmere");
    EXPECT_EQ((std::vector{form.Left(), form.Top(), form.Width(), form.Height()}), (std::vector{363, 163, 683, 355}));
    EXPECT_EQ(form.Color(), clBtnFace);
    EXPECT_EQ(form.Font().Name, "MS Sans Serif");
    EXPECT_EQ(form.Font().Height, -11);
    EXPECT_EQ(form.PixelsPerInch(), 96);
    EXPECT_EQ(form.TextHeight(), 13);
    EXPECT_EQ(form.Menu(), form.MainMenu1);

    struct Area {
        TImage* image;
        int left;
    };
    for (const Area& area : {Area{form.Image1, 8}, Area{form.Image2, 344}}) {
        ASSERT_NE(area.image, nullptr);
        EXPECT_EQ(area.image->Parent(), &form);
        EXPECT_EQ((std::vector{area.image->Left(), area.image->Top(), area.image->Width(), area.image->Height()}),
                  (std::vector{area.left, 8, 320, 240}));
        EXPECT_TRUE(area.image->Stretch());
        EXPECT_TRUE(area.image->OnDblClick);
        EXPECT_FALSE(area.image->AccessibleName().empty());
    }
    EXPECT_EQ((std::vector{form.BitBtn1->Left(), form.BitBtn1->Top(), form.BitBtn1->Width(), form.BitBtn1->Height()}),
              (std::vector{296, 264, 75, 25}));
    EXPECT_EQ(form.BitBtn1->Caption(), "BitBtn1");
    EXPECT_EQ(form.BitBtn1->TabOrder(), 0);

    TMenuItem* file = form.MainMenu1->Items()->Items(0);
    EXPECT_EQ(file, form.File1);
    ASSERT_EQ(file->Count(), 5);
    EXPECT_EQ((std::vector{file->Items(0), file->Items(1), file->Items(2), file->Items(3), file->Items(4)}),
              (std::vector{form.Open1, form.Save1, form.Compare1, form.N2, form.Exit1}));
    EXPECT_EQ(form.Open1->Caption(), "&Open...");
    EXPECT_EQ(form.Open1->ShortCut(), "Ctrl+O");
    EXPECT_FALSE(form.Save1->Enabled());
    EXPECT_EQ(form.Compare1->Caption(), "&Compare...");
    EXPECT_EQ(form.Compare1->ShortCut(), "Ctrl+D");
    EXPECT_FALSE(form.Compare1->Enabled());
    EXPECT_TRUE(form.N2->IsLine());
    EXPECT_EQ(form.Exit1->Caption(), "E&xit");

    // Display: four cuts as one radio group, the exact one checked, then two check items.
    TMenuItem* display = form.MainMenu1->Items()->Items(1);
    EXPECT_EQ(display, form.Display1);
    EXPECT_EQ(display->Caption(), "&Display");
    const std::vector<TMenuItem*> cuts{form.Exactcutdropthelowbits1, form.Roundedtothenearestlevel1,
                                       form.Ordereddither1, form.Errordiffusion1};
    const std::vector<TMenuItem*> checks{form.BGRpanelblueinthehighbits1, form.SwapbytesinCarrays1};
    ASSERT_EQ(display->Count(), 7);
    EXPECT_EQ((std::vector{display->Items(0), display->Items(1), display->Items(2), display->Items(3)}), cuts);
    EXPECT_TRUE(display->Items(4)->IsLine());
    EXPECT_EQ((std::vector{display->Items(5), display->Items(6)}), checks);
    EXPECT_EQ((std::vector<std::string>{cuts[0]->Caption(), cuts[1]->Caption(), cuts[2]->Caption(), cuts[3]->Caption(),
                                        checks[0]->Caption(), checks[1]->Caption()}),
              (std::vector<std::string>{"&Exact cut (drop the low bits)", "&Rounded to the nearest level",
                                        "&Ordered dither", "Error &diffusion", "&BGR panel (blue in the high bits)",
                                        "&Swap bytes in C arrays"}));
    for (TMenuItem* cut : cuts) {
        EXPECT_TRUE(cut->RadioItem());
        EXPECT_TRUE(cut->AutoCheck());
        EXPECT_EQ(cut->GroupIndex(), cuts[0]->GroupIndex());
        EXPECT_EQ(cut->Checked(), cut == cuts[0]);
        EXPECT_TRUE(cut->OnClick);
    }
    EXPECT_TRUE(checks[0]->OnClick);  // the compare window is told; Save reads the other when it writes
    for (TMenuItem* check : checks) {
        EXPECT_FALSE(check->RadioItem());
        EXPECT_TRUE(check->AutoCheck());
        EXPECT_FALSE(check->Checked());
    }

    EXPECT_EQ(form.OpenPictureDialog1->Filter(), "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|"
                                                 "Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
                                                 "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    EXPECT_EQ(form.SavePictureDialog1->DefaultExt(), "bmp");
}

// The handlers are bound by name: the button runs the Convert command, and the
// Open item the dialog, here answered by its test seam.
TEST(FormBinding, HandlersAreBoundToTheirEvents)
{
    TMain_Form form(nullptr);
    form.BitBtn1->Click();
    EXPECT_TRUE(form.Image2->Picture()->Bitmap()->Empty());
    EXPECT_EQ(form.Image2->Picture()->Bitmap()->PixelFormat(), pf16bit);

    int shown = 0;
    TOpenPictureDialog::SetExecuteHook([&](TOpenPictureDialog&) {
        ++shown;
        return false;
    });
    form.Open1->Click();
    TOpenPictureDialog::SetExecuteHook(nullptr);
    EXPECT_EQ(shown, 1);
}

// Radio items of one group in one menu: checking one clears the others, whether
// by the program, by choosing it (AutoCheck) or as the description is read; check
// items, other groups and other menus are left alone.
TEST(MenuItems, RadioItemsOfAGroupCheckOneAtATime)
{
    TMenuItem menu(nullptr), other(nullptr);
    const auto add = [](TMenuItem& in, bool radio, int group) {
        auto* item = new TMenuItem(&in);
        in.Add(item);
        item->SetRadioItem(radio);
        item->SetGroupIndex(group);
        item->SetAutoCheck(true);
        return item;
    };
    TMenuItem* a = add(menu, true, 1);
    TMenuItem* b = add(menu, true, 1);
    TMenuItem* c = add(menu, true, 2);
    TMenuItem* check = add(menu, false, 1);
    TMenuItem* elsewhere = add(other, true, 1);
    const auto marks = [&] {
        return std::vector{a->Checked(), b->Checked(), c->Checked(), check->Checked(), elsewhere->Checked()};
    };
    for (TMenuItem* item : {a, c, check, elsewhere})
        item->SetChecked(true);
    EXPECT_EQ(marks(), (std::vector{true, false, true, true, true}));

    int clicks = 0;
    b->OnClick = [&](TObject*) {
        EXPECT_TRUE(b->Checked());  // the handler sees the new choice
        ++clicks;
    };
    b->Click();
    EXPECT_EQ(marks(), (std::vector{false, true, true, true, true}));
    b->Click();  // chosen again: still the group's one
    EXPECT_EQ(marks(), (std::vector{false, true, true, true, true}));
    EXPECT_EQ(clicks, 2);

    check->Click();  // a check item toggles
    EXPECT_FALSE(check->Checked());
    check->Click();
    EXPECT_TRUE(check->Checked());

    a->SetAutoCheck(false);  // without AutoCheck the handler alone decides
    a->Click();
    EXPECT_EQ(marks(), (std::vector{false, true, true, true, true}));

    // An item becoming a radio item of a checked one's group, checked, takes the mark.
    c->SetGroupIndex(1);
    EXPECT_EQ(marks(), (std::vector{false, false, true, true, true}));
    EXPECT_THROW(c->SetGroupIndex(256), Exception);
    EXPECT_THROW(c->SetGroupIndex(-1), Exception);
}

TEST(ShortCut, ReadsModifiersAndKeys)
{
    struct Case {
        const char* text;
        const char* key;
        bool ctrl, shift, alt;
    };
    const Case cases[] = {
        {"Ctrl+O", "O", true, false, false}, {"ctrl+shift+s", "S", true, true, false},
        {"Alt+F4", "F4", false, false, true}, {"F12", "F12", false, false, false},
        {"Shift+Del", "Del", false, true, false}, {"Ctrl+1", "1", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ShortCutKey key = ParseShortCut(c.text);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ((std::vector{key.ctrl, key.shift, key.alt}), (std::vector{c.ctrl, c.shift, c.alt}));
    }
    for (const char* bad : {"Ctrl+Oh", "Ctrl+", "Hyper+O", "F0", "F25", "", "Ctrl++"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseShortCut(bad), Exception);
    }
}

TEST(FileTypes, FilterSplitsIntoLabelsAndPatterns)
{
    const std::vector<FileType> types = ParseFilter("All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps (*.bmp)|*.bmp|Stray");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].label, "All (*.bmp;*.ico)");
    EXPECT_EQ(types[0].patterns, (std::vector<std::string>{"*.bmp", "*.ico"}));
    EXPECT_EQ(types[1].patterns, (std::vector<std::string>{"*.bmp"}));
}

// A save dialog's name follows the type the user picks, but only where its
// extension is one of the types': a name of the user's own stays as typed.
TEST(FileTypes, NameFollowsTheChosenType)
{
    const std::vector<FileType> types =
        ParseFilter("16-bit bitmap (*.bmp)|*.bmp|C source (*.c)|*.c|Raw (*.bin)|*.bin|Anything (*.*)|*.*");
    EXPECT_EQ(TypeExtension(types[1]), "c");
    EXPECT_EQ(TypeExtension(types[3]), "");
    struct Case {
        const char* name;
        std::size_t to;
        const char* expected;
    };
    const Case cases[] = {
        {"photo-565.bmp", 1, "photo-565.c"},
        {"/home/me/photo-565.C", 2, "/home/me/photo-565.bin"},
        {"photo-565.c", 0, "photo-565.bmp"},
        {"photo-565", 1, "photo-565"},             // the dialog adds the type's extension itself
        {"photo.565.png", 1, "photo.565.png"},     // not a type's extension: the user's own
        {"photo-565.bmp", 3, "photo-565.bmp"},     // a type without an extension of its own
        {"/home/me/.bmp", 1, "/home/me/.bmp"},     // a hidden file, not an extension
        {"photo-565.bmp", 9, "photo-565.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameForType(c.name, types, c.to), c.expected) << c.name << " to type " << c.to;
}

}  // namespace
