/*
 * Decides whether a picture's pixels may be allocated, then gets and frees their memory.
 * allocatePixels tests the size limit, then the free memory, then the allocation itself. Blocks of
 * 2 MiB and more are mapped pages and smaller ones come from the heap; releaseBlock tells them
 * apart by size alone, so the buffer's deleter carries the byte count.
 */
#include "pixel_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "graphics/exception.h"
#include "os/page_memory.h"
#include "os/system_memory.h"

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

}  // namespace

std::uint8_t* allocateBlock(std::size_t bytes, Fill fill) noexcept
{
    // Fresh mappings read as zero, so Fill::zero costs nothing there.
    if (mapped(bytes))
        return os::mapPages(bytes);
    // malloc(0) may return null, which callers would take for memory running out.
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return static_cast<std::uint8_t*>(fill == Fill::zero ? std::calloc(size, 1) : std::malloc(size));
}

void releaseBlock(std::uint8_t* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (mapped(bytes))
        os::unmapPages(block, bytes);
    else
        std::free(block);
}

bool pixelsFit(std::int64_t width, std::int64_t height, int bitsPerPixel) noexcept
{
    if (width < 0 || height < 0 || bitsPerPixel <= 0 || bitsPerPixel > 64)
        return false;
    // Widths up to 2^31 times 64 bits still fit in 64 bits, so only the product needs care.
    const std::int64_t row = rowBytes(width, bitsPerPixel);
    // Dividing avoids an overflow in row * height. At 30000 pixels of 32 bits a row is 120000
    // bytes: height 17895 allows 120004 and fits, 17896 allows 119997 and doesn't.
    return height == 0 || row <= kMaxPixelBytes / height;
}

namespace {

std::atomic<MemoryProbe> g_memoryProbe{os::availableMemory};

// 1.5 GB, 730 MB, 12 kB: three figures are enough to tell what failed.
std::string sizeText(std::uint64_t bytes)
{
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 2,097,152 is divided twice and prints as "2.10 MB"; TB is the last unit, however large the
    // value.
    for (; value >= 1000 && unit + 1 < std::size(units); ++unit)
        value /= 1000;
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 || value >= 100 ? "%.0f %s" : value >= 10 ? "%.1f %s" : "%.2f %s",
                  value, units[unit]);
    return text;
}

}  // namespace

// The probe is called without a null test, so it must not be null.
MemoryProbe setMemoryProbe(MemoryProbe probe) noexcept
{
    return g_memoryProbe.exchange(probe);
}

void checkFreeMemory(std::uint64_t bytes, const std::string& what)
{
    // Small blocks come from the heap, which the system can always spare.
    if (bytes < kHugePageBytes)
        return;
    const std::optional<std::uint64_t> free = g_memoryProbe.load()();
    // With no figure the request passes, so the allocation can still fail and allocatePixels tests
    // for null.
    if (free && bytes > *free)
        throw Exception("Not enough memory for " + what + ": it needs " + sizeText(bytes) + ", " + sizeText(*free) +
                        " is free");
}

PixelBuffer allocatePixels(std::int64_t width, std::int64_t height, int bitsPerPixel, Fill fill)
{
    if (!pixelsFit(width, height, bitsPerPixel))
        tooLarge(width, height, bitsPerPixel, "needs more than 2 GB");
    // pixelsFit has bounded this product by 0x7FFFFFFF, so it fits a 32-bit size_t too.
    const auto bytes = static_cast<std::size_t>(rowBytes(width, bitsPerPixel) * height);
    if (bytes == 0)
        return {};
    checkFreeMemory(bytes, "a " + std::to_string(width) + " \u00D7 " + std::to_string(height) + " picture");
    std::uint8_t* p = allocateBlock(bytes, fill);
    if (!p)
        tooLarge(width, height, bitsPerPixel, "does not fit in memory");
    return PixelBuffer(p, PixelBufferFree{bytes});
}

}  // namespace classlib
