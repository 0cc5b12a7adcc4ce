#include "backend.h"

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

void showMessageBox(const MessageBoxRequest& request)
{
    // No owner, task-modal: every window of the program waits, and the box sits
    // in the middle of the screen.
    // MessageBoxW has no place for details: the box shows the message alone.
    UINT type = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND;
    if (request.icon == MessageBoxIcon::Stop)
        type |= MB_ICONSTOP;
    HWND active = GetActiveWindow();
    MessageBoxW(nullptr, widen(request.text).c_str(), widen(request.caption).c_str(), type);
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

const wchar_t* registerClass(const wchar_t* name, WNDPROC procedure, HBRUSH background)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(instance(), name, &wc))
        return name;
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
