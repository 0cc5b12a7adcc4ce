// The window tests' driver on Win32: messages as the system sends them on
// input, run through the same loop as the program's own.
#include "backend.h"
#include "window_driver.h"

#include <shlobj.h>  // DROPFILES

#include <cstring>

namespace window_driver {

using namespace classlib;
using classlib::win32::windowOf;

namespace {

// Actions wait here because a timer callback has no parameter of its own to carry one.
std::vector<std::function<void()>>& pending()
{
    static std::vector<std::function<void()>> actions;
    return actions;
}

void CALLBACK runPending(HWND, UINT, UINT_PTR timer, DWORD) noexcept
{
    // A Win32 timer repeats until killed. Killing it first keeps it from firing again if an action
    // runs a message loop of its own.
    KillTimer(nullptr, timer);
    std::vector<std::function<void()>> actions;
    // Taking the whole queue first lets an action call later() without disturbing this loop. If
    // several timers were set, the first to fire runs everything and the others find nothing.
    actions.swap(pending());
    for (auto& action : actions)
        action();
}

Rect rectOf(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void start()
{
    Application->Initialize();
}

void processEvents()
{
    // Wine hears from the X server between calls: a few rounds let it settle.
    for (int round = 0; round < 10; ++round) {
        MSG message;
        // The null window takes in every message of this thread, including timer messages that
        // belong to no window.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A message used up here must not be dispatched as well, or one key would act twice.
            if (classlib::win32::translateFormMessage(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

void later(std::function<void()> action)
{
    pending().push_back(std::move(action));
    SetTimer(nullptr, 0, 0, runPending);
}

Rect outerFrame(const TForm& form)
{
    RECT r;
    GetWindowRect(windowOf(form), &r);
    return rectOf(r);
}

Rect placeInForm(const TControl& control)
{
    HWND hwnd = windowOf(control);
    RECT r;
    GetWindowRect(hwnd, &r);
    // Treats the rectangle as two points and moves both from screen coordinates to the parent's
    // client area.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return rectOf(r);
}

void press(TForm&, Key key)
{
    const WPARAM code = key == Key::enter ? VK_RETURN : VK_SPACE;
    HWND focus = GetFocus();
    // Posted rather than sent, so that the keys pass through the loop in processEvents and its
    // translateFormMessage call.
    PostMessageW(focus, WM_KEYDOWN, code, 1);
    PostMessageW(focus, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001u));
}

void click(TBitBtn& button)
{
    // Sending returns only after the click has been handled.
    SendMessageW(windowOf(button), BM_CLICK, 0, 0);
}

// What the menu sends its window when the item is chosen.
void choose(TMenuItem& item)
{
    TComponent* owner = item.Owner();
    auto* form = dynamic_cast<TForm*>(owner);
    SendMessageW(windowOf(*form), WM_COMMAND, MAKEWPARAM(classlib::win32::menuCommand(item), 0), 0);
}

// What the shell posts the window: a DROPFILES block with the names after it.
void drop(TForm& form, const std::vector<std::string>& files)
{
    std::wstring names;
    for (const std::string& file : files)
        names += classlib::win32::widen(file) + L'\0';
    // Each name ends with a zero, and one more zero ends the list.
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the first name.
    header->pFiles = sizeof(DROPFILES);
    header->pt = {100, 100};
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The block is not freed here: it travels with the message, and the receiver has to release
    // it.
    PostMessageW(windowOf(form), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

std::vector<std::uint32_t> grab(const TImage& image)
{
    HWND hwnd = windowOf(image);
    // Paints what is still pending, so the copy does not pick up an outdated picture.
    UpdateWindow(hwnd);
    RECT area;
    GetClientRect(hwnd, &area);
    const int width = area.right;
    const int height = area.bottom;
    const BITMAPINFO info = classlib::win32::topDown32(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC screen = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GDI may batch its calls, so the copy must be finished before the bits are read directly.
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    // Copied out here because the bits go away with the bitmap. Rows of 32-bit pixels have no
    // padding, so width times height covers them all.
    std::vector<std::uint32_t> pixels(words, words + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::uint32_t& pixel : pixels)
        pixel &= 0xFFFFFF;
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(hwnd, screen);
    DeleteObject(bitmap);
    return pixels;
}

}  // namespace window_driver
