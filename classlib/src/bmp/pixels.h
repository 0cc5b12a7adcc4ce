#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "bmp/headers.h"
#include "pixel_data.h"

namespace classlib::bmp {

// Decodes the pixel data described by `layout` into a new picture, rows from
// the top. Pixels the data lacks or skips are black. Throws only when the
// picture can't be allocated.
std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::span<const std::byte> pixels);

// Copies up to `count` pixel bytes from `offset` (counted from the start of the
// pixel data) to `dst`; returns how many it copied, fewer where the data ends.
using FetchBytes = std::function<std::size_t(std::uint64_t offset, std::uint8_t* dst, std::size_t count)>;

// Uncompressed pixels (Coding::standard or Coding::masks), `available` bytes of
// them, fetched row by row straight into the picture's rows.
std::shared_ptr<PixelData> decodeRows(const Layout& layout, std::uint64_t available, const FetchBytes& fetch);

}  // namespace classlib::bmp
