// The window tests' driver on Win32: messages as the system sends them on
// input, run through the same loop as the program's own.
#include "backend.h"
#include "classlib/interfaces.h"
#include "window_driver.h"

#include <shlobj.h>  // DROPFILES

#include <cstring>

namespace window_driver {

using namespace classlib;
using classlib::win32::windowOf;

namespace {

// Actions that later() has queued and runPending has yet to run.
std::vector<std::function<void()>>& pending()
{
    static std::vector<std::function<void()>> actions;
    return actions;
}

// Called when the message loop dispatches the timer's message. As it is noexcept, an exception
// leaving an action ends the program.
void CALLBACK runPending(HWND, UINT, UINT_PTR timer, DWORD) noexcept
{
    // A Windows timer repeats until it is killed, and this one should fire once.
    KillTimer(nullptr, timer);
    std::vector<std::function<void()>> actions;
    // The list is emptied before anything runs, so an action that calls later() adds to a fresh
    // list, not to the one being walked. After two calls to later() the first timer runs both
    // actions and the second finds nothing.
    actions.swap(pending());
    for (auto& action : actions)
        action();
}

Rect rectOf(const RECT& r)
{
    // A RECT's right and bottom lie one past the last pixel, so plain differences give the size:
    // 363 to 1046 is 683 wide.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// What the window's client area shows on the screen, read back from it.
Shown grabWindow(HWND hwnd)
{
    // Paints at once whatever is still waiting to be repainted, so that the copy isn't of an older
    // picture.
    UpdateWindow(hwnd);
    RECT area;
    GetClientRect(hwnd, &area);
    Shown shown;
    // A client rectangle starts at 0, 0, so right and bottom are its size.
    shown.width = area.right;
    shown.height = area.bottom;
    const BITMAPINFO info = classlib::win32::topDown32(shown.width, shown.height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC screen = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shown.width, shown.height, screen, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch; the bits may be read directly only after a
    // flush.
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    // Rows of 32-bit pixels have no padding, so the picture is one run of width * height words.
    // They are copied here because the bits belong to the bitmap and go with it.
    shown.pixels.assign(words, words + static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height));
    // The top byte of each word is no part of the colour and would spoil comparisons with
    // 0xRRGGBB.
    for (std::uint32_t& pixel : shown.pixels)
        pixel &= 0xFFFFFF;
    // The old bitmap goes back first, as one still selected into a DC can't be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(hwnd, screen);
    DeleteObject(bitmap);
    return shown;
}

HWND sideOf(const TCompareWindow& window, compare::Side side)
{
    return GetDlgItem(classlib::win32::compareWindowOf(window),
                      side == compare::Side::source ? classlib::win32::kCompareSourceSide
                                                    : classlib::win32::kCompareConvertedSide);
}

}  // namespace

void start()
{
    CreateWidgetSet();
    Application->Initialize();
}

void processEvents()
{
    // Wine hears from the X server between calls: a few rounds let it settle.
    for (int round = 0; round < 10; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A message taken here must not be dispatched as well, or one key press would be
            // handled twice.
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
    // Queued before the timer is set, so the action is there whenever the timer fires. Without a
    // window, the timer's message comes to this thread's own queue and waits for a loop to
    // dispatch it.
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
    // The rectangle is passed as its two corner points; the null source means they are in screen
    // coordinates.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return rectOf(r);
}

WPARAM virtualKey(Key key)
{
    return key == Key::escape ? VK_ESCAPE : key == Key::enter ? VK_RETURN : VK_SPACE;
}

// Posted to the window with the focus, not sent, so the keys pass through translateFormMessage in
// the loop. Nothing happens until the next processEvents.
void press(TForm&, Key key)
{
    const WPARAM code = virtualKey(key);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, code, 1);
    // Bits 30 and 31 say the key was down before and is now being released, as in every WM_KEYUP;
    // the low 1 is the repeat count.
    PostMessageW(focus, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001u));
}

void click(TBitBtn& button)
{
    // Sent, so the button's handler has finished when this returns.
    SendMessageW(windowOf(button), BM_CLICK, 0, 0);
}

// What the menu sends its window when the item is chosen.
void choose(TMenuItem& item)
{
    TComponent* owner = item.Owner();
    auto* form = dynamic_cast<TForm*>(owner);
    // Zero in the high word and in the last argument marks the command as a menu's. A real menu
    // sends none for a greyed item but this does, so the greyed item's test exercises the form's
    // own check. The item's owner must be a form.
    SendMessageW(windowOf(*form), WM_COMMAND, MAKEWPARAM(classlib::win32::menuCommand(item), 0), 0);
}

// The item as the form's menu bar holds it.
Mark mark(const TMenuItem& item)
{
    auto* form = dynamic_cast<TForm*>(item.Owner());
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    // FALSE looks the item up by command id, submenus included, not by position. An item without a
    // form, or not in its menu bar, gives an empty Mark.
    if (!form || !GetMenuItemInfoW(GetMenu(windowOf(*form)), classlib::win32::menuCommand(item), FALSE, &info))
        return {};
    return {(info.fType & MFT_RADIOCHECK) != 0, (info.fState & MFS_CHECKED) != 0};
}

namespace {

// What the shell posts the window: a DROPFILES block with the names after it.
void dropOn(HWND window, const std::vector<std::string>& files)
{
    std::wstring names;
    for (const std::string& file : files)
        names += classlib::win32::widen(file) + L'\0';
    // Each name ends in a null and one more ends the list: two files make "b.bmp", null, "a.bmp",
    // null, null.
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // GHND also zeroes the block, so fNC stays FALSE and the drop point counts as client
    // coordinates.
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // The names' offset from the start of the block, directly after the header.
    header->pFiles = sizeof(DROPFILES);
    header->pt = {100, 100};
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The block isn't freed here: whoever handles WM_DROPFILES releases it with DragFinish.
    PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

}  // namespace

void drop(TForm& form, const std::vector<std::string>& files)
{
    dropOn(windowOf(form), files);
}

void drop(TCompareWindow& window, const std::vector<std::string>& files)
{
    dropOn(win32::compareWindowOf(window), files);
}

Rect workArea()
{
    RECT area;
    // The primary monitor without the taskbar.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return rectOf(area);
}

Rect onScreen(const TControl& control)
{
    RECT r;
    GetWindowRect(windowOf(control), &r);
    return rectOf(r);
}

Rect outerFrame(const TCompareWindow& window)
{
    RECT r;
    GetWindowRect(win32::compareWindowOf(window), &r);
    return rectOf(r);
}

std::string title(const TCompareWindow& window)
{
    HWND hwnd = win32::compareWindowOf(window);
    // One more than the length, for the closing null; the resize then cuts to the count really
    // copied. "Compare: splash.bmp" takes a buffer of 20 and ends at 19.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return win32::narrow(text);
}

// A key as the keyboard sends it, to the window with the focus.
void press(TCompareWindow&, Key key)
{
    INPUT keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = static_cast<WORD>(virtualKey(key));
        keys[i].ki.dwFlags = i == 0 ? 0 : KEYEVENTF_KEYUP;
    }
    // SendInput feeds the system's input, so the keys go to whichever window has the keyboard, and
    // are handled at the next processEvents.
    SendInput(2, keys, sizeof(INPUT));
}

std::vector<std::uint32_t> grab(const TImage& image)
{
    return grabWindow(windowOf(image)).pixels;
}

void doubleClick(TImage& image)
{
    RECT place;
    GetWindowRect(windowOf(image), &place);
    SetCursorPos(place.left + 10, place.top + 10);  // inside the form whatever its scale
    INPUT clicks[4]{};
    for (int i = 0; i < 4; ++i) {
        clicks[i].type = INPUT_MOUSE;
        // Down, up, down, up. The clicks carry no position and land where the cursor was just put;
        // sent in one call, they are close enough together for the system to make a double click
        // of them.
        clicks[i].mi.dwFlags = i % 2 == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    SendInput(4, clicks, sizeof(INPUT));
}

Shown grab(const TCompareWindow& window, compare::Side side)
{
    return grabWindow(sideOf(window, side));
}

std::string statusLine(const TCompareWindow& window)
{
    HWND status = GetDlgItem(win32::compareWindowOf(window), win32::kCompareStatusLine);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(status)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(status, text.data(), static_cast<int>(text.size()))));
    return win32::narrow(text);
}

// Characters as the keyboard types them, to the window with the focus.
void type(TCompareWindow&, const std::string& text)
{
    // Each UTF-16 unit becomes a press and a release, so "++" makes four events. Sent as
    // characters and not as key codes, they need no Shift and don't depend on the keyboard layout.
    std::vector<INPUT> keys;
    for (const wchar_t c : win32::widen(text))
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT key{};
            key.type = INPUT_KEYBOARD;
            key.ki.wScan = c;
            key.ki.dwFlags = KEYEVENTF_UNICODE | up;
            keys.push_back(key);
        }
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

void pressCtrl(TCompareWindow&, char letter)
{
    // Ctrl goes down first and comes up last, around the letter. The letter must be a capital, as
    // the virtual key codes of letters are those of 'A' to 'Z'.
    const WORD codes[4] = {VK_CONTROL, static_cast<WORD>(letter), static_cast<WORD>(letter), VK_CONTROL};
    INPUT keys[4]{};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(4, keys, sizeof(INPUT));
}

void hover(TCompareWindow& window, compare::Side side, int x, int y)
{
    // Client coordinates of the side are already device pixels here, so they need only moving to
    // the screen's origin.
    POINT at{x, y};
    ClientToScreen(sideOf(window, side), &at);
    SetCursorPos(at.x, at.y);
    INPUT still{};  // a move of nothing: the window under the pointer hears of it
    still.type = INPUT_MOUSE;
    still.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &still, sizeof(INPUT));
}

void wheel(TCompareWindow& window, compare::Side side, int x, int y, int notches, bool ctrl)
{
    // The wheel event has no position of its own: it is taken to happen where the pointer is.
    hover(window, side, x, y);
    std::vector<INPUT> events;
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_CONTROL;
    if (ctrl)
        events.push_back(key);
    INPUT turn{};
    turn.type = INPUT_MOUSE;
    turn.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // The field is unsigned but read as signed: -1 notch is -120, stored as 0xFFFFFF88.
    turn.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    events.push_back(turn);
    // The press was copied into the list above, so the same struct can now become the release.
    // With Ctrl the list is press, turn, release; without it, the turn alone. Leaving out the
    // release would keep Ctrl down for the input that follows.
    key.ki.dwFlags = KEYEVENTF_KEYUP;
    if (ctrl)
        events.push_back(key);
    SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

}  // namespace window_driver
