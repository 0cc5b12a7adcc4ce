#pragma once

#include <cstddef>
#include <cstdint>

namespace classlib {

struct PixelData;

// The source pixel that target pixel `dst` of `dstLength` takes when `srcLength`
// pixels are stretched over them: the one under the target pixel's centre.
constexpr std::int32_t nearestSource(std::int64_t dst, std::int64_t dstLength, std::int64_t srcLength) noexcept
{
    return static_cast<std::int32_t>(((2 * dst + 1) * srcLength) / (2 * dstLength));
}

// A rectangle of target pixels and where their 0xAARRGGBB values go.
struct PaintRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t* pixels = nullptr;  // pixel (x, y) of the target
    std::ptrdiff_t stride = 0;        // in pixels
};

// Paints `region` of the picture stretched over a dstWidth × dstHeight target,
// reading only the source pixels the region shows: each target pixel takes one
// source pixel, or with `smooth` a blend of the four around its centre.
// Pixels of the region outside the target are left untouched.
void paintStretched(const PixelData& source, int dstWidth, int dstHeight, const PaintRegion& region,
                    bool smooth);

}  // namespace classlib
