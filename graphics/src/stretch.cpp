/*
 * Paints the visible part of a scaled picture as opaque 0xAARRGGBB values. paintStretched clips
 * the region to the target, works out the source position of each column once, then goes row by
 * row, taking the nearest source pixel or blending four. The work therefore grows with the clipped
 * region, not with the size of the picture.
 */
#include "stretch.h"

#include <algorithm>
#include <vector>

#include "pixel_data.h"

namespace classlib {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Blends two 0xRRGGBB values, `weight` of 256 parts towards `b`.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) noexcept
{
    // Red and blue share one multiplication: the weights add up to 256, so blue's product is at
    // most 0xFF00 and can't carry into red at bit 16. The masks afterwards drop the fractions.
    const std::uint32_t rb = ((a & 0xFF00FF) * (256 - weight) + (b & 0xFF00FF) * weight) >> 8;
    const std::uint32_t g = ((a & 0x00FF00) * (256 - weight) + (b & 0x00FF00) * weight) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// Source position of a target pixel's centre in 1/256 pixels, clamped so the
// blend's two taps stay inside the picture.
struct Tap {
    std::int32_t first;
    std::int32_t second;
    std::uint32_t weight;
};

// Two pixels over four: target 1 gives 192 - 128 = 64, a quarter of the way from pixel 0 to 1.
// Target 0 gives -64, clamped to 0; target 3 gives 320, clamped to 256, so both taps are pixel 1
// with weight 0.
Tap smoothTap(std::int64_t dst, std::int64_t dstLength, std::int64_t srcLength) noexcept
{
    const std::int64_t pos = ((2 * dst + 1) * srcLength * 256) / (2 * dstLength) - 128;
    const std::int64_t clamped = std::clamp<std::int64_t>(pos, 0, (srcLength - 1) * 256);
    const auto first = static_cast<std::int32_t>(clamped >> 8);
    return {first, std::min<std::int32_t>(first + 1, static_cast<std::int32_t>(srcLength - 1)),
            static_cast<std::uint32_t>(clamped & 0xFF)};
}

}  // namespace

void paintStretched(const PixelData& source, int dstWidth, int dstHeight, const PaintRegion& region, bool smooth)
{
    // The lengths are divisors in the position formulas, and an empty source has no pixel to take.
    if (source.width <= 0 || source.height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    const int x0 = std::max(region.x, 0);
    const int y0 = std::max(region.y, 0);
    const int x1 = std::min(region.x + region.width, dstWidth);
    const int y1 = std::min(region.y + region.height, dstHeight);
    if (x0 >= x1 || y0 >= y1)
        return;

    if (!smooth) {
        std::vector<std::int32_t> columns(static_cast<std::size_t>(x1 - x0));
        for (int x = x0; x < x1; ++x)
            columns[static_cast<std::size_t>(x - x0)] = nearestSource(x, dstWidth, source.width);
        for (int y = y0; y < y1; ++y) {
            const std::int32_t sy = nearestSource(y, dstHeight, source.height);
            // Counted from the region's own corner, not the clipped one: with region.x at -5,
            // writing starts five pixels into the row.
            std::uint32_t* out = region.pixels + (y - region.y) * region.stride + (x0 - region.x);
            for (const std::int32_t sx : columns)
                *out++ = kOpaque | pixelRgb(source, sx, sy);
        }
        return;
    }

    std::vector<Tap> columns(static_cast<std::size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x)
        columns[static_cast<std::size_t>(x - x0)] = smoothTap(x, dstWidth, source.width);
    for (int y = y0; y < y1; ++y) {
        const Tap row = smoothTap(y, dstHeight, source.height);
        std::uint32_t* out = region.pixels + (y - region.y) * region.stride + (x0 - region.x);
        for (const Tap& c : columns) {
            // Across first, on both source rows, then down between the two results. blend leaves
            // the top byte 0, so opacity is added last.
            const std::uint32_t top = blend(pixelRgb(source, c.first, row.first),
                                            pixelRgb(source, c.second, row.first), c.weight);
            const std::uint32_t bottom = blend(pixelRgb(source, c.first, row.second),
                                               pixelRgb(source, c.second, row.second), c.weight);
            *out++ = kOpaque | blend(top, bottom, row.weight);
        }
    }
}

}  // namespace classlib
