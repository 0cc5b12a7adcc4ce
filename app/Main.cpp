#include "Main.h"

#include <string_view>

// Main.form, built into the program.
extern const std::string_view kMainFormDescription;

TMain_Form* Main_Form = nullptr;

const classlib::FormClass& TMain_Form::Class()
{
    using classlib::Published;
    static const classlib::FormClass formClass{
        "TMain_Form",
        kMainFormDescription,
        {
            Published("MainMenu1", &TMain_Form::MainMenu1),
            Published("File1", &TMain_Form::File1),
            Published("Exit1", &TMain_Form::Exit1),
            Published("N2", &TMain_Form::N2),
            Published("Save1", &TMain_Form::Save1),
            Published("Open1", &TMain_Form::Open1),
            Published("OpenPictureDialog1", &TMain_Form::OpenPictureDialog1),
            Published("Image1", &TMain_Form::Image1),
            Published("Image2", &TMain_Form::Image2),
            Published("BitBtn1", &TMain_Form::BitBtn1),
        },
        {
            Published("Open1Click", &TMain_Form::Open1Click),
            Published("BitBtn1Click", &TMain_Form::BitBtn1Click),
            Published("Exit1Click", &TMain_Form::Exit1Click),
        },
    };
    return formClass;
}

TMain_Form::TMain_Form(classlib::TComponent* Owner) : TForm(Owner)
{
    ReadForm(Class());
}

void TMain_Form::Open1Click(classlib::TObject* /*Sender*/)
{
}

void TMain_Form::BitBtn1Click(classlib::TObject* /*Sender*/)
{
}

// A menu item that does nothing reads as broken: Exit closes the window as the close box does.
void TMain_Form::Exit1Click(classlib::TObject* /*Sender*/)
{
    Close();
}
