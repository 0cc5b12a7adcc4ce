#include "bmp/reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "graphics/exception.h"
#include "os/read_only_file.h"

namespace classlib::bmp {

namespace {

FetchBytes fetchFrom(std::span<const std::byte> pixels)
{
    return [pixels](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
        std::memcpy(dst, pixels.data() + offset, count);
        return count;
    };
}

// Hands the layout of the file at `path` and a way to its pixel data to
// `decode`, reading only the headers here. A zero-length file is an empty picture.
template <class Decode>
std::shared_ptr<PixelData> readPixels(const std::string& path, Decode decode)
{
    const os::ReadOnlyFile file(path);
    const std::uint64_t size = file.size();
    if (size == 0)
        return std::make_shared<PixelData>();

    const auto headers = std::make_unique_for_overwrite<std::byte[]>(kHeadersMax);
    const std::size_t got =
        file.readAt(0, headers.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadersMax)));
    if (got < kHeadersMax && got < size) {
        // The file shrank under us: what was read is all there is.
        if (got == 0)
            return std::make_shared<PixelData>();
        const std::span<const std::byte> bytes(headers.get(), got);
        const Layout layout = readLayout(bytes, got);
        const auto pixels = bytes.subspan(static_cast<std::size_t>(layout.pixelOffset));
        return decode(layout, pixels.size(), fetchFrom(pixels));
    }
    const Layout layout = readLayout({headers.get(), got}, size);
    return decode(layout, size - layout.pixelOffset, [&](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
        return file.readAt(layout.pixelOffset + offset, dst, count);
    });
}

}  // namespace

std::shared_ptr<PixelData> decode(std::span<const std::byte> file)
{
    if (file.empty())
        return std::make_shared<PixelData>();  // a zero-length file is an empty picture
    const Layout layout = readLayout(file, file.size());
    return decodePixels(layout, file.subspan(static_cast<std::size_t>(layout.pixelOffset)));
}

std::shared_ptr<PixelData> readFile(const std::string& path)
{
    return readPixels(path, [](const Layout& layout, std::uint64_t available, const FetchBytes& fetch) {
        return decodePixels(layout, available, fetch);
    });
}

Sample sampleFile(const std::string& path, const SampleSize& sampleSize)
{
    Sample sample;
    sample.pixels = readPixels(path, [&](const Layout& layout, std::uint64_t available, const FetchBytes& fetch) {
        sample.width = layout.width;
        sample.height = layout.height;
        const auto [width, height] = sampleSize(layout.width, layout.height);
        return samplePixels(layout, available, fetch, width, height);
    });
    return sample;
}

}  // namespace classlib::bmp
