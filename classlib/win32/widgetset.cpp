/*
 * Supplies the Win32 implementation of the WidgetSet interface and installs it through
 * CreateWidgetSet. Creation requests, message boxes and file dialogs are forwarded to functions of
 * the win32 namespace, while text, font metrics, the executable's path and the busy cursor are
 * handled here with direct system calls. The busy count lives outside the class so that busy() can
 * report it without a widget set object.
 */
#include "backend.h"
#include "classlib/interfaces.h"

namespace classlib::win32 {
namespace {

int g_busy = 0;

class Win32WidgetSet final : public WidgetSet {
public:
    std::unique_ptr<TApplication::Backend> createApplication(TApplication& application) override
    {
        // The win32:: qualifier is needed: the bare name would find this member first and call
        // itself without end.
        return win32::createApplication(application);
    }
    std::unique_ptr<ControlHandle> createForm(TForm& form) override { return win32::createForm(form); }
    std::unique_ptr<ControlHandle> createImage(TImage& image) override { return win32::createImage(image); }
    std::unique_ptr<ControlHandle> createButton(TBitBtn& button) override { return win32::createButton(button); }
    std::unique_ptr<TMenuItem::Backend> createMenuItem(TMenuItem& item) override
    {
        return win32::createMenuItem(item);
    }
    std::unique_ptr<TCompareWindow::Backend> createCompareWindow(TCompareWindow& window) override
    {
        return win32::createCompareWindow(window);
    }

    std::string executablePath() override
    {
        std::wstring path(MAX_PATH, L'\0');
        while (true) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0)
                return "quillmere";
            // A length equal to the buffer size means the path was cut off, so only a shorter one
            // is accepted. Otherwise the buffer doubles, from 260 to 520 to 1040 characters, and
            // the call is repeated.
            if (length < path.size()) {
                path.resize(length);
                return narrow(path);
            }
            path.resize(path.size() * 2);
        }
    }

    std::string lowerCase(std::string_view text) override
    {
        std::wstring wide = widen(text);
        if (!wide.empty())
            CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
        return narrow(wide);
    }

    int screenPixelsPerInch(const TForm&) override { return win32::screenPixelsPerInch(); }

    // The cell height of the font's characters, as the form's TextHeight counts it.
    int textHeight(const TForm&, const TFont& font) override
    {
        HFONT handle = createFont(font);
        HDC screen = GetDC(nullptr);
        HGDIOBJ old = SelectObject(screen, handle);
        TEXTMETRICW metrics{};
        GetTextMetricsW(screen, &metrics);
        // A font must not be deleted while selected into a device context, so the old one goes
        // back first.
        SelectObject(screen, old);
        ReleaseDC(nullptr, screen);
        DeleteObject(handle);
        return metrics.tmHeight;
    }

    // The described font is the system's own here, so the description's TextHeight holds.
    int describedTextHeight(const TForm& form, const TFont& described) override
    {
        // A form without a positive TextHeight has the font measured instead.
        return form.TextHeight() > 0 ? form.TextHeight() : textHeight(form, described);
    }

    void showMessageBox(const MessageBoxRequest& box) override { win32::showMessageBox(box); }

    void beginBusyCursor() override
    {
        // Calls nest: only the step from 0 to 1 sets the wait cursor, and only the matching step
        // from 1 to 0 restores the arrow.
        if (g_busy++ == 0)
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
    }

    void endBusyCursor() override
    {
        if (--g_busy == 0)
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW, as every window of ours has
    }

    bool executeDialog(TOpenPictureDialog& dialog, bool save) override { return executeFileDialog(dialog, save); }
};

}  // namespace

int screenPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}

bool busy() noexcept
{
    return g_busy > 0;
}

}  // namespace classlib::win32

namespace classlib {

void CreateWidgetSet()
{
    UseWidgetSet(std::make_unique<win32::Win32WidgetSet>());
}

}  // namespace classlib
