#include "Main.h"

#include <graphics/pixel_memory.h>
#include <graphics/word_file.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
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
            Published("SavePictureDialog1", &TMain_Form::SavePictureDialog1),
            Published("Compare1", &TMain_Form::Compare1),
            Published("CompareWindow1", &TMain_Form::CompareWindow1),
            Published("Display1", &TMain_Form::Display1),
            Published("Exactcutdropthelowbits1", &TMain_Form::Exactcutdropthelowbits1),
            Published("Roundedtothenearestlevel1", &TMain_Form::Roundedtothenearestlevel1),
            Published("Ordereddither1", &TMain_Form::Ordereddither1),
            Published("Errordiffusion1", &TMain_Form::Errordiffusion1),
            Published("N1", &TMain_Form::N1),
            Published("BGRpanelblueinthehighbits1", &TMain_Form::BGRpanelblueinthehighbits1),
            Published("SwapbytesinCarrays1", &TMain_Form::SwapbytesinCarrays1),
        },
        {
            Published("Open1Click", &TMain_Form::Open1Click),
            Published("BitBtn1Click", &TMain_Form::BitBtn1Click),
            Published("Exit1Click", &TMain_Form::Exit1Click),
            Published("Save1Click", &TMain_Form::Save1Click),
            Published("Compare1Click", &TMain_Form::Compare1Click),
            Published("Exactcutdropthelowbits1Click", &TMain_Form::Exactcutdropthelowbits1Click),
            Published("Roundedtothenearestlevel1Click", &TMain_Form::Roundedtothenearestlevel1Click),
            Published("Ordereddither1Click", &TMain_Form::Ordereddither1Click),
            Published("Errordiffusion1Click", &TMain_Form::Errordiffusion1Click),
            Published("BGRpanelblueinthehighbits1Click", &TMain_Form::BGRpanelblueinthehighbits1Click),
        },
    };
    return formClass;
}

// The components come from the bitmaps' own pixel memory: huge pages, no fault every 4 KiB.
TMain_Form::TMain_Form(classlib::TComponent* Owner) : TForm(Owner), m_picture(classlib::PixelMemory())
{
    ReadForm(Class());
    SetOnDropFiles([this](classlib::TObject* Sender, const std::vector<std::string>& FileNames) {
        FormDropFiles(Sender, FileNames);
    });
}

namespace {

// Empties a unique_ptr on every way out of a scope.
struct ReleaseOnExit {
    std::unique_ptr<classlib::TBitmap>& bitmap;
    ~ReleaseOnExit() { bitmap.reset(); }
};

}  // namespace

void TMain_Form::Open1Click(classlib::TObject* /*Sender*/)
{
    SourceBitmap = std::make_unique<classlib::TBitmap>();
    const ReleaseOnExit release{SourceBitmap};
    if (!OpenPictureDialog1->Execute())
        return;
    OpenPicture(OpenPictureDialog1->FileName());
}

// A dropped file opens as if chosen in the open dialog, which then starts from it.
void TMain_Form::FormDropFiles(classlib::TObject* /*Sender*/, const std::vector<std::string>& FileNames)
{
    if (FileNames.empty())
        return;
    SourceBitmap = std::make_unique<classlib::TBitmap>();
    const ReleaseOnExit release{SourceBitmap};
    OpenPictureDialog1->SetFileName(FileNames.front());
    OpenPicture(FileNames.front());
}

namespace {

// What a caught failure says, in the user's words where it has some.
std::string failureReason(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

}  // namespace

// The new picture is built aside and put in place only once it is whole, so a
// failed open at any step leaves the previous picture, its size and its buffer.
void TMain_Form::OpenPicture(const std::string& fileName)
{
    try {
        const classlib::TBusyCursor busy;
        SourceBitmap->LoadFromFile(fileName);
        const std::int32_t width = SourceBitmap->Width();
        const std::int32_t height = SourceBitmap->Height();
        SourceBitmap->SetPixelFormat(classlib::pf24bit);
        const classlib::TBitmap& rows = *SourceBitmap;  // reading must not copy the picture
        colour::PictureState picture(m_picture.allocator());
        picture.ReducePicture({width, height, rows.Empty() ? nullptr : rows.ScanLine(0), rows.RowBytes()});
        std::string pictureFile = fileName;
        Image1->Picture()->Bitmap()->Assign(SourceBitmap.get());
        m_picture = std::move(picture);
        m_pictureFile = std::move(pictureFile);
        m_convertedCurrent = false;
    } catch (...) {
        // The busy cursor is gone by now. The user sees one message whatever
        // failed; why it failed waits in the box's details for whoever asks.
        classlib::ShowMessage("Could not load or alter bitmap", failureReason(std::current_exception()));
        return;
    }
    ShowPicturesToCompare();
}

void TMain_Form::BitBtn1Click(classlib::TObject* /*Sender*/)
{
    ConvertPicture(ChosenCut());
}

// Catches nothing: a failure reaches the application's message box with its own
// text, and the right area keeps its picture. The exact cut composes the picture
// state; the others cut the left area's 24-bit picture, which the state was
// reduced from, straight into the new words, so no second copy is made.
void TMain_Form::ConvertPicture(colour::Cut cut)
{
    const classlib::TBusyCursor busy;
    const auto bitmap = std::make_unique<classlib::TBitmap>();
    bitmap->SetPixelFormat(classlib::pf16bit);
    if (cut == colour::Cut::Exact) {
        bitmap->SetHeight(m_picture.PictureHeight());
        bitmap->SetWidth(m_picture.PictureWidth());
        colour::ComposePicture(m_picture, {m_picture.PictureWidth(), m_picture.PictureHeight(),
                                           bitmap->Empty() ? nullptr : bitmap->ScanLine(0), bitmap->RowBytes()});
    } else {
        const classlib::TBitmap& source = *Image1->Picture()->Bitmap();  // reading must not copy the picture
        bitmap->SetHeight(source.Height());
        bitmap->SetWidth(source.Width());
        colour::cutPicture({source.Width(), source.Height(), source.Empty() ? nullptr : source.ScanLine(0),
                            source.RowBytes()},
                           {bitmap->Width(), bitmap->Height(), bitmap->Empty() ? nullptr : bitmap->ScanLine(0),
                            bitmap->RowBytes()},
                           cut);
    }
    Image2->Picture()->Bitmap()->Assign(bitmap.get());
    m_convertedFile = m_pictureFile;
    m_convertedCurrent = true;
    m_convertedCut = cut;
    Save1->SetEnabled(Image2->Picture()->HasPicture());
    ShowPicturesToCompare();
}

colour::Cut TMain_Form::ChosenCut() const
{
    if (Roundedtothenearestlevel1->Checked())
        return colour::Cut::Rounded;
    if (Ordereddither1->Checked())
        return colour::Cut::Ordered;
    if (Errordiffusion1->Checked())
        return colour::Cut::Diffusion;
    return colour::Cut::Exact;
}

// A 5-6-5 picture of an earlier Open stays as it is: it is not the left area's.
void TMain_Form::CutChosen()
{
    if (m_convertedCurrent && ChosenCut() != m_convertedCut)
        ConvertPicture(ChosenCut());
}

void TMain_Form::Exactcutdropthelowbits1Click(classlib::TObject* /*Sender*/)
{
    CutChosen();
}

void TMain_Form::Roundedtothenearestlevel1Click(classlib::TObject* /*Sender*/)
{
    CutChosen();
}

void TMain_Form::Ordereddither1Click(classlib::TObject* /*Sender*/)
{
    CutChosen();
}

void TMain_Form::Errordiffusion1Click(classlib::TObject* /*Sender*/)
{
    CutChosen();
}

// The screen stays as it is: a panel that takes its words so shows the same colours.
void TMain_Form::BGRpanelblueinthehighbits1Click(classlib::TObject* /*Sender*/)
{
    CompareWindow1->SetWordSettings(m_convertedCut, BGRpanelblueinthehighbits1->Checked());
}

// The compare window pairs pixels, so it shows a 5-6-5 picture only while it is
// the opened picture's: after a new Open its right side waits for the button.
void TMain_Form::ShowPicturesToCompare()
{
    const bool opened = Image1->Picture()->HasPicture();
    Compare1->SetEnabled(opened);
    CompareWindow1->SetWordSettings(m_convertedCut, BGRpanelblueinthehighbits1->Checked());
    CompareWindow1->SetPictures(opened ? Image1->Picture()->Bitmap() : nullptr,
                                m_convertedCurrent ? Image2->Picture()->Bitmap() : nullptr);
    CompareWindow1->SetFileName(opened ? m_pictureFile : std::string());
}

void TMain_Form::Compare1Click(classlib::TObject* /*Sender*/)
{
    if (Image1->Picture()->HasPicture())
        CompareWindow1->Show();
}

namespace {

// The save dialog's types, in its order, and the extension each proposes.
struct SaveType {
    classlib::WordFormat format;
    const char* extension;
};
constexpr SaveType kSaveTypes[] = {
    {classlib::WordFormat::bitmap, ".bmp"},
    {classlib::WordFormat::cSource, ".c"},
    {classlib::WordFormat::cHeader, ".h"},
    {classlib::WordFormat::rawLittleEndian, ".bin"},
    {classlib::WordFormat::rawBigEndian, ".bin"},
};

const SaveType& saveType(int filterIndex)
{
    const bool known = filterIndex >= 1 && filterIndex <= static_cast<int>(std::size(kSaveTypes));
    return kSaveTypes[known ? filterIndex - 1 : 0];
}

bool isBitmapExtension(std::string extension)
{
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".bmp" || extension == ".dib";
}

// "photo.bmp" gives "photo-565.bmp" beside it, or "photo-565.c" when the
// dialog is set to C source. A bitmap keeps a bitmap extension the source had.
std::string proposedSaveName(const std::string& sourceFile, const SaveType& type)
{
    if (sourceFile.empty())
        return {};
    const std::filesystem::path source(sourceFile);
    std::filesystem::path proposed = source.parent_path() / source.stem();
    proposed += "-565";
    const std::filesystem::path extension = source.extension();
    const bool keep = type.format == classlib::WordFormat::bitmap && isBitmapExtension(extension.string());
    proposed += keep ? extension : std::filesystem::path(type.extension);
    return proposed.string();
}

}  // namespace

// Writes the right area's picture in the type chosen in the dialog: a 16-bit
// 5-6-5 bitmap, C source or header, or raw words, named for the cut that made
// it and laid out as the Display menu's panel settings say. A failure reaches the
// application's message box naming the file and the reason; the file the user
// chose is then as it was before.
void TMain_Form::Save1Click(classlib::TObject* /*Sender*/)
{
    if (!Image2->Picture()->HasPicture())
        return;  // greyed out then; a stray call still has nothing to write
    SavePictureDialog1->SetFileName(proposedSaveName(m_convertedFile, saveType(SavePictureDialog1->FilterIndex())));
    if (!SavePictureDialog1->Execute())
        return;
    const classlib::TBusyCursor busy;
    const std::string& path = SavePictureDialog1->FileName();
    const classlib::WordFileNames names{classlib::cIdentifier(path),
                                        std::filesystem::path(m_convertedFile).filename().string()};
    const classlib::WordOptions options{m_convertedCut, BGRpanelblueinthehighbits1->Checked(),
                                        SwapbytesinCarrays1->Checked()};
    classlib::SaveWords(*Image2->Picture()->Bitmap(), saveType(SavePictureDialog1->FilterIndex()).format, names,
                        path, options);
}

// A menu item that does nothing reads as broken: Exit closes the window as the close box does.
void TMain_Form::Exit1Click(classlib::TObject* /*Sender*/)
{
    Close();
}
