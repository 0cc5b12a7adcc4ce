#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace classlib {

// Blocks of this size and more are mapped on their own, on boundaries of this
// size, and backed by transparent huge pages where the system has them.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

enum class Fill { zero, none };

// `bytes` bytes of pixel memory, or null when memory runs out. Fill::none
// leaves the bytes as they come, for callers that write every byte.
std::uint8_t* allocateBlock(std::size_t bytes, Fill fill) noexcept;

// Gives back a block that allocateBlock returned for the same `bytes`.
void releaseBlock(std::uint8_t* block, std::size_t bytes) noexcept;

struct PixelBufferFree {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* p) const noexcept { releaseBlock(p, bytes); }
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

// Storage for width × height pixels at `bitsPerPixel` with rows of rowBytes(),
// from allocateBlock. Throws Exception ("Picture too large: ...") beyond
// kMaxPixelBytes, when the system has too little memory free for it, or when
// memory runs out. An empty picture gives a null buffer.
PixelBuffer allocatePixels(std::int64_t width, std::int64_t height, int bitsPerPixel, Fill fill);

// Throws Exception ("Not enough memory for ...", naming `what`) when a block of
// `bytes` is large and more than the system has free now. Asking before a
// picture is made lets the program say no where the system would otherwise
// end it for taking too much.
void checkFreeMemory(std::uint64_t bytes, const std::string& what);

// Where the figure of free memory comes from: the system's, or a test's own.
using MemoryProbe = std::optional<std::uint64_t> (*)() noexcept;
// Returns the probe it replaces.
MemoryProbe setMemoryProbe(MemoryProbe probe) noexcept;

}  // namespace classlib
