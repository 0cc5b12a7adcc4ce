/*
 * Gives a form its top-level window and turns messages for that window into events on the form,
 * its buttons and its menu items. Changes flow outward through the FormHandle overrides, which
 * push captions, colours, fonts, menus and tab order to the system. Input flows back through
 * translateFormMessage, which the message loop must ask first, then procedure and handle, which
 * pass clicks and drops to DispatchEvent. The set g_forms ties both ways together: it lets free
 * functions get from a window or a changed menu item back to its form. A form is in it from
 * successful creation until its destructor starts.
 */
#include <algorithm>
#include <set>
#include <string>

#include "backend.h"
#include "controls/shortcut.h"

#include <shellapi.h>  // after windows.h, which it needs first

namespace classlib::win32 {
namespace {

constexpr const wchar_t* kFormClass = L"QuillmereForm";

COLORREF systemColour(TColor colour)
{
    switch (colour) {
    case clBtnFace: return GetSysColor(COLOR_BTNFACE);
    case clWindow: return GetSysColor(COLOR_WINDOW);
    case clWindowText: return GetSysColor(COLOR_WINDOWTEXT);
    case clBlack: return RGB(0, 0, 0);
    case clWhite: return RGB(255, 255, 255);
    case clDefault: break;
    }
    // clDefault and a colour not listed above both end up as the button face, the same colour the
    // form has before its brush exists.
    return GetSysColor(COLOR_BTNFACE);
}

// The virtual key of a shortcut's key name.
WORD virtualKey(const std::string& key)
{
    if (key.size() == 1)
        return static_cast<WORD>(key[0]);  // A-Z and 0-9 are their own codes
    // F5 gives VK_F1 + 5 - 1, which is VK_F5. What follows the F must be a number, since std::stoi
    // throws otherwise; a lone "F" was already taken as a letter above.
    if (key[0] == 'F' && key.size() <= 3)
        return static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
    static const std::pair<const char*, WORD> kNamed[] = {
        {"Del", VK_DELETE}, {"Ins", VK_INSERT}, {"Home", VK_HOME},     {"End", VK_END},     {"PgUp", VK_PRIOR},
        {"PgDown", VK_NEXT}, {"Esc", VK_ESCAPE}, {"Tab", VK_TAB},      {"Enter", VK_RETURN}, {"Space", VK_SPACE},
        {"Backspace", VK_BACK}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Up", VK_UP},       {"Down", VK_DOWN},
    };
    for (const auto& [name, code] : kNamed)
        if (key == name)
            return code;
    // Zero means no such key: addItems then makes no accelerator, though the menu still shows the
    // shortcut's text.
    return 0;
}

struct FormHandle;
// Pointers only, owned elsewhere; the constructor and destructor of FormHandle keep the set in
// step with the living forms.
std::set<FormHandle*> g_forms;

// Owns the window, font, brush and accelerator table of one form. The menu bar belongs to the
// window once SetMenu has attached it.
struct FormHandle final : WindowHandle {
    explicit FormHandle(TForm& f) : WindowHandle(f)
    {
        registerClass(kFormClass, procedure);
        hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, applicationWindow(), nullptr, instance(),
                               this);
        if (!hwnd)
            throw Exception("Cannot create a window");
        // Last, so that a form whose window could not be made never gets into the set.
        g_forms.insert(this);
    }

    ~FormHandle() override
    {
        // First, so that a menu rebuild or font lookup during the teardown no longer finds this
        // form.
        g_forms.erase(this);
        if (hwnd) {
            // Cuts the window's link to this object, as messages still arrive while DestroyWindow
            // runs.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            // The menu goes with the window; the font and brush are ours.
            DestroyWindow(hwnd);
            // The base destructor destroys any window it still finds here, so a null keeps it from
            // doing so twice.
            hwnd = nullptr;
        }
        if (accelerators)
            DestroyAcceleratorTable(accelerators);
        if (font)
            DeleteObject(font);
        if (brush)
            DeleteObject(brush);
    }

    TForm& form() const { return static_cast<TForm&>(control); }

    void captionChanged() override { SetWindowTextW(hwnd, widen(form().Caption()).c_str()); }

    void colourChanged() override
    {
        if (brush)
            DeleteObject(brush);
        brush = CreateSolidBrush(systemColour(form().Color()));
        // TRUE asks for an erase, and it is WM_ERASEBKGND that fills the area with the new brush.
        InvalidateRect(hwnd, nullptr, TRUE);
    }

    void fontChanged() override
    {
        HFONT made = createFont(form().Font());
        // A control keeps the font handle it is sent, not a copy. The children therefore get the
        // new font before the old one is deleted; the other order would leave them drawing with a
        // dead handle.
        for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
        if (font)
            DeleteObject(font);
        font = made;
    }

    void menuChanged() override
    {
        HMENU old = GetMenu(hwnd);
        // Filled by addItems from all levels of the menu, so one accelerator table serves the
        // submenus too.
        std::vector<ACCEL> keys;
        HMENU bar = nullptr;
        if (TMainMenu* menu = form().Menu()) {
            bar = CreateMenu();
            addItems(bar, *menu->Items(), keys);
        }
        // SetMenu does not destroy the menu it replaces, so the old one is destroyed by hand, and
        // only once the window has let go of it. DestroyMenu takes the submenus along.
        SetMenu(hwnd, bar);
        if (old)
            DestroyMenu(old);
        if (accelerators)
            DestroyAcceleratorTable(accelerators);
        // An accelerator table cannot be empty, so without shortcuts the handle stays null and
        // translateFormMessage skips that step.
        accelerators = keys.empty() ? nullptr : CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
        DrawMenuBar(hwnd);
    }

    // The outer frame exactly where the description puts it; nothing is scaled.
    void boundsChanged() override
    {
        SetWindowPos(hwnd, nullptr, form().Left(), form().Top(), form().Width(), form().Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The inherited version would hide the window, since it hides whatever has no parent.
    void parentChanged() override {}

    // Without a handler the window refuses drops, and the pointer shows it during the drag.
    void dropTargetChanged() override { DragAcceptFiles(hwnd, form().OnDropFiles() != nullptr); }

    // The dialog keys step through the controls in their order among the windows.
    void tabOrderChanged(const std::vector<TWinControl*>& controls) override
    {
        // Each window goes directly below the one before it. For A, B, C, A goes to the top, B
        // under A and C under B, so Tab visits them in that order. Controls without a window are
        // skipped.
        HWND after = HWND_TOP;
        for (TWinControl* c : controls)
            if (HWND child = windowOf(*c)) {
                SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = child;
            }
        first = controls.empty() ? nullptr : windowOf(*controls.front());
        if (first)
            SetFocus(first);
    }

    void show() override
    {
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        // The system may refuse to bring the window to the front; the focus is then left alone,
        // and WM_ACTIVATE sets it when the form's turn comes.
        if (first && GetForegroundWindow() == hwnd)
            SetFocus(first);
    }

    // Takes the same path as the user's close button and returns only when WM_CLOSE has been
    // handled.
    void close() override { SendMessageW(hwnd, WM_CLOSE, 0, 0); }
    bool visible() const override { return IsWindowVisible(hwnd) != FALSE; }

    // Appends the children of parent to menu in order and calls itself for an item that has
    // children of its own. Only items without children get a command number and a shortcut.
    void addItems(HMENU menu, const TMenuItem& parent, std::vector<ACCEL>& keys)
    {
        for (int i = 0; i < parent.Count(); ++i) {
            TMenuItem& item = *parent.Items(i);
            const UINT grey = item.Enabled() ? 0 : MF_GRAYED;
            if (item.IsLine()) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            } else if (item.Count() > 0) {
                HMENU sub = CreatePopupMenu();
                addItems(sub, item, keys);
                AppendMenuW(menu, MF_POPUP | grey, reinterpret_cast<UINT_PTR>(sub), widen(item.Caption()).c_str());
            } else {
                std::wstring text = widen(item.Caption());
                if (!item.ShortCut().empty()) {
                    // The system draws what follows a tab in a column of its own at the right.
                    text += L'\t' + widen(item.ShortCut());
                    const ShortCutKey key = ParseShortCut(item.ShortCut());
                    BYTE flags = FVIRTKEY;
                    if (key.ctrl)
                        flags |= FCONTROL;
                    if (key.shift)
                        flags |= FSHIFT;
                    if (key.alt)
                        flags |= FALT;
                    if (const WORD vk = virtualKey(key.key))
                        keys.push_back({flags, vk, static_cast<WORD>(menuCommand(item))});
                }
                // A radio item's mark is a dot (what CheckMenuRadioItem gives);
                // the menu is built again whenever a mark changes.
                MENUITEMINFOW info{};
                info.cbSize = sizeof info;
                info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
                info.fType = MFT_STRING | (item.RadioItem() ? MFT_RADIOCHECK : 0);
                info.fState = (item.Enabled() ? MFS_ENABLED : MFS_GRAYED) | (item.Checked() ? MFS_CHECKED : 0);
                info.wID = menuCommand(item);
                info.dwTypeData = text.data();
                // Inserting at the position equal to the count, by position, appends the item.
                InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
            }
        }
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_COMMAND:
            // A control's notification carries its window in lParam; menus and accelerators leave
            // it zero.
            if (lParam != 0) {
                if (HIWORD(wParam) == BN_CLICKED) {
                    // ButtonHandle stored its TBitBtn in the window's user data. A null there
                    // means the handle is already going away.
                    auto* button = reinterpret_cast<TBitBtn*>(
                        GetWindowLongPtrW(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
                    if (button)
                        DispatchEvent([button](TObject*) { button->Click(); }, button);
                }
                return 0;
            }
            // A menu item or its shortcut; a greyed item runs nothing.
            if (TMenuItem* item = menuItemOf(LOWORD(wParam)); item && item->Enabled())
                DispatchEvent([item](TObject*) { item->Click(); }, item);
            // Esc arrives from the dialog keys as IDCANCEL, which is 2. Menu commands start at
            // 0x1000, so the lookup finds nothing and the key has no effect here.
            return 0;
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(hwnd, &area);
            // ImageHandle::paint sends this message too, with its own device context shifted to
            // the form's origin, to get the background behind a picture. The fill must therefore
            // go to the context in wParam. Before the first colourChanged there is no brush and
            // the system's stands in.
            FillRect(reinterpret_cast<HDC>(wParam), &area, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Focus outside this form leaves the remembered control as it was.
                lastFocus = focus && IsChild(hwnd, focus) ? focus : lastFocus;
            } else if (!HIWORD(wParam)) {
                if (HWND to = lastFocus && IsWindow(lastFocus) ? lastFocus : first) {
                    SetFocus(to);
                    // Returning here skips the default handling, which would give the focus to the
                    // form's own window instead of the control.
                    return 0;
                }
            }
            break;
        case WM_SETFOCUS:
            // The form itself has no use for the keyboard and hands it on. IsWindow is asked
            // because the remembered control may have been destroyed since.
            if (HWND to = lastFocus && IsWindow(lastFocus) ? lastFocus : first)
                SetFocus(to);
            return 0;
        case WM_SETCURSOR:
            if (busy()) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
                return TRUE;
            }
            break;
        case WM_CLOSE:
            // Closing only hides: the default handling would destroy the window, which this object
            // owns until its destructor. A hidden form can be shown again; closing the main form
            // ends the program.
            ShowWindow(hwnd, SW_HIDE);
            if (Application && Application->MainForm() == &form())
                Application->Terminate();
            return 0;
        case WM_DROPFILES: {
            // Taken before anything is decided, so the drop's memory is released even when no
            // handler runs.
            std::vector<std::string> files = takeDroppedFiles(wParam);
            // The drop is over by now. One whose turn comes inside a running
            // command (a dialog's loop handling it) is let go, as on every system.
            const TForm::TDropFilesEvent& handler = form().OnDropFiles();
            if (handler && !files.empty() && !HandlerRunning())
                DispatchEvent([&](TObject* Sender) { handler(Sender, files); }, &form());
            return 0;
        }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return guarded(hwnd, message, wParam, lParam, [&]() -> LRESULT {
            auto* self = windowObject<FormHandle>(hwnd, message, lParam);
            // Messages reach handle before CreateWindowExW has returned, and it passes the member
            // hwnd to DefWindowProcW. Set any later, the member would still be null and the
            // window's creation would fail.
            if (message == WM_NCCREATE && self)
                self->hwnd = hwnd;
            return self ? self->handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
        });
    }

    HFONT font = nullptr;
    HBRUSH brush = nullptr;
    HACCEL accelerators = nullptr;
    // Window of the first control in tab order, which gets the focus when none is remembered.
    // Neither this nor lastFocus is owned.
    HWND first = nullptr;
    HWND lastFocus = nullptr;
};

// Compares handles instead of reading the window's user data, because other windows keep other
// things there, a button its TBitBtn. An unknown window simply gives null.
FormHandle* formOfWindow(HWND hwnd)
{
    for (FormHandle* form : g_forms)
        if (form->hwnd == hwnd)
            return form;
    return nullptr;
}

}  // namespace

std::unique_ptr<ControlHandle> createForm(TForm& form)
{
    return std::make_unique<FormHandle>(form);
}

// Climbs to the topmost parent and returns its form's font. The result is null for a control not
// yet on a form. The form keeps ownership and deletes the font at the next fontChanged, so callers
// must not delete it.
HFONT formFont(const TControl& control)
{
    const TControl* at = &control;
    while (at->Parent())
        at = at->Parent();
    if (FormHandle* form = formOfWindow(windowOf(*at)))
        return form->font;
    return nullptr;
}

// Called when a menu item changes. The item does not know which form shows it, so all forms with a
// menu build theirs anew.
void rebuildMenus()
{
    for (FormHandle* form : g_forms)
        if (form->form().Menu())
            form->menuChanged();
}

// True means the message has been dealt with and must not be dispatched again. Accelerators come
// before the dialog keys, so a shortcut on a key such as Enter or Tab wins.
bool translateFormMessage(MSG& message)
{
    // Keys are addressed to the focused control, but the accelerators belong to the form, hence
    // the climb to the root window.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    FormHandle* form = root ? formOfWindow(root) : nullptr;
    if (!form)
        return false;
    if (form->accelerators && TranslateAcceleratorW(root, form->accelerators, &message))
        return true;
    // Tab, Enter and Space on the button, as in a dialog; everything else is
    // passed on unchanged, Alt and the menu's letters included.
    return IsDialogMessageW(root, &message) != FALSE;
}

// The caller owns the font and must free it with DeleteObject.
HFONT createFont(const TFont& font)
{
    LOGFONTW logFont{};
    logFont.lfHeight = font.Height;
    logFont.lfWeight = (font.Style & static_cast<unsigned>(fsBold)) ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = (font.Style & static_cast<unsigned>(fsItalic)) ? TRUE : FALSE;
    logFont.lfUnderline = (font.Style & static_cast<unsigned>(fsUnderline)) ? TRUE : FALSE;
    logFont.lfStrikeOut = (font.Style & static_cast<unsigned>(fsStrikeOut)) ? TRUE : FALSE;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfQuality = DEFAULT_QUALITY;
    // The name field holds 32 characters, so at most 31 are copied; the zeroed structure supplies
    // the terminator.
    const std::wstring name = widen(font.Name).substr(0, LF_FACESIZE - 1);
    std::copy(name.begin(), name.end(), logFont.lfFaceName);
    return CreateFontIndirectW(&logFont);
}

// Lists the dropped paths and frees the drop, so it can be called only once for each WM_DROPFILES.
std::vector<std::string> takeDroppedFiles(WPARAM wParam)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::string> files;
    // This index asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length comes without the terminator, which the second call still writes. A path of 8
        // characters gets a buffer of 9 and is cut back to 8.
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        files.push_back(narrow(name));
    }
    DragFinish(drop);
    return files;
}

}  // namespace classlib::win32
