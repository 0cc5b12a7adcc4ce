#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace classlib::bmp {

// The file's own numbers: header sizes and compression codes.
inline constexpr std::size_t kFileHeaderSize = 14;

inline constexpr std::uint32_t kRgb = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitFields = 3;  // OS/2: Huffman 1D
inline constexpr std::uint32_t kAlphaBitFields = 6;

inline constexpr std::uint32_t kCoreHeader = 12;
inline constexpr std::uint32_t kInfoHeader = 40;
inline constexpr std::uint32_t kV2Header = 52;
inline constexpr std::uint32_t kV3Header = 56;
inline constexpr std::uint32_t kV4Header = 108;
inline constexpr std::uint32_t kV5Header = 124;
inline constexpr std::uint32_t kOs2MinHeader = 16;
inline constexpr std::uint32_t kOs2MaxHeader = 64;

enum class Coding { standard, masks, rle8, rle4 };

// What the headers say about the pixels, checked: a size within limits, a
// supported depth and coding, sound masks, a full palette.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive; see topDown
    bool topDown = false;
    int bitsPerPixel = 0;
    Coding coding = Coding::standard;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB, 2^bitsPerPixel entries up to 8 bits
    std::uint64_t pixelOffset = 0;       // start of the pixel data, at most the file size
};

// The first bytes of a file that hold every header and colour table.
inline constexpr std::size_t kHeadersMax = 64 * 1024;

// Reads the file header, the information header, the masks and the colour
// table of a non-empty file of `fileSize` bytes, given whole or at least its
// first kHeadersMax bytes. Throws Exception naming the first problem.
Layout readLayout(std::span<const std::byte> file, std::uint64_t fileSize);

}  // namespace classlib::bmp
