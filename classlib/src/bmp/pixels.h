#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "bmp/headers.h"
#include "pixel_data.h"

namespace classlib::bmp {

// Decodes the pixel data described by `layout` into a new picture, rows from
// the top. Pixels the data lacks or skips are black. Throws only when the
// picture can't be allocated.
std::shared_ptr<PixelData> decodePixels(const Layout& layout, std::span<const std::byte> pixels);

}  // namespace classlib::bmp
