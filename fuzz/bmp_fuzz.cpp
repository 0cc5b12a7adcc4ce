// Feeds arbitrary bytes to the bitmap reader, converts what it decoded, and
// saves it: the saved file must read back as the very same picture.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "bmp/headers.h"
#include "bmp/pixels.h"
#include "bmp/reader.h"
#include "bmp/writer.h"
#include "classlib/exception.h"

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

}  // namespace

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
            saveAndReadBack(*picture);
        }
    } catch (const classlib::Exception&) {
    }
    return 0;
}
