/*
 * Sizes, allocates and fills the buffer of a reduced picture, then composes it into a caller's
 * target. PictureState holds the packed pixels with their dimensions, which ComposePicture
 * compares with the target before reading them.
 */
#include "colour/picture.h"

#include "colour/kernels.h"

#include <limits>
#include <stdexcept>

namespace colour {

std::size_t pixelBytes(std::int32_t width, std::int32_t height, int bytesPerPixel)
{
    if (width < 0 || height < 0 || bytesPerPixel < 0)
        throw std::length_error("negative picture size");
    // Each factor is below 2^31 and the third below 2^2, so the product fits in 64 bits.
    const auto bytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytesPerPixel);
    // The second limit keeps offsets within the buffer representable as ptrdiff_t. A zero width or
    // height passes and gives 0 bytes.
    if (bytes > std::numeric_limits<std::size_t>::max() || bytes > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::length_error("picture too large for memory");
    return static_cast<std::size_t>(bytes);
}

namespace {

std::uint8_t* newPixels(std::size_t bytes)
{
    return new std::uint8_t[bytes];
}

// The size goes unused because delete[] does not need it; the parameter is there for the
// allocator's signature.
void deletePixels(std::uint8_t* pixels, std::size_t) noexcept
{
    delete[] pixels;
}

}  // namespace

PixelAllocator freeStoreAllocator() noexcept
{
    return {newPixels, deletePixels};
}

void PictureState::ReducePicture(const SourceView& source)
{
    const std::size_t size = pixelBytes(source.width, source.height, 3);
    // Built aside so that a failed allocation keeps the current picture.
    std::unique_ptr<std::uint8_t[], Release> pixels(m_allocator.allocate(size), {m_allocator, size});
    reduceRows(source, pixels.get());

    // State changes only after allocation has succeeded, so pixels and dimensions stay matched if
    // it throws.
    m_pixels = std::move(pixels);
    m_size = size;
    m_width = source.width;
    m_height = source.height;
}

void ComposePicture(const PictureState& state, const TargetView& target)
{
    // composeRows takes its dimensions and source row length from the target alone, so a mismatch
    // would read rows at wrong offsets or past the buffer.
    if (target.width != state.PictureWidth() || target.height != state.PictureHeight())
        throw std::invalid_argument("target size differs from the picture's");
    composeRows(state.ReducedPixels().data(), target);
}

}  // namespace colour
