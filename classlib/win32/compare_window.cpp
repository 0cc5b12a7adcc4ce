#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "backend.h"

#include <shellapi.h>  // after windows.h, which it needs first

#include <vector>

#include "classlib/controls.h"
#include "stretch.h"
#include "views/compare_input.h"
#include "views/compare_view.h"

namespace classlib::win32 {
namespace {

using compare::Input;
using compare::Response;
using compare::Session;
using compare::Side;

constexpr const wchar_t* kCompareClass = L"QuillmereCompare";
constexpr const wchar_t* kSideClass = L"QuillmereCompareSide";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

constexpr int kSourceCaption = 11;
constexpr int kConvertedCaption = 12;

struct Metrics {
    int margin = 0;
    int caption = 0;  // a caption's height above each side
    int status = 0;   // the status line's height below them
    Size least;  // the smallest side the window opens with
};

Rect rectOf(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The text of a shortcut as menu items give it: "Ctrl+O", "Ctrl+Shift+S"; empty
// for a key no shortcut here names.
std::string shortCutText(WPARAM virtualKey)
{
    std::string name;
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        name = std::string(1, static_cast<char>(virtualKey));
    else if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
    {
        // Not "F" + std::to_string(): g++ 12 at -O3 warns of an overlap it imagines.
        char key[8];
        std::snprintf(key, sizeof key, "F%u", static_cast<unsigned>(virtualKey - VK_F1 + 1));
        name = key;
    }
    else
        return {};
    std::string text;
    if (GetKeyState(VK_CONTROL) < 0)
        text += "Ctrl+";
    if (GetKeyState(VK_SHIFT) < 0)
        text += "Shift+";
    if (GetKeyState(VK_MENU) < 0)
        text += "Alt+";
    return text + name;
}

std::uint32_t argbOf(COLORREF colour)
{
    return 0xFF000000u | std::uint32_t{GetRValue(colour)} << 16 | std::uint32_t{GetGValue(colour)} << 8 |
           GetBValue(colour);
}

void setText(HWND control, const std::wstring& text)
{
    // Unchanged text isn't set again: the status line would flicker with every move of the pointer.
    std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(GetWindowTextW(control, shown.data(), static_cast<int>(shown.size()))));
    if (shown != text)
        SetWindowTextW(control, text.c_str());
}

// A GDI object given back when the scope ends, whatever leaves it.
struct Selected {
    HDC dc;
    HGDIOBJ old;
    Selected(HDC d, HGDIOBJ object) : dc(d), old(SelectObject(d, object)) {}
    ~Selected() { SelectObject(dc, old); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
};

// The program is DPI-aware: every size here is in device pixels, as the
// session's are, and the fixed ones follow the screen's pixels per inch.
class CompareWindow final : public TCompareWindow::Backend {
public:
    explicit CompareWindow(TCompareWindow& w) : m_window(w), m_controller(w.Session()) {}

    ~CompareWindow() override
    {
        if (m_hwnd) {
            for (HWND hwnd : {m_hwnd, m_sides[0], m_sides[1]})
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            DestroyWindow(m_hwnd);
        }
        if (m_font)
            DeleteObject(m_font);
    }

    void picturesChanged() override
    {
        if (!m_hwnd)
            return;
        SetWindowTextW(m_hwnd, widen(m_window.Title()).c_str());
        DragAcceptFiles(m_hwnd, m_window.TakesDrops());
        refresh(true);
    }

    void show() override
    {
        if (!m_hwnd)
            create();
        if (!IsWindowVisible(m_hwnd))
            open();
        ShowWindow(m_hwnd, SW_SHOW);
        SetForegroundWindow(m_hwnd);
        // The window takes the keys itself: its sides take no focus.
        SetFocus(m_hwnd);
    }

    bool visible() const override { return m_hwnd && IsWindowVisible(m_hwnd); }

    HWND hwnd() const noexcept { return m_hwnd; }

private:
    Session& session() { return m_window.Session(); }

    HWND owner() const
    {
        auto* form = dynamic_cast<TControl*>(m_window.Owner());
        HWND window = form ? windowOf(*form) : nullptr;
        return window ? window : applicationWindow();
    }

    // The form's font, made for this window: the form's own goes with the form.
    HFONT font()
    {
        if (!m_font)
            if (auto* form = dynamic_cast<TForm*>(m_window.Owner()))
                m_font = createFont(form->Font());
        return m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }

    Metrics metrics()
    {
        const int ppi = screenPixelsPerInch();
        HDC screen = GetDC(nullptr);
        TEXTMETRICW text{};
        {
            Selected selected(screen, font());
            GetTextMetricsW(screen, &text);
        }
        ReleaseDC(nullptr, screen);
        Metrics m;
        m.margin = MulDiv(8, ppi, 96);
        m.caption = text.tmHeight + MulDiv(4, ppi, 96);
        m.status = text.tmHeight + MulDiv(8, ppi, 96);
        m.least = {MulDiv(320, ppi, 96), MulDiv(240, ppi, 96)};
        return m;
    }

    void create()
    {
        registerClass(kCompareClass, windowProcedure, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        registerClass(kSideClass, sideProcedure);
        // Owned by the form's window, so it goes with the program and has no taskbar button of its own.
        HWND made = CreateWindowExW(0, kCompareClass, widen(m_window.Title()).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, owner(), nullptr, instance(), this);
        if (!made)
            throw Exception("Cannot create a window");
        const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
            HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, m_hwnd,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), this);
            if (!hwnd)
                throw Exception("Cannot create a window");
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
            return hwnd;
        };
        child(L"STATIC", L"Source", SS_LEFT | SS_NOPREFIX, kSourceCaption);
        child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kConvertedCaption);
        m_sides[0] = child(kSideClass, L"Source picture", 0, kCompareSourceSide);
        m_sides[1] = child(kSideClass, L"16-bit 5-6-5 picture", 0, kCompareConvertedSide);
        child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, kCompareStatusLine);
        DragAcceptFiles(m_hwnd, m_window.TakesDrops());
        layout();
    }

    // The owner form's button, which the window leaves in sight.
    HWND ownerButton() const
    {
        if (const TComponent* form = m_window.Owner())
            for (const TComponent* component : form->Components())
                if (const auto* button = dynamic_cast<const TBitBtn*>(component); button && button->Handle())
                    return windowOf(*button);
        return nullptr;
    }

    // The outer size of a window whose sides fit the pictures at the level
    // that fits `work`, a part of the screen.
    Size fitSides(const Rect& work)
    {
        const Metrics m = metrics();
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        const int chromeWidth = (frame.right - frame.left) + 3 * m.margin;
        const int chromeHeight = (frame.bottom - frame.top) + 2 * m.margin + m.caption + m.status;
        const Size room{std::max(1, (work.width - chromeWidth) / 2), std::max(1, work.height - chromeHeight)};
        Size side = session().open(room);
        // A small picture still gets sides as large as the main window's areas.
        side.width = std::max(side.width, m.least.width);
        side.height = std::max(side.height, m.least.height);
        RECT outer{0, 0, 2 * side.width + 3 * m.margin, side.height + 2 * m.margin + m.caption + m.status};
        AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
        return {outer.right - outer.left, outer.bottom - outer.top};
    }

    // Sizes the window for the pictures at the level that fits the screen and
    // puts it beside the window it belongs to, or over it clear of its button.
    void open()
    {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(owner(), MONITOR_DEFAULTTONEAREST), &monitor);
        const Rect work = rectOf(monitor.rcWork);
        session().pointerAt(std::nullopt);
        Size frame = fitSides(work);
        RECT ownerFrame;
        GetWindowRect(owner(), &ownerFrame);
        const Rect over = rectOf(ownerFrame);
        Rect kept;
        if (HWND button = ownerButton()) {
            RECT r;
            GetWindowRect(button, &r);
            kept = rectOf(r);
        }
        std::optional<Rect> place = compare::besideOwner(frame, over, work, kept);
        if (!place) {
            const Rect region = kept.empty() ? work : compare::clearOf(frame, work, kept);
            if (frame.width > region.width || frame.height > region.height)
                frame = fitSides(region);
            place = compare::placedWithin(frame, region, over);
        }
        SetWindowPos(m_hwnd, nullptr, place->left, place->top, place->width, place->height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        refresh(true);
    }

    void layout()
    {
        RECT client;
        GetClientRect(m_hwnd, &client);
        const Metrics m = metrics();
        const int clientWidth = client.right;
        const int clientHeight = client.bottom;
        const int sideWidth = std::max(0, (clientWidth - 3 * m.margin) / 2);
        const int sideHeight = std::max(0, clientHeight - 2 * m.margin - m.caption - m.status);
        const int right = 2 * m.margin + sideWidth;
        const int top = m.margin + m.caption;
        MoveWindow(GetDlgItem(m_hwnd, kSourceCaption), m.margin, m.margin, sideWidth, m.caption, TRUE);
        MoveWindow(GetDlgItem(m_hwnd, kConvertedCaption), right, m.margin, sideWidth, m.caption, TRUE);
        MoveWindow(m_sides[0], m.margin, top, sideWidth, sideHeight, TRUE);
        MoveWindow(m_sides[1], right, top, sideWidth, sideHeight, TRUE);
        MoveWindow(GetDlgItem(m_hwnd, kCompareStatusLine), m.margin, top + sideHeight,
                   std::max(0, clientWidth - 2 * m.margin), m.status, TRUE);
        session().resize({sideWidth, sideHeight});
        refresh(true);
    }

    // The pictures, the view or the toggle changed (`repaint`), or the pointer alone.
    void refresh(bool repaint)
    {
        setText(GetDlgItem(m_hwnd, kConvertedCaption), widen(session().convertedCaption()));
        setText(GetDlgItem(m_hwnd, kCompareStatusLine), widen(session().status()));
        if (repaint)
            for (HWND side : m_sides)
                InvalidateRect(side, nullptr, FALSE);
    }

    // Paints what the system asks of a side, and only that: the session fills a
    // bitmap of the exposed region, which goes to the screen in one piece.
    void paint(HWND hwnd, Side side)
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const RECT area = ps.rcPaint;
        const int width = area.right - area.left;
        const int height = area.bottom - area.top;
        const COLORREF background = GetSysColor(COLOR_BTNSHADOW);
        // Nothing may escape into the system's code: a failed paint draws the background.
        try {
            if (width > 0 && height > 0)
                paintRegion(hwnd, dc, area, side, background);
        } catch (...) {
            HBRUSH brush = CreateSolidBrush(background);
            FillRect(dc, &area, brush);
            DeleteObject(brush);
        }
        EndPaint(hwnd, &ps);
    }

    void paintRegion(HWND hwnd, HDC dc, const RECT& area, Side side, COLORREF background)
    {
        const int width = area.right - area.left;
        const int height = area.bottom - area.top;
        const BITMAPINFO info = topDown32(width, height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap)
            throw std::bad_alloc();
        HDC memory = CreateCompatibleDC(dc);
        try {
            Selected selected(memory, bitmap);
            PaintRegion region;
            region.x = area.left;
            region.y = area.top;
            region.width = width;
            region.height = height;
            region.pixels = static_cast<std::uint32_t*>(bits);
            region.stride = width;
            session().paint(side, region, argbOf(background));
            if (side == Side::converted && session().hasSource() && !session().hasConverted()) {
                // The line is laid out on the whole side; the bitmap holds only the region.
                SetViewportOrgEx(memory, -area.left, -area.top, nullptr);
                Selected text(memory, font());
                SetBkMode(memory, TRANSPARENT);
                SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));
                RECT client;
                GetClientRect(hwnd, &client);
                const int inset = MulDiv(16, screenPixelsPerInch(), 96);
                InflateRect(&client, -inset, -inset);
                const std::wstring line = widen(Session::kNotConvertedText);
                const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
                RECT measured = client;
                DrawTextW(memory, line.c_str(), -1, &measured, format | DT_CALCRECT);
                const int shift = ((client.bottom - client.top) - (measured.bottom - measured.top)) / 2;
                RECT placed = client;
                placed.top += std::max(0, shift);
                DrawTextW(memory, line.c_str(), -1, &placed, format);
                SetViewportOrgEx(memory, 0, 0, nullptr);
            }
            BitBlt(dc, area.left, area.top, width, height, memory, 0, 0, SRCCOPY);
        } catch (...) {
            DeleteDC(memory);
            DeleteObject(bitmap);
            throw;
        }
        DeleteDC(memory);
        DeleteObject(bitmap);
    }

    // The side under a point of the screen, and the point on it.
    std::optional<Point> sidePointAt(POINT screen) const
    {
        for (HWND side : m_sides) {
            POINT at = screen;
            ScreenToClient(side, &at);
            RECT client;
            GetClientRect(side, &client);
            if (PtInRect(&client, at))
                return Point{static_cast<double>(at.x), static_cast<double>(at.y)};
        }
        return std::nullopt;
    }

    // Shows what an input changed; false when the input wasn't the window's.
    bool respond(Response response)
    {
        if (response == Response::ignored)
            return false;
        if (response != Response::none)
            refresh(response == Response::repaint);
        return true;
    }

    // The wheel reaches the window with the focus, and from a side its parent,
    // the pointer over a side or not.
    void wheel(WPARAM wParam, LPARAM lParam, bool sideways)
    {
        const POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        Input input(Input::Type::wheel, sidePointAt(screen));
        const UINT keys = GET_KEYSTATE_WPARAM(wParam);
        input.ctrl = keys & MK_CONTROL;
        input.shift = keys & MK_SHIFT;
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (sideways)
            input.turnLeft = -delta;  // the sideways wheel counts a turn to the right as positive
        else
            input.turnUp = delta;
        input.pixelScale = screenPixelsPerInch() / 96.0;
        respond(m_controller.handle(input));
    }

    // The arrows as keys, everything else as the characters it types.
    bool key(WPARAM virtualKey)
    {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if ((ctrl && virtualKey == 'W') || (virtualKey == VK_ESCAPE && !ctrl)) {
            ShowWindow(m_hwnd, SW_HIDE);
            return true;
        }
        // The main window's commands, as its menu runs them.
        if (const std::string shortCut = shortCutText(virtualKey);
            (ctrl || GetKeyState(VK_MENU) < 0) && !shortCut.empty() && m_window.RunShortCut(shortCut))
            return true;
        Input input(Input::Type::key);
        input.ctrl = ctrl;
        switch (virtualKey) {
        case VK_LEFT: input.arrow = Input::Arrow::left; break;
        case VK_RIGHT: input.arrow = Input::Arrow::right; break;
        case VK_UP: input.arrow = Input::Arrow::up; break;
        case VK_DOWN: input.arrow = Input::Arrow::down; break;
        default: return false;
        }
        return respond(m_controller.handle(input));
    }

    bool character(WPARAM code)
    {
        Input input(Input::Type::key);
        input.ctrl = GetKeyState(VK_CONTROL) < 0;
        input.character = static_cast<char32_t>(code);
        return respond(m_controller.handle(input));
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED)
                layout();
            return 0;
        case WM_GETMINMAXINFO: {
            // Each side at least 160 x 120 at 96 pixels per inch.
            const Metrics m = metrics();
            RECT least{0, 0, 2 * MulDiv(160, screenPixelsPerInch(), 96) + 3 * m.margin,
                       MulDiv(120, screenPixelsPerInch(), 96) + 2 * m.margin + m.caption + m.status};
            AdjustWindowRectEx(&least, kStyle, FALSE, 0);
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
            return 0;
        }
        case WM_KEYDOWN:
            if (key(wParam))
                return 0;
            break;
        case WM_CHAR:
            if (character(wParam))
                return 0;
            break;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            wheel(wParam, lParam, message == WM_MOUSEHWHEEL);
            return 0;
        case WM_CLOSE:
            ShowWindow(m_hwnd, SW_HIDE);
            return 0;
        case WM_DROPFILES: {
            std::vector<std::string> files = takeDroppedFiles(wParam);
            // As on the main window: the drop is over by now.
            m_window.DropFiles(files);
            return 0;
        }
        case WM_NCDESTROY:
            // Gone with the window it belongs to: made again on the next Show.
            m_hwnd = nullptr;
            m_sides[0] = m_sides[1] = nullptr;
            break;
        }
        return DefWindowProcW(m_hwnd, message, wParam, lParam);
    }

    LRESULT handleSide(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const Side side = hwnd == m_sides[0] ? Side::source : Side::converted;
        bool& tracking = m_tracking[side == Side::source ? 0 : 1];
        const Point at{static_cast<double>(static_cast<short>(LOWORD(lParam))),
                       static_cast<double>(static_cast<short>(HIWORD(lParam)))};
        switch (message) {
        case WM_PAINT:
            paint(hwnd, side);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers it
        case WM_LBUTTONDOWN:
            SetCapture(hwnd);
            m_controller.handle(Input(Input::Type::press, at));
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32646)));  // IDC_SIZEALL
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            m_controller.handle(Input(Input::Type::release));
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
            return 0;
        case WM_MOUSEMOVE: {
            if (!tracking) {
                // Told when the pointer leaves, so the readout goes with it.
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hwnd;
                tracking = TrackMouseEvent(&track) != FALSE;
            }
            Input input(Input::Type::move, at);
            input.dragging = wParam & MK_LBUTTON;
            respond(m_controller.handle(input));
            return 0;
        }
        case WM_MOUSELEAVE: {
            tracking = false;
            // Word of leaving one side may come after the pointer's first move over the other.
            POINT screen;
            if (GetCursorPos(&screen) && sidePointAt(screen))
                return 0;
            respond(m_controller.handle(Input(Input::Type::leave)));
            return 0;
        }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return guarded(hwnd, message, wParam, lParam, [&]() -> LRESULT {
            auto* self = windowObject<CompareWindow>(hwnd, message, lParam);
            if (message == WM_NCCREATE && self)
                self->m_hwnd = hwnd;
            return self ? self->handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
        });
    }

    static LRESULT CALLBACK sideProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return guarded(hwnd, message, wParam, lParam, [&]() -> LRESULT {
            auto* self = windowObject<CompareWindow>(hwnd, message, lParam);
            return self && self->m_hwnd ? self->handleSide(hwnd, message, wParam, lParam)
                                        : DefWindowProcW(hwnd, message, wParam, lParam);
        });
    }

    TCompareWindow& m_window;
    compare::Controller m_controller;
    HWND m_hwnd = nullptr;
    HWND m_sides[2] = {nullptr, nullptr};
    bool m_tracking[2] = {false, false};
    HFONT m_font = nullptr;
};

}  // namespace

std::unique_ptr<TCompareWindow::Backend> createCompareWindow(TCompareWindow& window)
{
    return std::make_unique<CompareWindow>(window);
}

HWND compareWindowOf(const TCompareWindow& window)
{
    return window.Handle() ? static_cast<const CompareWindow*>(window.Handle())->hwnd() : nullptr;
}

}  // namespace classlib::win32
