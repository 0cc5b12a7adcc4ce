#pragma once

// The form the window tests build, on either widget set: one button and one
// menu item, both running Button1Click, which counts its clicks and then does
// what the test asks.

#include <functional>
#include <string>

#include "classlib/forms.h"

class TTest_Form : public classlib::TForm {
public:
    classlib::TBitBtn* Button1 = nullptr;
    classlib::TMainMenu* MainMenu1 = nullptr;
    classlib::TMenuItem* Item1 = nullptr;
    void Button1Click(classlib::TObject*)
    {
        ++clicks;
        if (onClick)
            onClick();
    }

    explicit TTest_Form(classlib::TComponent* Owner) : TForm(Owner) { ReadForm(formClass()); }

    static constexpr const char* kDescription = R"(object Test_Form: TTest_Form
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
)";

    // What the next form is read from; a test may spoil it to see the read fail.
    static inline std::string description = kDescription;
    static inline std::function<void()> onClick;
    static inline int clicks = 0;

    // As before the first test: the description as given, no action, no clicks.
    static void reset()
    {
        description = kDescription;
        onClick = nullptr;
        clicks = 0;
    }

private:
    static classlib::FormClass formClass()
    {
        using classlib::Published;
        return {"TTest_Form",
                description,
                {Published("Button1", &TTest_Form::Button1), Published("MainMenu1", &TTest_Form::MainMenu1),
                 Published("Item1", &TTest_Form::Item1)},
                {Published("Button1Click", &TTest_Form::Button1Click)}};
    }
};
