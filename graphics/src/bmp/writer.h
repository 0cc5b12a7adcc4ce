#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pixel_data.h"

namespace classlib::bmp {

// Writes `data` as a Windows bitmap file at `path`, replacing any file there
// only once the new one is whole. The picture keeps its own format: palette
// pictures with their colour table, 16- and 32-bit ones with their masks.
// Throws Exception naming the file and the reason.
void writeFile(const PixelData& data, const std::string& path);

// The same file's bytes, handed to `sink` in pieces; the picture must not be empty.
using ByteSink = std::function<void(const void* bytes, std::size_t count)>;
void write(const PixelData& data, const ByteSink& sink);

// The file of a picture laid out as `layout` says (its size, format, masks or
// palette; its pixels are not read) whose row y, counted from the top, `rowAt`
// gives as the file holds it, for pixels made on the way out.
using RowSource = std::function<const std::uint8_t*(std::int32_t y)>;
void write(const PixelData& layout, const RowSource& rowAt, const ByteSink& sink);

}  // namespace classlib::bmp
