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
    bool Execute();

    const std::string& FileName() const noexcept { return m_fileName; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

    // "Name (patterns)|patterns|..." pairs, as the file-type list shows them.
    const std::string& Filter() const noexcept { return m_filter; }
    // 1-based index of the chosen file type.
    int FilterIndex() const noexcept { return m_filterIndex; }
    void SetFilterIndex(int index) { m_filterIndex = index; }

    // Test seam: when set, Execute calls it instead of showing the dialog.
    using ExecuteHook = std::function<bool(TOpenPictureDialog& dialog)>;
    static void SetExecuteHook(ExecuteHook hook);

private:
    std::string m_fileName;
    std::string m_filter;
    int m_filterIndex = 1;
};

}  // namespace classlib
