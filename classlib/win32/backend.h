#pragma once

// The Win32 side of the class library: each control's window and what the
// files of this folder share. Only files in this folder and the Win32 tests include it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/picture_preview.h"
#include "widgetset/widgetset.h"

namespace classlib::win32 {

// UTF-8 in every interface, UTF-16 only at the system's calls.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The files of a WM_DROPFILES message (its wParam), in UTF-8; the drop is
// finished by the time this returns.
std::vector<std::string> takeDroppedFiles(WPARAM drop);

// A control's window.
struct WindowHandle : ControlHandle {
    explicit WindowHandle(TControl& c) : control(c) {}
    ~WindowHandle() override;

    void parentChanged() override;
    void boundsChanged() override;
    bool focused() const override;
    void setFocus() override;

    TControl& control;
    HWND hwnd = nullptr;
};

inline HWND windowOf(const TControl& control)
{
    return control.Handle() ? static_cast<WindowHandle*>(control.Handle())->hwnd : nullptr;
}

// The application window: hidden, owner of every form, its title on the taskbar button.
HWND applicationWindow() noexcept;
HINSTANCE instance() noexcept;

// The one window procedure body every class of ours runs: `handle` answers the
// message, and anything it throws goes to the application object instead of
// through the system's code.
template <class Handler>
LRESULT guarded(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Handler&& handle) noexcept
{
    try {
        return handle();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The object a window of ours was created for (CreateWindowExW's last
// argument), kept with the window from WM_NCCREATE on; null before that.
template <class T>
T* windowObject(HWND hwnd, UINT message, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Registers a window class of ours once, with the class `style` (CS_DBLCLKS
// for a window that hears of double clicks); returns its name.
const wchar_t* registerClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr, UINT style = 0);

// The busy cursor: while it is up, our windows show the hourglass.
bool busy() noexcept;

// The screen's pixels per inch, 96 when the system doesn't say. The program is
// DPI-aware, so fixed sizes are scaled by it.
int screenPixelsPerInch();

// A new system font for a TFont.
HFONT createFont(const TFont& font);
// The font of the form `control` lies on; null before it has one.
HFONT formFont(const TControl& control);
// Builds every form's menu bar again, after one of its items changed.
void rebuildMenus();

// The picture dialogs.
bool executeFileDialog(TOpenPictureDialog& dialog, bool save);
// The preview pane's readers for what GDI draws: an icon file, and an enhanced
// or placeable metafile, each at its size on this screen.
std::optional<preview::Picture> readIcon(const std::string& path);
std::optional<preview::Picture> readMetafile(const std::string& path);

// The header of a top-down 32-bit device-independent bitmap of that size.
BITMAPINFO topDown32(int width, int height);

// Paints `pixels` over `target` (client pixels of `dc`): what `update` shows of
// the picture stretched over the whole target.
void paintPicture(HDC dc, const RECT& target, const RECT& update, const classlib::PixelData& pixels);

// Keyboard shortcuts and dialog keys of the form whose message it is; true when taken.
bool translateFormMessage(MSG& message);

std::unique_ptr<TApplication::Backend> createApplication(TApplication& application);
std::unique_ptr<ControlHandle> createForm(TForm& form);
std::unique_ptr<ControlHandle> createImage(TImage& image);
std::unique_ptr<ControlHandle> createButton(TBitBtn& button);
std::unique_ptr<TMenuItem::Backend> createMenuItem(TMenuItem& item);
void showMessageBox(const MessageBoxRequest& box);
std::unique_ptr<TCompareWindow::Backend> createCompareWindow(TCompareWindow& window);

// The compare window's own window, null until it first shows, and the
// numbers of its children.
HWND compareWindowOf(const TCompareWindow& window);
inline constexpr int kCompareSourceSide = 1;
inline constexpr int kCompareConvertedSide = 2;
inline constexpr int kCompareStatusLine = 3;

// A menu item's command number, and the item of a number.
UINT menuCommand(const TMenuItem& item);
TMenuItem* menuItemOf(UINT command);

}  // namespace classlib::win32
