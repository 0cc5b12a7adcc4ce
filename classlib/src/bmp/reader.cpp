#include "bmp/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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

// Reads up to `count` bytes at `offset`; fewer only where the file ends, which
// also covers a file that shrinks while we read it.
std::size_t readAt(int fd, const std::string& path, std::uint64_t offset, void* dst, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, static_cast<char*>(dst) + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fileError("cannot read", path);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

std::shared_ptr<PixelData> decode(std::span<const std::byte> file)
{
    if (file.empty())
        return std::make_shared<PixelData>();  // a zero-length file is an empty picture
    const Layout layout = readLayout(file, file.size());
    return decodePixels(layout, file.subspan(static_cast<std::size_t>(layout.pixelOffset)));
}

std::shared_ptr<PixelData> readFile(const std::string& path)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer, maybe for ever;
    // it is refused below like any other file that is not a regular one.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        fileError("cannot open", path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fileError("cannot read", path);
    if (!S_ISREG(info.st_mode))
        throw Exception("not a file: " + path);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0)
        return std::make_shared<PixelData>();  // a zero-length file is an empty picture

    const auto headers = std::make_unique_for_overwrite<std::byte[]>(kHeadersMax);
    const std::size_t got = readAt(file.get(), path, 0, headers.get(),
                                   static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadersMax)));
    if (got < kHeadersMax && got < size)
        return decode({headers.get(), got});  // the file shrank under us
    const Layout layout = readLayout({headers.get(), got}, size);

    // Uncompressed rows go straight from the file into the picture's rows.
    if (layout.coding == Coding::standard || layout.coding == Coding::masks) {
        const int fd = file.get();
        return decodeRows(layout, size - layout.pixelOffset,
                          [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
                              return readAt(fd, path, layout.pixelOffset + offset, dst, count);
                          });
    }
    const auto pixelBytes = static_cast<std::size_t>(size - layout.pixelOffset);
    std::unique_ptr<std::byte[]> pixels(new (std::nothrow) std::byte[pixelBytes]);
    if (!pixels && pixelBytes > 0)
        throw Exception("file too large to read: " + path);
    const std::size_t read = readAt(file.get(), path, layout.pixelOffset, pixels.get(), pixelBytes);
    return decodePixels(layout, {pixels.get(), read});
}

}  // namespace classlib::bmp
