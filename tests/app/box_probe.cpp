// box_probe CAPTION: lists the controls of the shown box captioned exactly
// CAPTION, for the Wine end-to-end test to read what a box says and where its
// buttons are. One line a visible control: its class, the screen point at its
// middle and its text, separated by tabs. Exits 1 when no such box is up.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring caption;
    HWND found = nullptr;
};

std::wstring textOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' ';
    return text;
}

BOOL CALLBACK findBox(HWND window, LPARAM data) noexcept
{
    auto& search = *reinterpret_cast<Search*>(data);
    RECT frame;
    // The program's own application window has the caption too, but no size.
    if (IsWindowVisible(window) && GetWindowRect(window, &frame) && frame.right - frame.left > 1 &&
        textOf(window) == search.caption) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK listControl(HWND control, LPARAM) noexcept
{
    if (!IsWindowVisible(control))
        return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    RECT frame;
    GetWindowRect(control, &frame);
    const std::wstring line = std::wstring(name) + L'\t' + std::to_wstring((frame.left + frame.right) / 2) + L'\t' +
                              std::to_wstring((frame.top + frame.bottom) / 2) + L'\t' + textOf(control);
    const int length = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    Search search{argv[1]};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    EnumChildWindows(search.found, listControl, 0);
    return 0;
}
