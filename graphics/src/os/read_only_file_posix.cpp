#include "os/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "graphics/exception.h"

namespace classlib::os {

namespace {

[[noreturn]] void fileError(const char* what, const std::string& path, int error)
{
    throw Exception(std::string(what) + " " + path + ": " + std::strerror(error));
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : m_path(path),
      // Without O_NONBLOCK, opening a named pipe waits for a writer, maybe for
      // ever; it is refused below like any other file that is not a regular one.
      m_handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    if (m_handle < 0)
        fileError("cannot open", path, errno);
    struct stat info {};
    if (::fstat(static_cast<int>(m_handle), &info) != 0) {
        const int error = errno;
        ::close(static_cast<int>(m_handle));  // no destructor runs for a constructor that throws
        fileError("cannot read", path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(static_cast<int>(m_handle));
        throw Exception("not a file: " + path);
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
}

ReadOnlyFile::~ReadOnlyFile()
{
    ::close(static_cast<int>(m_handle));
}

std::size_t ReadOnlyFile::readAt(std::uint64_t offset, void* dst, std::size_t count) const
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(static_cast<int>(m_handle), static_cast<char*>(dst) + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fileError("cannot read", m_path, errno);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace classlib::os
