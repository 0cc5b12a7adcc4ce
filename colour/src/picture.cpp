#include "colour/picture.h"

#include <limits>
#include <stdexcept>

namespace colour {

std::size_t pixelBytes(std::int32_t width, std::int32_t height, int bytesPerPixel)
{
    if (width < 0 || height < 0 || bytesPerPixel < 0)
        throw std::length_error("negative picture size");
    // Each factor is below 2^31 and the third below 2^2, so the product fits in 64 bits.
    const auto bytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytesPerPixel);
    if (bytes > std::numeric_limits<std::size_t>::max() || bytes > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::length_error("picture too large for memory");
    return static_cast<std::size_t>(bytes);
}

void reduceRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept
{
    const std::size_t n = std::size_t(width) * 3;
    for (std::size_t i = 0; i < n; i += 3) {
        dst[i] = static_cast<std::uint8_t>(src[i] >> 3);
        dst[i + 1] = static_cast<std::uint8_t>(src[i + 1] >> 2);
        dst[i + 2] = static_cast<std::uint8_t>(src[i + 2] >> 3);
    }
}

void composeRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept
{
    for (std::size_t c = 0; c < std::size_t(width); ++c) {
        const std::uint16_t word = Pack565(src[3 * c], src[3 * c + 1], src[3 * c + 2]);
        dst[2 * c] = static_cast<std::uint8_t>(word & 0xFF);
        dst[2 * c + 1] = static_cast<std::uint8_t>(word >> 8);
    }
}

void PictureState::ReducePicture(const SourceView& source)
{
    const std::size_t size = pixelBytes(source.width, source.height, 3);
    // Built aside so that a failed allocation keeps the current picture.
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    const std::size_t rowBytes = std::size_t(source.width) * 3;
    for (std::int32_t r = 0; r < source.height; ++r)
        reduceRow(source.row(r), pixels.get() + std::size_t(r) * rowBytes, source.width);

    m_pixels = std::move(pixels);
    m_size = size;
    m_width = source.width;
    m_height = source.height;
    m_hasPicture = true;
}

void ComposePicture(const PictureState& state, const TargetView& target)
{
    if (target.width != state.PictureWidth() || target.height != state.PictureHeight())
        throw std::invalid_argument("target size differs from the picture's");
    const std::uint8_t* pixels = state.ReducedPixels().data();
    const std::size_t rowBytes = std::size_t(target.width) * 3;
    for (std::int32_t r = 0; r < target.height; ++r)
        composeRow(pixels + std::size_t(r) * rowBytes, target.row(r), target.width);
}

}  // namespace colour
