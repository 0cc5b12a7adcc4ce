/*
 * Gets and gives back raw pixel storage, from page mappings for blocks at or above a threshold and
 * from the C heap below it. allocatePixels checks the dimensions before it multiplies them, then
 * allocates; a refusal at either step ends as an Exception from tooLarge.
 */
#include "pixel_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "classlib/exception.h"
#include "os/page_memory.h"

namespace classlib {

namespace {

[[noreturn]] void tooLarge(std::int64_t width, std::int64_t height, int bitsPerPixel, const char* why)
{
    throw Exception("Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels at " + std::to_string(bitsPerPixel) + " bits " + why);
}

// allocateBlock and releaseBlock both choose by this, so a block must be released with the byte
// count it was allocated with.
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
    // malloc and calloc may return null for zero bytes, which would look like a failure.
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
    // Dividing avoids overflow in row * height. At 32768 x 16384 and 32 bits, a row of 131072
    // exceeds the quotient 131071.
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
