#include "pixel_buffer.h"

#include <string>

#include "classlib/exception.h"

namespace classlib {

namespace {

[[noreturn]] void tooLarge(std::int64_t width, std::int64_t height, int bitsPerPixel, const char* why)
{
    throw Exception("Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels at " + std::to_string(bitsPerPixel) + " bits " + why);
}

}  // namespace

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
    // calloc gets zeroed pages from the system for large blocks, so clearing costs little.
    void* p = fill == Fill::zero ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!p)
        tooLarge(width, height, bitsPerPixel, "does not fit in memory");
    return PixelBuffer(static_cast<std::uint8_t*>(p));
}

}  // namespace classlib
