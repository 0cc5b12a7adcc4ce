#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "bmp/headers.h"
#include "pixel_data.h"

namespace classlib::bmp {

// Copies up to `count` pixel bytes from `offset` (counted from the start of the
// pixel data) to `dst`; returns how many it copied, fewer where the data ends.
using FetchBytes = std::function<std::size_t(std::uint64_t offset, std::uint8_t* dst, std::size_t count)>;

// Decodes the pixel data described by `layout`, `available` bytes of it, into a
// new picture, rows from the top. Uncompressed rows are fetched straight into
// the picture's rows, run-length codes in bounded chunks; nothing is fetched
// past what the picture can use. Pixels the data lacks or skips are black; the
// picture's missingRows counts the rows the data ended before.
// Throws only when the picture can't be allocated.
std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::uint64_t available, const FetchBytes& fetch);

// A nearest-pixel sample of the same picture, `width` × `height` pixels (each
// clamped to 1 ... the picture's) at 24 bits: sample pixel (i, j) is the
// picture's pixel (nearestSource(i, width, picture width), nearestSource(j,
// height, picture height)), the one stretching shows there. Uncompressed data
// is fetched for the sampled pixels of the sampled rows alone; run-length codes
// are decoded in one pass that keeps only the sampled rows and stops after the
// last of them. Pixels the data lacks or skips are black, as decodePixels has them.
std::shared_ptr<PixelData> samplePixels(const Layout& layout, std::uint64_t available, const FetchBytes& fetch,
                                        std::int32_t width, std::int32_t height);

// The same for pixel data held in memory.
std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::span<const std::byte> pixels);

}  // namespace classlib::bmp
