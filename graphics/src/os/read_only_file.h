#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace classlib::os {

// A regular file opened for reading, read at any offset. Other programs may
// still read, write or delete it meanwhile; a file that shrinks simply reads
// short. Paths are UTF-8. Every failure throws Exception naming the path and
// the system's reason.
class ReadOnlyFile {
public:
    // Refuses at once anything that is not a regular file: a folder, a device, a pipe.
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size when the file was opened.
    std::uint64_t size() const noexcept { return m_size; }

    // Reads up to `count` bytes at `offset`; fewer only where the file ends.
    std::size_t readAt(std::uint64_t offset, void* dst, std::size_t count) const;

private:
    std::string m_path;
    std::intptr_t m_handle;  // a descriptor or a Windows handle
    std::uint64_t m_size = 0;
};

}  // namespace classlib::os
