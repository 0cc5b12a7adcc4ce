// Feeds arbitrary bytes to the bitmap reader, then converts what it decoded.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "bmp/reader.h"
#include "classlib/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    try {
        if (size > 0) {
            // Huge legitimate pictures only cost time and memory here: keep the
            // headers in play but decode only pictures of modest size.
            const auto layout = classlib::bmp::readLayout(file, size);
            if (std::int64_t{layout.width} * layout.height > 1'000'000)
                return 0;
        }
        const auto picture = classlib::bmp::decode(file);
        if (picture->width > 0 && picture->height > 0) {
            volatile std::uint32_t sink = classlib::pixelRgb(*picture, picture->width - 1, picture->height - 1);
            sink = sink + classlib::pixelRgb(*picture, 0, 0);
            const auto converted = classlib::convertPixelData(*picture, classlib::pf24bit);
            sink = sink + converted->row(converted->height - 1)[converted->width * 3 - 1];
        }
    } catch (const classlib::Exception&) {
    }
    return 0;
}
