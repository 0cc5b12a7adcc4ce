#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "pixel_data.h"

namespace classlib::bmp {

// The picture in a Windows bitmap file held in memory. A zero-length file is an
// empty 0 × 0 picture. Throws Exception with a short text naming the problem.
std::shared_ptr<PixelData> decode(std::span<const std::byte> file);

// Reads the file at `path` and decodes it, reading only the bytes the picture
// can use: rows from the file straight into the picture, run-length codes in chunks.
std::shared_ptr<PixelData> readFile(const std::string& path);

// A picture's own size and a sample of it.
struct Sample {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::shared_ptr<PixelData> pixels;  // at most width × height; empty for an empty picture
};

// The sample's size for a picture of `width` × `height`.
using SampleSize = std::function<std::pair<std::int32_t, std::int32_t>(std::int32_t width, std::int32_t height)>;

// Reads the file at `path` as readFile does, but only the pixels of a
// nearest-pixel sample at the size `sampleSize` gives (see samplePixels).
Sample sampleFile(const std::string& path, const SampleSize& sampleSize);

}  // namespace classlib::bmp
