#include "Main.h"

#include <classlib/pixel_memory.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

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

// The components come from the bitmaps' own pixel memory: huge pages, no fault every 4 KiB.
TMain_Form::TMain_Form(classlib::TComponent* Owner) : TForm(Owner), m_picture(classlib::PixelMemory())
{
    ReadForm(Class());
}

namespace {

// Empties a unique_ptr on every way out of a scope.
struct ReleaseOnExit {
    std::unique_ptr<classlib::TBitmap>& bitmap;
    ~ReleaseOnExit() { bitmap.reset(); }
};

}  // namespace

// The new picture is built aside and put in place only once it is whole, so a
// failed open at any step leaves the previous picture, its size and its buffer.
void TMain_Form::Open1Click(classlib::TObject* /*Sender*/)
{
    SourceBitmap = std::make_unique<classlib::TBitmap>();
    const ReleaseOnExit release{SourceBitmap};
    if (!OpenPictureDialog1->Execute())
        return;
    try {
        const classlib::TBusyCursor busy;
        SourceBitmap->LoadFromFile(OpenPictureDialog1->FileName());
        const std::int32_t width = SourceBitmap->Width();
        const std::int32_t height = SourceBitmap->Height();
        SourceBitmap->SetPixelFormat(classlib::pf24bit);
        const classlib::TBitmap& rows = *SourceBitmap;  // reading must not copy the picture
        colour::PictureState picture(m_picture.allocator());
        picture.ReducePicture({width, height, rows.Empty() ? nullptr : rows.ScanLine(0), rows.RowBytes()});
        Image1->Picture()->Bitmap()->Assign(SourceBitmap.get());
        m_picture = std::move(picture);
    } catch (...) {
        // The busy cursor is gone by now; the user sees one message whatever failed.
        classlib::ShowMessage("Could not load or alter bitmap");
    }
}

// Catches nothing: a failure reaches the application's message box with its own
// text, and the right area keeps its picture.
void TMain_Form::BitBtn1Click(classlib::TObject* /*Sender*/)
{
    const classlib::TBusyCursor busy;
    const auto bitmap = std::make_unique<classlib::TBitmap>();
    bitmap->SetPixelFormat(classlib::pf16bit);
    bitmap->SetHeight(m_picture.PictureHeight());
    bitmap->SetWidth(m_picture.PictureWidth());
    colour::ComposePicture(m_picture, {m_picture.PictureWidth(), m_picture.PictureHeight(),
                                       bitmap->Empty() ? nullptr : bitmap->ScanLine(0), bitmap->RowBytes()});
    Image2->Picture()->Bitmap()->Assign(bitmap.get());
}

// A menu item that does nothing reads as broken: Exit closes the window as the close box does.
void TMain_Form::Exit1Click(classlib::TObject* /*Sender*/)
{
    Close();
}
