#pragma once

#include <memory>
#include <string>
#include <vector>

#include <colour/picture.h>

#include <classlib/compare_window.h>
#include <classlib/controls.h>
#include <classlib/dialogs.h>
#include <classlib/forms.h>
#include <graphics/bitmap.h>

// The main window: the opened picture on the left, its 16-bit 5-6-5 version on
// the right, the button that converts, and the File menu.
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
    void Open1Click(classlib::TObject* Sender);
    void BitBtn1Click(classlib::TObject* Sender);
    void Exit1Click(classlib::TObject* Sender);
    void Save1Click(classlib::TObject* Sender);
    void Compare1Click(classlib::TObject* Sender);

private:
    void FormDropFiles(classlib::TObject* Sender, const std::vector<std::string>& FileNames);

    // Loads `fileName` into SourceBitmap and makes it the opened picture.
    void OpenPicture(const std::string& fileName);
    // Gives the compare window the pictures as they are now.
    void ShowPicturesToCompare();

    colour::PictureState m_picture;  // ReducedPixels, PictureWidth, PictureHeight
    std::unique_ptr<classlib::TBitmap> SourceBitmap;  // only while Open runs
    std::string m_pictureFile;    // where the picture state came from
    std::string m_convertedFile;  // where the right area's picture came from
    bool m_convertedCurrent = false;  // the right area shows the opened picture, cut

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
