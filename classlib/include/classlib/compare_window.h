#pragma once

#include <memory>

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

    // Opens the window, at the scale the pictures fit the screen, or brings it
    // to the front when it shows already.
    void Show();
    bool Visible() const;

    // The state the back end draws and the tests read.
    compare::Session& Session() noexcept { return *m_session; }

    struct Backend;
    Backend* Handle() const noexcept { return m_handle.get(); }

private:
    std::unique_ptr<compare::Session> m_session;
    colour::Cut m_cut = colour::Cut::Exact;
    bool m_bgrPanel = false;
    std::unique_ptr<Backend> m_handle;
};

}  // namespace classlib
