#include <algorithm>
#include <vector>

#include "backend.h"
#include "pixel_data.h"
#include "stretch.h"

namespace classlib::win32 {
namespace {

// Few display colours: halftone stretching through the halftone palette. GDI
// is given the picture cut to at most twice the target's size by taking every
// so many pixels, so it still blends neighbours while the work stays bounded.
void paintHalftone(HDC dc, const RECT& target, const PixelData& pixels)
{
    const int dstWidth = target.right - target.left;
    const int dstHeight = target.bottom - target.top;
    const int width = std::min(pixels.width, 2 * dstWidth);
    const int height = std::min(pixels.height, 2 * dstHeight);
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    PaintRegion all;
    all.width = width;
    all.height = height;
    all.pixels = buffer.data();
    all.stride = width;
    paintStretched(pixels, width, height, all, false);

    HPALETTE palette = CreateHalftonePalette(dc);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    const BITMAPINFO info = topDown32(width, height);
    StretchDIBits(dc, target.left, target.top, dstWidth, dstHeight, 0, 0, width, height, buffer.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    SelectPalette(dc, old, FALSE);
    DeleteObject(palette);
}

}  // namespace

BITMAPINFO topDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

void paintPicture(HDC dc, const RECT& target, const RECT& update, const PixelData& pixels)
{
    RECT drawn;
    if (!IntersectRect(&drawn, &target, &update))
        return;
    const int dstWidth = target.right - target.left;
    const int dstHeight = target.bottom - target.top;
    const int displayBits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    if (displayBits <= 8 && displayBits < pixels.bitsPerPixel) {
        paintHalftone(dc, target, pixels);
        return;
    }
    // Plain pixel dropping: each screen pixel takes the source pixel under its
    // centre, chosen by the same rule as on every system, and only the pixels
    // being repainted are read, whatever the picture's size.
    const int width = drawn.right - drawn.left;
    const int height = drawn.bottom - drawn.top;
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    PaintRegion region;
    region.x = drawn.left - target.left;
    region.y = drawn.top - target.top;
    region.width = width;
    region.height = height;
    region.pixels = buffer.data();
    region.stride = width;
    paintStretched(pixels, dstWidth, dstHeight, region, false);
    SetStretchBltMode(dc, COLORONCOLOR);
    const BITMAPINFO info = topDown32(width, height);
    StretchDIBits(dc, drawn.left, drawn.top, width, height, 0, 0, width, height, buffer.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace classlib::win32
