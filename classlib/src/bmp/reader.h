#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "pixel_data.h"

namespace classlib::bmp {

// The picture in a Windows bitmap file held in memory. A zero-length file is an
// empty 0 × 0 picture. Throws Exception with a short text naming the problem.
std::shared_ptr<PixelData> decode(std::span<const std::byte> file);

// Reads the file at `path` and decodes it, reading only the bytes the picture
// can use: rows from the file straight into the picture, run-length codes in chunks.
std::shared_ptr<PixelData> readFile(const std::string& path);

}  // namespace classlib::bmp
