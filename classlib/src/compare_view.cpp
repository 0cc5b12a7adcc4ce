/*
 * Works out which part of a picture a zoomed, panned side shows, and what a colour loses when cut
 * to 16 bits. A View holds a zoom level and an origin, the picture point at the side's top left
 * corner. Zooming and panning compute a new origin and end in clamped, which keeps the picture in
 * reach.
 */
#include "compare_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <colour/picture.h>

namespace classlib::compare {

double scaleOf(int level) noexcept
{
    // Each level doubles the scale: 0 is one to one, 3 gives 8 and -2 gives 0.25.
    return std::ldexp(1.0, level);
}

int openingLevel(Size picture, Size room) noexcept
{
    int level = 0;
    // Starts at one to one, so a small picture is never enlarged. A 3000 × 1000 picture in 800 ×
    // 600 halves to 1500, then 750, and opens at -2.
    while (level > kMinLevel && (picture.width * scaleOf(level) > room.width ||
                                 picture.height * scaleOf(level) > room.height))
        --level;
    return level;
}

Point pictureAt(const View& view, Point screen) noexcept
{
    const double scale = scaleOf(view.level);
    return {view.origin.x + screen.x / scale, view.origin.y + screen.y / scale};
}

namespace {

// One axis: the picture spans `extent` screen pixels at this scale.
double clampedOrigin(double origin, int picture, int side, double scale) noexcept
{
    const double shown = side / scale;  // picture pixels across the side
    if (picture <= shown)
        return (picture - shown) / 2;  // centred: the origin lies before the picture
    // The return above guarantees picture - shown is positive, as std::clamp needs its bounds in
    // order.
    return std::clamp(origin, 0.0, picture - shown);
}

}  // namespace

View clamped(View view, Size picture, Size side) noexcept
{
    const double scale = scaleOf(view.level);
    view.origin.x = clampedOrigin(view.origin.x, picture.width, side.width, scale);
    view.origin.y = clampedOrigin(view.origin.y, picture.height, side.height, scale);
    return view;
}

View zoomedAbout(const View& view, int level, Point screen, Size picture, Size side) noexcept
{
    level = std::clamp(level, kMinLevel, kMaxLevel);
    // Taken at the old scale, before the new one applies. From origin 0 at level 0, zooming to
    // level 1 about screen x 100 gives origin 100 - 50 = 50, so point 100 stays put unless
    // clamping moves it.
    const Point fixed = pictureAt(view, screen);
    const double scale = scaleOf(level);
    return clamped({level, {fixed.x - screen.x / scale, fixed.y - screen.y / scale}}, picture, side);
}

View panned(const View& view, double dx, double dy, Size picture, Size side) noexcept
{
    const double scale = scaleOf(view.level);
    // Dragging right lowers the origin, so the picture follows the movement.
    return clamped({view.level, {view.origin.x - dx / scale, view.origin.y - dy / scale}}, picture, side);
}

PixelRect visiblePixels(const View& view, Size picture, Size side) noexcept
{
    // Pixels shown only in part count too: origin 2.5 with 10 screen pixels at scale 4 ends at 5,
    // giving pixels 2 to 4. A centred picture's negative origin starts at 0.
    const double scale = scaleOf(view.level);
    const auto first = [](double origin) { return static_cast<int>(std::floor(std::max(origin, 0.0))); };
    const auto end = [scale](double origin, int span, int limit) {
        return std::min(limit, static_cast<int>(std::ceil(origin + span / scale)));
    };
    const int left = first(view.origin.x);
    const int top = first(view.origin.y);
    const int right = end(view.origin.x, side.width, picture.width);
    const int bottom = end(view.origin.y, side.height, picture.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

Readout readoutOf(std::uint32_t rgb) noexcept
{
    const std::uint32_t red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    Readout out;
    out.source = rgb & 0xFFFFFF;
    // The colour core's own cut, so the readout names the words the picture holds.
    out.word = colour::Pack565(static_cast<std::uint8_t>(blue >> 3), static_cast<std::uint8_t>(green >> 2),
                               static_cast<std::uint8_t>(red >> 3));
    // The dropped low bits come back as zeros, so white reads back as F8FCF8, with losses 7, 3 and
    // 7.
    const std::uint32_t red8 = (out.word >> 11) << 3, green8 = (out.word >> 5 & 0x3F) << 2, blue8 = (out.word & 0x1F) << 3;
    out.widened = red8 << 16 | green8 << 8 | blue8;
    out.redLoss = static_cast<int>(red - red8);
    out.greenLoss = static_cast<int>(green - green8);
    out.blueLoss = static_cast<int>(blue - blue8);
    return out;
}

std::string readoutText(int x, int y, std::uint32_t rgb)
{
    const Readout r = readoutOf(rgb);
    char text[128];
    std::snprintf(text, sizeof text, "x %d, y %d  #%06X \u2192 0x%04X \u2192 #%06X  loss R %d G %d B %d", x, y,
                  static_cast<unsigned>(r.source), static_cast<unsigned>(r.word), static_cast<unsigned>(r.widened),
                  r.redLoss, r.greenLoss, r.blueLoss);
    return text;
}

std::uint8_t differenceGrey(std::uint32_t rgb) noexcept
{
    const Readout r = readoutOf(rgb);
    const int loss = std::max({r.redLoss, r.greenLoss, r.blueLoss});
    // The loss is at most 7, which maps to 255; adding 3 rounds to nearest, so 2 gives 73, not 72.
    return static_cast<std::uint8_t>((loss * 255 + 3) / 7);
}

}  // namespace classlib::compare
