#include "views/compare_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include <colour/picture.h>

#include "pixel_data.h"
#include "stretch.h"

namespace classlib::compare {

double scaleOf(int level) noexcept
{
    return std::ldexp(1.0, level);
}

int openingLevel(Size picture, Size room) noexcept
{
    int level = 0;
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
    const Point fixed = pictureAt(view, screen);
    const double scale = scaleOf(level);
    return clamped({level, {fixed.x - screen.x / scale, fixed.y - screen.y / scale}}, picture, side);
}

View panned(const View& view, double dx, double dy, Size picture, Size side) noexcept
{
    const double scale = scaleOf(view.level);
    return clamped({view.level, {view.origin.x - dx / scale, view.origin.y - dy / scale}}, picture, side);
}

Rect visiblePixels(const View& view, Size picture, Size side) noexcept
{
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
    return static_cast<std::uint8_t>((loss * 255 + 3) / 7);
}

std::string zoomText(int level)
{
    if (level == 0)
        return "1:1";
    return level > 0 ? std::to_string(1 << level) + "\u00D7" : "1/" + std::to_string(1 << -level);
}

Session::Session() = default;
Session::~Session() = default;

void Session::setPictures(std::shared_ptr<const PixelData> source, std::shared_ptr<const PixelData> converted)
{
    const Size before = m_picture;
    m_source = std::move(source);
    m_converted = std::move(converted);
    m_picture = m_source ? Size{m_source->width, m_source->height} : Size{};
    // A 5-6-5 picture of another size belongs to another picture.
    if (m_converted && (m_converted->width != m_picture.width || m_converted->height != m_picture.height))
        m_converted.reset();
    if (!m_converted)
        m_difference = false;
    if (m_picture != before)
        m_view = clamped({openingLevel(m_picture, m_side), {}}, m_picture, m_side);
    else
        m_view = clamped(m_view, m_picture, m_side);
}

bool Session::hasSource() const noexcept
{
    return m_source != nullptr;
}

bool Session::hasConverted() const noexcept
{
    return m_converted != nullptr;
}

Size Session::open(Size room)
{
    const int level = openingLevel(m_picture, room);
    const double scale = scaleOf(level);
    m_side = {std::min(room.width, static_cast<int>(std::ceil(m_picture.width * scale))),
              std::min(room.height, static_cast<int>(std::ceil(m_picture.height * scale)))};
    m_view = clamped({level, {}}, m_picture, m_side);
    return m_side;
}

void Session::resize(Size side)
{
    // The picture point at the middle stays in the middle.
    const Point centre = pictureAt(m_view, middle());
    m_side = side;
    const double scale = scaleOf(m_view.level);
    m_view = clamped({m_view.level, {centre.x - side.width / 2.0 / scale, centre.y - side.height / 2.0 / scale}},
                     m_picture, m_side);
}

bool Session::setView(const View& view)
{
    if (view == m_view)
        return false;
    m_view = view;
    return true;
}

Point Session::middle() const noexcept
{
    return {m_side.width / 2.0, m_side.height / 2.0};
}

bool Session::zoomBy(int steps, Point screen)
{
    return zoomTo(m_view.level + steps, screen);
}

bool Session::zoomTo(int level, Point screen)
{
    return setView(zoomedAbout(m_view, level, screen, m_picture, m_side));
}

bool Session::pan(double dx, double dy)
{
    return setView(panned(m_view, dx, dy, m_picture, m_side));
}

bool Session::key(Key key)
{
    const Point at = m_pointer.value_or(middle());
    // An arrow moves a picture pixel at a time when pixels are large, else 32 screen pixels.
    const double step = std::max(32.0, scaleOf(m_view.level));
    switch (key) {
    case Key::zoomIn: return zoomBy(1, at);
    case Key::zoomOut: return zoomBy(-1, at);
    case Key::actualSize: return zoomTo(0, at);
    case Key::left: return pan(step, 0);
    case Key::right: return pan(-step, 0);
    case Key::up: return pan(0, step);
    case Key::down: return pan(0, -step);
    case Key::difference:
        if (!m_converted)
            return false;
        m_difference = !m_difference;
        return true;
    }
    return false;
}

bool Session::pointerAt(std::optional<Point> screen)
{
    if (screen == m_pointer)
        return false;
    m_pointer = screen;
    return true;
}

std::string Session::status() const
{
    std::string text = zoomText(m_view.level);
    if (m_difference)
        text += "  difference";
    if (m_source && m_pointer) {
        const Point at = pictureAt(m_view, *m_pointer);
        const double x = std::floor(at.x), y = std::floor(at.y);
        if (x >= 0 && y >= 0 && x < m_picture.width && y < m_picture.height)
            text += "  " + readoutText(static_cast<int>(x), static_cast<int>(y),
                                       pixelRgb(*m_source, static_cast<int>(x), static_cast<int>(y)));
    }
    return text;
}

namespace {

// One axis of a painted region: the picture pixel under each screen pixel's
// centre (-1 outside the picture), and whether the grid line runs there.
struct Axis {
    std::vector<int> pixel;
    std::vector<char> grid;
};

Axis axisOf(int first, int count, double origin, double scale, int length, bool grid)
{
    Axis axis{std::vector<int>(static_cast<std::size_t>(count)), std::vector<char>(static_cast<std::size_t>(count))};
    for (int i = 0; i < count; ++i) {
        const int screen = first + i;
        const double at = std::floor(origin + (screen + 0.5) / scale);
        axis.pixel[static_cast<std::size_t>(i)] = at >= 0 && at < length ? static_cast<int>(at) : -1;
        // The line lies on the first screen pixel of each picture pixel.
        axis.grid[static_cast<std::size_t>(i)] =
            grid && std::floor(origin + screen / scale) != std::floor(origin + (screen - 1) / scale);
    }
    return axis;
}

// Halfway to mid grey: seen on black, white and colours alike.
constexpr std::uint32_t gridOver(std::uint32_t argb) noexcept
{
    return 0xFF000000u | (((argb & 0xFEFEFEu) >> 1) + 0x404040u);
}

}  // namespace

void Session::paint(Side side, const PaintRegion& region, std::uint32_t background) const
{
    const bool difference = side == Side::converted && m_difference;
    const PixelData* data = side == Side::source || difference ? m_source.get() : m_converted.get();
    const auto fillRow = [&](std::uint32_t* out) { std::fill(out, out + region.width, background); };
    if (region.width <= 0 || region.height <= 0)
        return;
    if (!data) {
        for (int j = 0; j < region.height; ++j)
            fillRow(region.pixels + j * region.stride);
        return;
    }
    const double scale = scaleOf(m_view.level);
    const bool grid = m_view.level >= kGridLevel;
    const Axis columns = axisOf(region.x, region.width, m_view.origin.x, scale, m_picture.width, grid);
    const Axis rows = axisOf(region.y, region.height, m_view.origin.y, scale, m_picture.height, grid);
    for (int j = 0; j < region.height; ++j) {
        std::uint32_t* out = region.pixels + j * region.stride;
        const int y = rows.pixel[static_cast<std::size_t>(j)];
        if (y < 0) {
            fillRow(out);
            continue;
        }
        const bool gridRow = rows.grid[static_cast<std::size_t>(j)];
        // Zoomed in, neighbours on screen share a picture pixel: read it once.
        int lastX = -1;
        std::uint32_t colour = 0;
        for (int i = 0; i < region.width; ++i) {
            const int x = columns.pixel[static_cast<std::size_t>(i)];
            if (x < 0) {
                out[i] = background;
                continue;
            }
            if (x != lastX) {
                const std::uint32_t rgb = pixelRgb(*data, x, y);
                if (difference) {
                    const std::uint32_t grey = differenceGrey(rgb);
                    colour = 0xFF000000u | grey << 16 | grey << 8 | grey;
                } else
                    colour = 0xFF000000u | rgb;
                lastX = x;
            }
            out[i] = gridRow || columns.grid[static_cast<std::size_t>(i)] ? gridOver(colour) : colour;
        }
    }
}

}  // namespace classlib::compare
