#include "os/page_memory.h"

#include <sys/mman.h>

#include <cstdint>

#include "pixel_buffer.h"

namespace classlib::os {

namespace {

// Whole huge pages, so the last one can be huge too.
std::size_t mappedBytes(std::size_t bytes) noexcept
{
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

// The first write to each fresh 4 KiB page faults, which costs more than
// converting the pixels on it; one fault per 2 MiB page costs next to nothing.
// Huge pages need 2 MiB boundaries: map one page more and trim both ends.
std::uint8_t* mapPages(std::size_t bytes) noexcept
{
    const std::size_t size = mappedBytes(bytes);
    if (size < bytes || size > SIZE_MAX - kHugePageBytes)
        return nullptr;
    void* p = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(std::uintptr_t{kHugePageBytes} - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    if (const std::size_t tail = start + kHugePageBytes - aligned)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Without transparent huge pages this fails and small pages serve.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

void unmapPages(std::uint8_t* block, std::size_t bytes) noexcept
{
    ::munmap(block, mappedBytes(bytes));
}

}  // namespace classlib::os
