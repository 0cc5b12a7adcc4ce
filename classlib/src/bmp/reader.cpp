#include "bmp/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "classlib/exception.h"

namespace classlib::bmp {

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) noexcept : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void fileError(const char* what, const std::string& path)
{
    throw Exception(std::string(what) + " " + path + ": " + std::strerror(errno));
}

}  // namespace

std::shared_ptr<PixelData> decode(std::span<const std::byte> file)
{
    if (file.empty()) {
        auto empty = std::make_shared<PixelData>();
        empty->format = pf24bit;
        return empty;
    }
    const Layout layout = readLayout(file);
    return decodePixels(layout, file.subspan(layout.pixelOffset));
}

std::shared_ptr<PixelData> readFile(const std::string& path)
{
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        fileError("cannot open", path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fileError("cannot read", path);
    if (!S_ISREG(info.st_mode))
        throw Exception("not a file: " + path);
    const auto size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[size]);
    if (!bytes && size > 0)
        throw Exception("file too large to read: " + path);
    // A file that shrinks while we read is taken as cut short where it ended.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), bytes.get() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fileError("cannot read", path);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return decode({bytes.get(), done});
}

}  // namespace classlib::bmp
