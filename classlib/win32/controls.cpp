#include <algorithm>
#include <map>

#include "backend.h"
#include "pixel_data.h"
#include "stretch.h"

namespace classlib::win32 {

WindowHandle::~WindowHandle()
{
    if (hwnd) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
}

void WindowHandle::parentChanged()
{
    TWinControl* parent = control.Parent();
    SetParent(hwnd, parent ? windowOf(*parent) : nullptr);
    boundsChanged();
    if (HFONT font = formFont(control))
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(hwnd, parent ? SW_SHOWNA : SW_HIDE);
}

void WindowHandle::boundsChanged()
{
    SetWindowPos(hwnd, nullptr, control.Left(), control.Top(), control.Width(), control.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool WindowHandle::focused() const
{
    return GetFocus() == hwnd;
}

void WindowHandle::setFocus()
{
    SetFocus(hwnd);
}

namespace {

// Parked here until the control is put on a form.
HWND parking()
{
    static HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance(), nullptr);
    return window;
}

constexpr const wchar_t* kImageClass = L"QuillmereImage";

struct ImageHandle final : WindowHandle {
    explicit ImageHandle(TImage& image) : WindowHandle(image)
    {
        // A window hears of double clicks only when its class asks for them.
        registerClass(kImageClass, procedure, nullptr, CS_DBLCLKS);
        hwnd = CreateWindowExW(0, kImageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parking(), nullptr,
                               instance(), this);
        if (!hwnd)
            throw Exception("Cannot create a window");
    }

    TImage& image() const { return static_cast<TImage&>(control); }

    void pictureChanged() override { InvalidateRect(hwnd, nullptr, FALSE); }
    void accessibleTextChanged() override { SetWindowTextW(hwnd, widen(control.AccessibleName()).c_str()); }

    void paint()
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT area;
        GetClientRect(hwnd, &area);
        // An empty area draws nothing: the form shows through.
        HWND parent = GetParent(hwnd);
        POINT origin{0, 0};
        MapWindowPoints(hwnd, parent, &origin, 1);
        SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
        SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        // Nothing may escape into the system's code, and a box from a paint would
        // come back with every repaint: a failed paint just draws nothing more.
        try {
            TPicture* picture = image().Picture();
            if (picture->HasPicture())
                if (const std::shared_ptr<const PixelData> pixels = picture->Bitmap()->Pixels();
                    pixels && pixels->width > 0 && pixels->height > 0) {
                    RECT target = area;
                    if (!image().Stretch()) {
                        target.right = std::min<LONG>(area.right, pixels->width);
                        target.bottom = std::min<LONG>(area.bottom, pixels->height);
                    }
                    paintPicture(dc, target, ps.rcPaint, *pixels);
                }
        } catch (...) {
        }
        EndPaint(hwnd, &ps);
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return guarded(hwnd, message, wParam, lParam, [&]() -> LRESULT {
            auto* self = windowObject<ImageHandle>(hwnd, message, lParam);
            switch (message) {
            case WM_PAINT:
                if (self) {
                    self->paint();
                    return 0;
                }
                break;
            case WM_LBUTTONDBLCLK:
                // The area takes no focus: the click goes no further than its handler.
                if (self) {
                    TImage& image = self->image();
                    DispatchEvent([&image](TObject*) { image.DblClick(); }, &image);
                    return 0;
                }
                break;
            case WM_ERASEBKGND:
                return 1;  // the paint covers it
            case WM_SETCURSOR:
                if (busy()) {
                    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
                    return TRUE;
                }
                break;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
        });
    }
};

int g_nextButton = 100;

struct ButtonHandle final : WindowHandle {
    explicit ButtonHandle(TBitBtn& button) : WindowHandle(button)
    {
        // The default push button of its form: Enter presses it while it has the focus.
        hwnd = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_CENTER | BS_VCENTER,
                               0, 0, 0, 0, parking(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(g_nextButton++)),
                               instance(), nullptr);
        if (!hwnd)
            throw Exception("Cannot create a button");
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&button));
    }

    void captionChanged() override
    {
        SetWindowTextW(hwnd, widen(static_cast<TBitBtn&>(control).Caption()).c_str());
    }

    // Assistive technology reads a button's caption; a description has no place here.
    void accessibleTextChanged() override {}
};

std::map<UINT, TMenuItem*>& menuItems()
{
    static std::map<UINT, TMenuItem*> items;
    return items;
}

// Above the dialog commands (IDOK, IDCANCEL...) that dialog keys send to a form.
UINT g_nextCommand = 0x1000;

struct MenuItemHandle final : TMenuItem::Backend {
    explicit MenuItemHandle(TMenuItem& i) : item(i), command(g_nextCommand++) { menuItems()[command] = &item; }
    ~MenuItemHandle() override { menuItems().erase(command); }
    void changed() override { rebuildMenus(); }

    TMenuItem& item;
    UINT command;
};

}  // namespace

std::unique_ptr<ControlHandle> createImage(TImage& image)
{
    return std::make_unique<ImageHandle>(image);
}

std::unique_ptr<ControlHandle> createButton(TBitBtn& button)
{
    return std::make_unique<ButtonHandle>(button);
}

std::unique_ptr<TMenuItem::Backend> createMenuItem(TMenuItem& item)
{
    return std::make_unique<MenuItemHandle>(item);
}

UINT menuCommand(const TMenuItem& item)
{
    return static_cast<MenuItemHandle*>(item.Handle())->command;
}

TMenuItem* menuItemOf(UINT command)
{
    const auto it = menuItems().find(command);
    return it == menuItems().end() ? nullptr : it->second;
}

}  // namespace classlib::win32
