/*
 * Turns a bitmap, held in memory or on disk, into a PixelData. The headers yield a Layout, and the
 * bytes from its pixelOffset on go to decodePixels. From disk only the first kHeadersMax bytes are
 * read up front; the decoder asks for the rest through a callback.
 */
#include "bmp/reader.h"

#include <algorithm>
#include <memory>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "classlib/exception.h"
#include "os/read_only_file.h"

namespace classlib::bmp {

std::shared_ptr<PixelData> decode(std::span<const std::byte> file)
{
    if (file.empty())
        return std::make_shared<PixelData>();  // a zero-length file is an empty picture
    const Layout layout = readLayout(file, file.size());
    return decodePixels(layout, file.subspan(static_cast<std::size_t>(layout.pixelOffset)));
}

std::shared_ptr<PixelData> readFile(const std::string& path)
{
    const os::ReadOnlyFile file(path);
    const std::uint64_t size = file.size();
    if (size == 0)
        return std::make_shared<PixelData>();  // a zero-length file is an empty picture

    const auto headers = std::make_unique_for_overwrite<std::byte[]>(kHeadersMax);
    const std::size_t got =
        file.readAt(0, headers.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadersMax)));
    // A short read that still reaches `size` is just a small file and goes on below.
    if (got < kHeadersMax && got < size)
        return decode({headers.get(), got});  // the file shrank under us
    const Layout layout = readLayout({headers.get(), got}, size);
    return decodePixels(layout, size - layout.pixelOffset,
                        [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
                            // The decoder counts offsets from the start of the pixel data, readAt
                            // from the start of the file.
                            return file.readAt(layout.pixelOffset + offset, dst, count);
                        });
}

}  // namespace classlib::bmp
