/*
 * Converts text between UTF-8 and UTF-16 for Windows calls, and builds long-path names and
 * readable error text on top. Each converter calls the system twice, first to measure, then to
 * fill a string of that size. widen throws on bad input, and widePath lets that through; narrow
 * answers failure with an empty string.
 */
#include "os/windows_text.h"

#include <windows.h>

#include <climits>

#include "graphics/exception.h"

namespace classlib::os {

std::wstring widen(const std::string& text)
{
    // The system call fails on a zero length, which would pass for bad UTF-8 below.
    if (text.empty())
        return {};
    if (text.size() > INT_MAX)
        throw Exception("text too long: " + text.substr(0, 64) + "...");
    const int length = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide <= 0)
        throw Exception("not UTF-8 text: " + text);
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), wide);
    return out;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring widePath(const std::string& path)
{
    std::wstring wide = widen(path);
    // Shorter names, and those already in the \\?\ form, work as they are.
    constexpr std::size_t kShortPath = MAX_PATH - 12;  // CreateDirectory's own limit is 12 shorter
    // MAX_PATH is 260, so 247 units pass through unchanged, relative or not, and 248 go on to the
    // prefix.
    if (wide.size() < kShortPath || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    // The prefix turns off all parsing: no relative parts, no forward slashes.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    // The measured size counts the final null and the second length does not: 301, then 300. A
    // length not below size means the path grew between the calls, as when the current folder
    // changes.
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return wide;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

std::string systemReason(unsigned long error)
{
    // The system allocates the message and stores its address here; on failure it stays null,
    // which LocalFree accepts.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = buffer ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(error);
    return narrow(text);
}

}  // namespace classlib::os
