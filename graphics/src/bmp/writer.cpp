#include "bmp/writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bmp/headers.h"
#include "graphics/exception.h"
#include "os/replace_file.h"

namespace classlib::bmp {

namespace {

// 96 pixels per inch, the resolution pictures are laid out for on screen.
constexpr std::int32_t kPixelsPerMetre = 3780;

class HeaderWriter {
public:
    void u16(std::uint32_t v) { bytes(v, 2); }
    void u32(std::uint32_t v) { bytes(v, 4); }
    void i32(std::int32_t v) { bytes(static_cast<std::uint32_t>(v), 4); }

    std::vector<std::uint8_t> out;

private:
    void bytes(std::uint32_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
};

// The masks go in the file where the format alone doesn't tell the reader
// them: 5-6-5 and any others. 5-5-5 and 8-8-8 are what plain RGB means.
bool needsMasks(const PixelData& data)
{
    return (data.bitsPerPixel == 16 || data.bitsPerPixel == 32) && data.format != pf15bit &&
           data.format != pf32bit;
}

std::vector<std::uint8_t> headers(const PixelData& data, std::uint32_t imageBytes)
{
    const bool masks = needsMasks(data);
    const auto tableBytes = static_cast<std::uint32_t>(masks ? 12 : 4 * data.palette.size());
    const auto offset = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeader + tableBytes);

    HeaderWriter w;
    w.u16('B' | 'M' << 8);
    w.u32(offset + imageBytes);
    w.u32(0);  // reserved
    w.u32(offset);

    w.u32(kInfoHeader);
    w.i32(data.width);
    w.i32(data.height);  // positive: rows bottom-up
    w.u16(1);            // planes
    w.u16(static_cast<std::uint32_t>(data.bitsPerPixel));
    w.u32(masks ? kBitFields : kRgb);
    w.u32(imageBytes);
    w.i32(kPixelsPerMetre);
    w.i32(kPixelsPerMetre);
    w.u32(0);  // colours used: the whole table
    w.u32(0);  // all colours important

    if (masks) {
        w.u32(data.red.mask);
        w.u32(data.green.mask);
        w.u32(data.blue.mask);
    } else {
        for (const std::uint32_t rgb : data.palette)
            w.u32(rgb & 0xFFFFFF);  // blue, green, red, 0
    }
    return w.out;
}

}  // namespace

void write(const PixelData& data, const ByteSink& sink)
{
    write(data, [&data](std::int32_t y) { return data.row(y); }, sink);
}

void write(const PixelData& data, const RowSource& rowAt, const ByteSink& sink)
{
    const auto stride = static_cast<std::size_t>(data.stride);
    const auto used = static_cast<std::size_t>((static_cast<std::int64_t>(data.width) * data.bitsPerPixel + 7) / 8);
    const auto imageBytes = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(data.height));

    const std::vector<std::uint8_t> head = headers(data, imageBytes);
    sink(head.data(), head.size());

    // Rows bottom-up, gathered into large writes, so that a narrow picture's
    // rows cost a copy each rather than a write each. The padding is written as
    // zeros whatever the memory behind it holds: the piece starts zeroed and only
    // the rows' pixels are copied into it.
    const auto height = static_cast<std::size_t>(data.height);
    const std::size_t rowsAPiece = std::max<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(stride, 1), 1);
    std::vector<std::uint8_t> piece(rowsAPiece * stride);
    for (std::size_t done = 0; done < height; done += rowsAPiece) {
        const std::size_t rows = std::min(rowsAPiece, height - done);
        std::uint8_t* out = piece.data();
        for (std::size_t r = 0; r < rows; ++r, out += stride)
            std::memcpy(out, rowAt(static_cast<std::int32_t>(height - 1 - done - r)), used);
        sink(piece.data(), rows * stride);
    }
}

void writeFile(const PixelData& data, const std::string& path)
{
    if (data.width <= 0 || data.height <= 0)
        throw Exception("Could not save \"" + path + "\": the picture is empty");
    ReplacementFile file(path);
    write(data, [&file](const void* bytes, std::size_t count) { file.write(bytes, count); });
    file.commit();
}

}  // namespace classlib::bmp
