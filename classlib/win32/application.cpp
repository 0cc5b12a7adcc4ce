#include "backend.h"

#include <commctrl.h>  // after windows.h, which it needs first

namespace classlib::win32 {
namespace {

constexpr const wchar_t* kApplicationClass = L"QuillmereApplication";

HWND g_applicationWindow = nullptr;
bool g_running = false;

LRESULT CALLBACK applicationProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return guarded(hwnd, message, wParam, lParam, [&]() -> LRESULT {
        switch (message) {
        case WM_ACTIVATE:
            // Chosen on the taskbar: the main form is what the user means.
            if (LOWORD(wParam) != WA_INACTIVE && Application && Application->MainForm())
                if (HWND main = windowOf(*Application->MainForm()); main && IsWindowEnabled(main)) {
                    SetActiveWindow(main);
                    return 0;
                }
            break;
        case WM_CLOSE:
            // Closing the taskbar button closes the main form, as its close box does.
            if (Application && Application->MainForm()) {
                Application->MainForm()->Close();
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // Minimising or restoring from the taskbar acts on the main form.
            if (Application && Application->MainForm())
                if (HWND main = windowOf(*Application->MainForm())) {
                    const WPARAM command = wParam & 0xFFF0;
                    if (command == SC_MINIMIZE || command == SC_RESTORE) {
                        ShowWindow(main, command == SC_MINIMIZE ? SW_MINIMIZE : SW_RESTORE);
                        return 0;
                    }
                }
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    });
}

struct Win32Application final : TApplication::Backend {
    explicit Win32Application(const std::string& title)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = applicationProcedure;
        wc.hInstance = instance();
        wc.lpszClassName = kApplicationClass;
        wc.hIcon = LoadIconW(instance(), L"MAINICON");
        wc.hIconSm = wc.hIcon;
        if (!GetClassInfoExW(instance(), kApplicationClass, &wc) && !RegisterClassExW(&wc))
            throw Exception("Cannot register the application window");
        // No size and centred on the screen, as message boxes may centre on it.
        const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
        const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
        g_applicationWindow =
            CreateWindowExW(0, kApplicationClass, widen(title).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, x, y, 0, 0,
                            nullptr, nullptr, instance(), nullptr);
        if (!g_applicationWindow)
            throw Exception("Cannot create the application window");
    }

    ~Win32Application() override
    {
        // The process ends right after; the system takes the window with it.
    }

    void run(TForm& mainForm) override
    {
        // Visible but of no size: the taskbar button is the application's and
        // shows its title, not the main form's caption.
        ShowWindow(g_applicationWindow, SW_SHOWNOACTIVATE);
        mainForm.Show();
        g_running = true;
        MSG message;
        while (g_running) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0 || got == -1)
                break;
            if (translateFormMessage(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        g_running = false;
        ShowWindow(g_applicationWindow, SW_HIDE);
    }

    void terminate() override
    {
        g_running = false;
        PostQuitMessage(0);
    }
};

}  // namespace

HWND applicationWindow() noexcept
{
    return g_applicationWindow;
}

HINSTANCE instance() noexcept
{
    return GetModuleHandleW(nullptr);
}

std::unique_ptr<TApplication::Backend> createApplication(TApplication& application)
{
    return std::make_unique<Win32Application>(application.Title());
}

namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The common controls' task dialog, found at run time: it is in version 6 alone,
// which the program's manifest asks for, and a system without it still runs the
// program with plain message boxes.
TaskDialogIndirectFunction taskDialogIndirect()
{
    static const TaskDialogIndirectFunction function = [] {
        HMODULE controls = LoadLibraryW(L"comctl32.dll");
        FARPROC found = controls ? GetProcAddress(controls, "TaskDialogIndirect") : nullptr;
        return reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void (*)()>(found));
    }();
    return function;
}

// Disables the thread's top-level windows while a box is up and enables them
// again after, as a task-modal message box does.
class TaskModal {
public:
    TaskModal()
    {
        EnumThreadWindows(GetCurrentThreadId(), &TaskModal::disable, reinterpret_cast<LPARAM>(&m_disabled));
    }
    ~TaskModal()
    {
        for (HWND window : m_disabled)
            if (IsWindow(window))
                EnableWindow(window, TRUE);
    }
    TaskModal(const TaskModal&) = delete;
    TaskModal& operator=(const TaskModal&) = delete;

private:
    static BOOL CALLBACK disable(HWND window, LPARAM list) noexcept
    {
        if (IsWindowEnabled(window)) {
            EnableWindow(window, FALSE);
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
    }

    std::vector<HWND> m_disabled;
};

HRESULT CALLBACK taskDialogEvent(HWND box, UINT event, WPARAM, LPARAM, LONG_PTR) noexcept
{
    if (event == TDN_CREATED) {
        // In the middle of the screen and in front, as the message box comes.
        RECT frame;
        GetWindowRect(box, &frame);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        SetWindowPos(box, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SetForegroundWindow(box);
    }
    return S_OK;
}

// The message with its details behind the box's own "details" control, closed
// at first and opened with one click; false when the system has no task dialog.
bool showTaskDialog(const MessageBoxRequest& request)
{
    const TaskDialogIndirectFunction show = taskDialogIndirect();
    if (!show)
        return false;
    const std::wstring caption = widen(request.caption);
    const std::wstring text = widen(request.text);
    const std::wstring details = widen(request.details);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;  // Escape and the close box, as in a message box
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = request.icon == MessageBoxIcon::Stop ? TD_ERROR_ICON : nullptr;
    config.pszContent = text.c_str();
    config.pszExpandedInformation = details.c_str();
    config.pfCallback = taskDialogEvent;
    const TaskModal modal;
    return SUCCEEDED(show(&config, nullptr, nullptr, nullptr));
}

}  // namespace

void showMessageBox(const MessageBoxRequest& request)
{
    HWND active = GetActiveWindow();
    // No owner, task-modal: every window of the program waits, and the box sits
    // in the middle of the screen. MessageBoxW has no place for details, so a
    // message with details goes in a task dialog where the system has one.
    if (request.details.empty() || !showTaskDialog(request)) {
        UINT type = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND;
        if (request.icon == MessageBoxIcon::Stop)
            type |= MB_ICONSTOP;
        MessageBoxW(nullptr, widen(request.text).c_str(), widen(request.caption).c_str(), type);
    }
    // An ownerless box hands the activation to no window of ours when it goes.
    if (active && IsWindow(active))
        SetForegroundWindow(active);
}

std::wstring widen(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

const wchar_t* registerClass(const wchar_t* name, WNDPROC procedure, HBRUSH background, UINT style)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(instance(), name, &wc))
        return name;
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance();
    wc.lpszClassName = name;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = background;
    wc.hIcon = LoadIconW(instance(), L"MAINICON");
    if (!RegisterClassExW(&wc))
        throw Exception("Cannot register a window class");
    return name;
}

}  // namespace classlib::win32
