#include "os/read_only_file.h"

#include <windows.h>

#include <algorithm>

#include "graphics/exception.h"
#include "os/windows_text.h"

namespace classlib::os {

namespace {

[[noreturn]] void fileError(const char* what, const std::string& path, DWORD error)
{
    throw Exception(std::string(what) + " " + path + ": " + systemReason(error));
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : m_path(path),
      // Sharing everything lets the file be read while another program writes
      // it, and lets others rename or delete it while we hold it open, as on
      // other systems.
      m_handle(reinterpret_cast<std::intptr_t>(
          ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
{
    if (handleOf(m_handle) == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder fails to open without FILE_FLAG_BACKUP_SEMANTICS; say what it is.
        const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw Exception("not a file: " + path);
        fileError("cannot open", path, error);
    }
    // Devices, consoles and pipes open too; only files on a disk are pictures.
    if (::GetFileType(handleOf(m_handle)) != FILE_TYPE_DISK) {
        ::CloseHandle(handleOf(m_handle));  // no destructor runs for a constructor that throws
        throw Exception("not a file: " + path);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(m_handle), &size)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handleOf(m_handle));
        fileError("cannot read", path, error);
    }
    m_size = static_cast<std::uint64_t>(size.QuadPart);
}

ReadOnlyFile::~ReadOnlyFile()
{
    ::CloseHandle(handleOf(m_handle));
}

std::size_t ReadOnlyFile::readAt(std::uint64_t offset, void* dst, std::size_t count) const
{
    // One call reads at most a DWORD's worth; 1 GiB pieces stay well inside it.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        const auto piece = static_cast<DWORD>(std::min(count - done, kPiece));
        if (!::ReadFile(handleOf(m_handle), static_cast<char*>(dst) + done, piece, &got, &position)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            fileError("cannot read", m_path, error);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace classlib::os
