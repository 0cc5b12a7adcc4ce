#pragma once

#include <functional>
#include <string>

#include "classlib/component.h"

namespace classlib {

// The picture-open dialog: a modal file dialog with a preview pane. It keeps the
// last chosen path and file-type choice for the next Execute.
class TOpenPictureDialog : public TComponent {
public:
    explicit TOpenPictureDialog(TComponent* owner);
    ~TOpenPictureDialog() override;

    // Shows the dialog; true when the user confirmed a file name.
    virtual bool Execute();

    const std::string& FileName() const noexcept { return m_fileName; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

    // "Name (patterns)|patterns|..." pairs, as the file-type list shows them.
    const std::string& Filter() const noexcept { return m_filter; }
    void SetFilter(std::string filter) { m_filter = std::move(filter); }
    // 1-based index of the chosen file type.
    int FilterIndex() const noexcept { return m_filterIndex; }
    void SetFilterIndex(int index) { m_filterIndex = index; }

    // Added, after a ".", to a typed name that has no extension; empty for none.
    const std::string& DefaultExt() const noexcept { return m_defaultExt; }
    void SetDefaultExt(std::string extension) { m_defaultExt = std::move(extension); }

    // Test seam: when set, Execute calls it instead of showing the dialog.
    using ExecuteHook = std::function<bool(TOpenPictureDialog& dialog)>;
    static void SetExecuteHook(ExecuteHook hook);

protected:
    enum class Purpose { open, save };
    bool run(Purpose purpose);

private:
    std::string m_fileName;
    std::string m_filter;
    std::string m_defaultExt;
    int m_filterIndex = 1;
};

// The picture-save dialog: the open dialog's look, for the name of a file to
// write. It asks before a chosen file is replaced. It offers bitmaps alone, and
// adds ".bmp" to a typed name without an extension, unless told otherwise.
class TSavePictureDialog : public TOpenPictureDialog {
public:
    explicit TSavePictureDialog(TComponent* owner);
    ~TSavePictureDialog() override;

    bool Execute() override;

    // Test seam: when set, Execute calls it instead of showing the dialog.
    using ExecuteHook = std::function<bool(TSavePictureDialog& dialog)>;
    static void SetExecuteHook(ExecuteHook hook);
};

}  // namespace classlib
