#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace classlib {

struct PixelBufferFree {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], PixelBufferFree>;

// The most bytes one picture may hold.
inline constexpr std::int64_t kMaxPixelBytes = 0x7FFF'FFFF;

// Bytes of one row of `width` pixels at `bitsPerPixel`, padded to four bytes.
constexpr std::int64_t rowBytes(std::int64_t width, int bitsPerPixel) noexcept
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// True when width × height pixels at `bitsPerPixel` fit under kMaxPixelBytes.
bool pixelsFit(std::int64_t width, std::int64_t height, int bitsPerPixel) noexcept;

enum class Fill { zero, none };

// Storage for width × height pixels at `bitsPerPixel` with rows of rowBytes().
// Fill::none leaves the bytes as they come, for callers that write every byte.
// Throws Exception ("Picture too large: ...") beyond kMaxPixelBytes or when
// memory runs out. An empty picture gives a null buffer.
PixelBuffer allocatePixels(std::int64_t width, std::int64_t height, int bitsPerPixel, Fill fill);

}  // namespace classlib
