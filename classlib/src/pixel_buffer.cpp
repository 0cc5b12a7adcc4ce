#include "pixel_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "classlib/exception.h"

namespace classlib {

namespace {

[[noreturn]] void tooLarge(std::int64_t width, std::int64_t height, int bitsPerPixel, const char* why)
{
    throw Exception("Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels at " + std::to_string(bitsPerPixel) + " bits " + why);
}

bool mapped(std::size_t bytes) noexcept
{
    return bytes >= kHugePageBytes;
}

// Whole huge pages, so the last one can be huge too.
std::size_t mappedBytes(std::size_t bytes) noexcept
{
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// The first write to each fresh 4 KiB page faults, which costs more than
// converting the pixels on it; one fault per 2 MiB page costs next to nothing.
// Huge pages need 2 MiB boundaries: map one page more and trim both ends.
std::uint8_t* mapHugePages(std::size_t bytes) noexcept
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

}  // namespace

std::uint8_t* allocateBlock(std::size_t bytes, Fill fill) noexcept
{
    // Fresh mappings read as zero, so Fill::zero costs nothing there.
    if (mapped(bytes))
        return mapHugePages(bytes);
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return static_cast<std::uint8_t*>(fill == Fill::zero ? std::calloc(size, 1) : std::malloc(size));
}

void releaseBlock(std::uint8_t* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (mapped(bytes))
        ::munmap(block, mappedBytes(bytes));
    else
        std::free(block);
}

bool pixelsFit(std::int64_t width, std::int64_t height, int bitsPerPixel) noexcept
{
    if (width < 0 || height < 0 || bitsPerPixel <= 0 || bitsPerPixel > 64)
        return false;
    // Widths up to 2^31 times 64 bits still fit in 64 bits, so only the product needs care.
    const std::int64_t row = rowBytes(width, bitsPerPixel);
    return height == 0 || row <= kMaxPixelBytes / height;
}

PixelBuffer allocatePixels(std::int64_t width, std::int64_t height, int bitsPerPixel, Fill fill)
{
    if (!pixelsFit(width, height, bitsPerPixel))
        tooLarge(width, height, bitsPerPixel, "needs more than 2 GB");
    const auto bytes = static_cast<std::size_t>(rowBytes(width, bitsPerPixel) * height);
    if (bytes == 0)
        return {};
    std::uint8_t* p = allocateBlock(bytes, fill);
    if (!p)
        tooLarge(width, height, bitsPerPixel, "does not fit in memory");
    return PixelBuffer(p, PixelBufferFree{bytes});
}

}  // namespace classlib
