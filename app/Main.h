#pragma once

#include <memory>
#include <string>
#include <vector>

#include <colour/cuts.h>
#include <colour/picture.h>

#include <classlib/compare_window.h>
#include <classlib/controls.h>
#include <classlib/dialogs.h>
#include <classlib/forms.h>
#include <graphics/bitmap.h>

// The main window: the opened picture on the left, its 16-bit 5-6-5 version on
// the right, the button that converts, the File menu, and the Display menu that
// says how the colours are cut and how the saved words are laid out.
class TMain_Form : public classlib::TForm {
public:  // published: the form description names these
    classlib::TMainMenu* MainMenu1 = nullptr;
    classlib::TMenuItem* File1 = nullptr;
    classlib::TMenuItem* Exit1 = nullptr;
    classlib::TMenuItem* N2 = nullptr;
    classlib::TMenuItem* Save1 = nullptr;
    classlib::TMenuItem* Open1 = nullptr;
    classlib::TOpenPictureDialog* OpenPictureDialog1 = nullptr;
    classlib::TImage* Image1 = nullptr;
    classlib::TImage* Image2 = nullptr;
    classlib::TBitBtn* BitBtn1 = nullptr;
    classlib::TSavePictureDialog* SavePictureDialog1 = nullptr;
    classlib::TMenuItem* Compare1 = nullptr;
    classlib::TCompareWindow* CompareWindow1 = nullptr;
    classlib::TMenuItem* Display1 = nullptr;
    classlib::TMenuItem* Exactcutdropthelowbits1 = nullptr;
    classlib::TMenuItem* Roundedtothenearestlevel1 = nullptr;
    classlib::TMenuItem* Ordereddither1 = nullptr;
    classlib::TMenuItem* Errordiffusion1 = nullptr;
    classlib::TMenuItem* N1 = nullptr;
    classlib::TMenuItem* BGRpanelblueinthehighbits1 = nullptr;
    classlib::TMenuItem* SwapbytesinCarrays1 = nullptr;
    void Open1Click(classlib::TObject* Sender);
    void BitBtn1Click(classlib::TObject* Sender);
    void Exit1Click(classlib::TObject* Sender);
    void Save1Click(classlib::TObject* Sender);
    void Compare1Click(classlib::TObject* Sender);
    void Exactcutdropthelowbits1Click(classlib::TObject* Sender);
    void Roundedtothenearestlevel1Click(classlib::TObject* Sender);
    void Ordereddither1Click(classlib::TObject* Sender);
    void Errordiffusion1Click(classlib::TObject* Sender);
    void BGRpanelblueinthehighbits1Click(classlib::TObject* Sender);

private:
    void FormDropFiles(classlib::TObject* Sender, const std::vector<std::string>& FileNames);

    // Loads `fileName` into SourceBitmap and makes it the opened picture.
    void OpenPicture(const std::string& fileName);
    // Gives the compare window the pictures as they are now.
    void ShowPicturesToCompare();
    // The cut checked in the Display menu.
    colour::Cut ChosenCut() const;
    // Shows the opened picture in the right area, cut by `cut`.
    void ConvertPicture(colour::Cut cut);
    // After a cut was chosen: the right area follows when it shows the opened picture.
    void CutChosen();

    colour::PictureState m_picture;  // ReducedPixels, PictureWidth, PictureHeight
    std::unique_ptr<classlib::TBitmap> SourceBitmap;  // only while Open runs
    std::string m_pictureFile;    // where the picture state came from
    std::string m_convertedFile;  // where the right area's picture came from
    bool m_convertedCurrent = false;  // the right area shows the opened picture, cut
    colour::Cut m_convertedCut = colour::Cut::Exact;  // how the right area's words were cut

public:
    explicit TMain_Form(classlib::TComponent* Owner);

    const colour::PictureState& Picture() const noexcept { return m_picture; }

    // The class's published members and handlers and its form description.
    static const classlib::FormClass& Class();

protected:
    // For tests that need a picture no file can give.
    colour::PictureState& picture() noexcept { return m_picture; }
};

extern TMain_Form* Main_Form;
