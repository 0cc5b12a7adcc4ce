#include "os/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "graphics/exception.h"
#include "os/windows_text.h"

namespace classlib {
namespace {

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// What stands at `path` now: nothing, a file on a disk, a folder, or anything
// else (a device such as NUL or COM1, a pipe).
enum class Kind { none, file, folder, other };

Kind kindOf(const std::wstring& path, DWORD& attributes)
{
    attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Device names answer no attributes on some systems but still open.
        const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return Kind::none;
        ::CloseHandle(h);
        return Kind::other;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Kind::folder;
    const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Kind::file;  // held without sharing, say: the replace itself will tell
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    return type == FILE_TYPE_DISK ? Kind::file : Kind::other;
}

// Where the file name starts in `path`, after the last separator or drive.
std::size_t nameStart(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

std::wstring hex(unsigned long value)
{
    std::wstring text;
    do {
        text.insert(text.begin(), L"0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

// A name no other save picks at the same moment, in this process or another;
// one left over from a process that died is stepped over.
std::wstring uniqueSuffix()
{
    static std::atomic<unsigned long> counter{0};
    return L"." + hex(::GetCurrentProcessId()) + L"-" + hex(counter++);
}

}  // namespace

// The target's kind is checked first, so a folder or a device is refused with
// nothing written. Following a link is left to the system, which writes
// through a symbolic link when it replaces the file.
ReplacementFile::ReplacementFile(std::string path) : m_name(std::move(path)), m_path(m_name)
{
    const std::wstring target = os::widePath(m_path);
    DWORD attributes = 0;
    switch (kindOf(target, attributes)) {
    case Kind::folder: fail("Is a folder");
    case Kind::other: fail("Not a regular file");
    case Kind::file:
        // The system would refuse to replace it, saying no more than "Access is denied".
        if (attributes & FILE_ATTRIBUTE_READONLY)
            fail("The file is read-only");
        break;
    case Kind::none: break;
    }
    const std::size_t start = nameStart(target);
    std::wstring name = target.substr(start);
    if (name.empty())
        fail(os::systemReason(ERROR_INVALID_NAME));
    // Beside the target, so the rename stays on one volume; the name is cut so
    // that a target at the longest name allowed still gets one, and never
    // between the two halves of a surrogate pair.
    std::size_t keep = std::min<std::size_t>(name.size(), 200);
    if (keep < name.size() && keep > 0 && name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF)
        --keep;
    name.resize(keep);
    const std::wstring folder = target.substr(0, start);
    for (int attempt = 0;; ++attempt) {
        const std::wstring temporary = folder + L"." + name + uniqueSuffix();
        const HANDLE h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_handle = reinterpret_cast<std::intptr_t>(h);
            m_temporary = os::narrow(temporary);
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 100)
            fail(os::systemReason(error));
    }
}

ReplacementFile::~ReplacementFile()
{
    if (m_handle != -1)
        ::CloseHandle(handleOf(m_handle));
    // The name came from UTF-16 the system took, so widening it cannot fail;
    // a destructor must not throw all the same.
    if (!m_temporary.empty()) {
        try {
            ::DeleteFileW(os::widen(m_temporary).c_str());
        } catch (...) {
        }
    }
}

void ReplacementFile::write(const void* data, std::size_t count)
{
    constexpr std::size_t kPiece = std::size_t{1} << 30;  // one call writes at most a DWORD's worth
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        DWORD written = 0;
        if (!::WriteFile(handleOf(m_handle), bytes, static_cast<DWORD>(std::min(count, kPiece)), &written, nullptr))
            fail(os::systemReason(::GetLastError()));
        if (written == 0)
            fail(os::systemReason(ERROR_DISK_FULL));
        bytes += written;
        count -= written;
    }
}

void ReplacementFile::commit()
{
    // The bytes reach the disk before the name does: after a crash the target
    // is either the old file or the whole new one.
    if (!::FlushFileBuffers(handleOf(m_handle)))
        fail(os::systemReason(::GetLastError()));
    const HANDLE h = handleOf(m_handle);
    m_handle = -1;
    if (!::CloseHandle(h))
        fail(os::systemReason(::GetLastError()));
    const std::wstring temporary = os::widen(m_temporary);
    const std::wstring target = os::widePath(m_path);
    DWORD attributes = 0;
    if (kindOf(target, attributes) == Kind::file) {
        // ReplaceFileW keeps what the user set on the old file: its attributes,
        // its security and its other streams.
        if (!::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                            nullptr)) {
            const DWORD error = ::GetLastError();
            // In this one case the old file is already gone, so putting the new
            // one in its place is all that is left to do.
            if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
                !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
                fail(os::systemReason(error));
        }
        // Not every implementation merges the attributes (Wine's does not), so
        // they are set again; the new bytes are in place whether this works or not.
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (attributes & kKept)
            ::SetFileAttributesW(target.c_str(), attributes & kKept);
    } else if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        fail(os::systemReason(::GetLastError()));
    }
    m_temporary.clear();
}

void ReplacementFile::fail(const std::string& reason)
{
    throw Exception("Could not save \"" + m_name + "\": " + reason);
}

}  // namespace classlib
