#pragma once

#include <memory>
#include <string>
#include <vector>

#include <colour/cuts.h>

#include "classlib/component.h"

namespace classlib {

class TBitmap;
namespace compare {
class Session;
}

// A window of its own showing the opened picture and its 16-bit 5-6-5 version
// side by side at one scale, zoomed and panned together, with a readout of the
// pixel under the pointer.
class TCompareWindow : public TComponent {
public:
    explicit TCompareWindow(TComponent* owner);
    ~TCompareWindow() override;

    // The pictures to compare: `converted` null or empty until the picture has
    // been converted. Their pixels are shared, not copied; later changes to the
    // bitmaps don't reach the window. A showing window shows them at once.
    void SetPictures(const TBitmap* source, const TBitmap* converted);

    // How the converted picture's words were cut, and whether the user's panel
    // takes them with blue in the high bits: the readout and its views follow.
    void SetWordSettings(colour::Cut cut, bool bgrPanel);
    colour::Cut Cut() const noexcept { return m_cut; }
    bool BgrPanel() const noexcept { return m_bgrPanel; }

    // The opened picture's file, which the title names: "Compare: splash.bmp",
    // or "Compare" with none.
    void SetFileName(const std::string& fileName);
    std::string Title() const;

    // Opens the window beside its owner form at the scale the pictures fit the
    // screen, or brings it to the front when it shows already.
    void Show();
    bool Visible() const;

    // What the window hands to its owner form, so that the form's commands work
    // from it too. A key the window doesn't take itself runs the owner menu's
    // item with that shortcut ("Ctrl+O"), as in the form's own window: true when
    // an item has it, run or greyed. Files dropped go to the form's OnDropFiles.
    bool RunShortCut(const std::string& shortCut);
    bool TakesDrops() const;
    void DropFiles(const std::vector<std::string>& files);

    // The state the back end draws and the tests read.
    compare::Session& Session() noexcept { return *m_session; }

    struct Backend;
    Backend* Handle() const noexcept { return m_handle.get(); }

private:
    std::unique_ptr<compare::Session> m_session;
    std::string m_fileName;
    colour::Cut m_cut = colour::Cut::Exact;
    bool m_bgrPanel = false;
    std::unique_ptr<Backend> m_handle;
};

}  // namespace classlib
