// Feeds arbitrary bytes to the bitmap reader, converts what it decoded, and
// saves it: the saved file must read back as the very same picture. A sample
// of the picture, as the open dialog's pane reads it, must hold the pixels
// stretching the whole picture shows.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "bmp/reader.h"
#include "bmp/writer.h"
#include "graphics/exception.h"
#include "pixel_data.h"
#include "stretch.h"

namespace {

// In memory where there is such a folder: the save flushes to the disk.
const std::string& savePath()
{
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/quillmere_bmp_fuzz_" + std::to_string(::getpid()) + ".bmp";
    return path;
}

void saveAndReadBack(const classlib::PixelData& picture)
{
    using namespace classlib;
    bmp::writeFile(picture, savePath());
    const auto read = bmp::readFile(savePath());
    ::unlink(savePath().c_str());
    const auto used = static_cast<std::size_t>((std::int64_t{picture.width} * picture.bitsPerPixel + 7) / 8);
    const bool masked = picture.bitsPerPixel == 16 || picture.bitsPerPixel == 32;
    bool same = read->width == picture.width && read->height == picture.height &&
                read->format == picture.format && read->bitsPerPixel == picture.bitsPerPixel &&
                read->palette == picture.palette &&
                (!masked || (read->red.mask == picture.red.mask && read->green.mask == picture.green.mask &&
                             read->blue.mask == picture.blue.mask));
    for (std::int32_t y = 0; same && y < picture.height; ++y)
        same = std::memcmp(read->row(y), picture.row(y), used) == 0;
    if (!same)
        std::abort();
}

// A sample of the picture, no larger than 97 × 61 and smaller than the picture
// where it can be, taken from `file` as the open dialog's pane takes it.
std::shared_ptr<classlib::PixelData> sampleOf(const classlib::bmp::Layout& layout, std::span<const std::byte> file)
{
    const auto pixels = file.subspan(static_cast<std::size_t>(layout.pixelOffset));
    return classlib::bmp::samplePixels(
        layout, pixels.size(),
        [pixels](std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
            if (offset + count > pixels.size())
                std::abort();  // fetched past the data
            std::memcpy(dst, pixels.data() + offset, count);
            return count;
        },
        std::min({layout.width, 1 + layout.width / 3, 97}), std::min({layout.height, 1 + layout.height / 2, 61}));
}

// The sample holds exactly the pixels stretching the whole picture picks.
void checkSample(const classlib::PixelData& sample, const classlib::PixelData& picture)
{
    using classlib::nearestSource;
    for (std::int32_t j = 0; j < sample.height; ++j)
        for (std::int32_t i = 0; i < sample.width; ++i)
            if (classlib::pixelRgb(sample, i, j) !=
                classlib::pixelRgb(picture, nearestSource(i, sample.width, picture.width),
                                   nearestSource(j, sample.height, picture.height)))
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    std::shared_ptr<classlib::PixelData> sample;
    try {
        if (size > 0) {
            // Huge legitimate pictures only cost time and memory here: keep the
            // headers in play but decode only pictures of modest size.
            // A sample costs what it keeps, whatever the picture's size.
            const auto layout = classlib::bmp::readLayout(file, size);
            sample = sampleOf(layout, file);
            if (std::int64_t{layout.width} * layout.height > 1'000'000)
                return 0;
        }
        const auto picture = classlib::bmp::decode(file);
        if (picture->width > 0 && picture->height > 0) {
            checkSample(*sample, *picture);
            volatile std::uint32_t sink = classlib::pixelRgb(*picture, picture->width - 1, picture->height - 1);
            sink = sink + classlib::pixelRgb(*picture, 0, 0);
            const auto converted = classlib::convertPixelData(*picture, classlib::pf24bit);
            sink = sink + converted->row(converted->height - 1)[converted->width * 3 - 1];
            saveAndReadBack(*picture);
        }
    } catch (const classlib::Exception&) {
    }
    return 0;
}
