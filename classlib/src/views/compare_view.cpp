/*
 * Works out what a window comparing a picture with its 5-6-5 conversion shows: where the window
 * goes, how zoom and pan map screen pixels to picture pixels, and the colours and text. The free
 * functions are pure calculations; Session keeps the state they work on, namely the pictures, the
 * side's size, the view, the pointer and the chosen look. Zooming and panning compute a clamped
 * view and report whether it changed; paint and status then read it. Both sides use the one view,
 * so they stay aligned.
 */
#include "views/compare_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Halves from the largest opening level until both dimensions fit. A 1000 x 500 picture in a 600 x
// 600 room is too wide at level 0 and fits at -1 as 500 x 250. The loop stops at kMinLevel even if
// the picture is still too big.
int openingLevel(Size picture, Size room) noexcept
{
    if (picture.width <= 0 || picture.height <= 0)
        return 0;
    int level = kOpeningMaxLevel;
    while (level > kMinLevel && (picture.width * scaleOf(level) > room.width ||
                                 picture.height * scaleOf(level) > room.height))
        --level;
    return level;
}

// Tries right of the owner, below, left and above, in that order. The first place wholly inside
// work and off keep wins; nullopt means there is none, as the frame is never shrunk.
std::optional<Rect> besideOwner(Size frame, Rect owner, Rect work, Rect keep) noexcept
{
    const auto fits = [&](int left, int top) {
        // The button may lie outside its window's frame, its controls scaled for the screen.
        const bool overKeep = !keep.empty() && left < keep.left + keep.width && keep.left < left + frame.width &&
                              top < keep.top + keep.height && keep.top < top + frame.height;
        return !overKeep && left >= work.left && top >= work.top && left + frame.width <= work.left + work.width &&
               top + frame.height <= work.top + work.height;
    };
    // Kept on the screen along the edge it shares with the owner.
    const auto along = [](int start, int length, int from, int span) {
        // With start 900, length 300 and a span of 1000 from 0, this gives 700. A length beyond
        // the span starts at `from`, and fits then rejects it.
        return std::max(from, std::min(start, from + span - length));
    };
    const int top = along(owner.top, frame.height, work.top, work.height);
    const int left = along(owner.left, frame.width, work.left, work.width);
    const Rect candidates[] = {
        {owner.left + owner.width, top, frame.width, frame.height},
        {left, owner.top + owner.height, frame.width, frame.height},
        {owner.left - frame.width, top, frame.width, frame.height},
        {left, owner.top - frame.height, frame.width, frame.height},
    };
    for (const Rect& place : candidates)
        if (fits(place.left, place.top))
            return place;
    return std::nullopt;
}

// Picks the best of the four strips of work above, below, left and right of keep. The result is a
// region to place the window in, not its position, and is empty when no strip has room.
Rect clearOf(Size frame, Rect work, Rect keep) noexcept
{
    const int right = work.left + work.width, bottom = work.top + work.height;
    const int keepRight = keep.left + keep.width, keepBottom = keep.top + keep.height;
    const Rect parts[] = {
        {work.left, work.top, work.width, keep.top - work.top},
        {work.left, keepBottom, work.width, bottom - keepBottom},
        {work.left, work.top, keep.left - work.left, work.height},
        {keepRight, work.top, right - keepRight, work.height},
    };
    const auto area = [](const Rect& r) { return std::int64_t{r.width} * r.height; };
    const auto holds = [&](const Rect& r) { return r.width >= frame.width && r.height >= frame.height; };
    // The largest that holds the window as it is, else the largest.
    Rect best{work.left, work.top, 0, 0};
    for (const Rect& part : parts) {
        if (part.empty())
            continue;
        // A strip that holds the whole frame beats a larger one that does not; area decides only
        // between equals, and on a tie the earlier strip stays.
        const bool better = best.empty() || (holds(part) && !holds(best)) ||
                            (holds(part) == holds(best) && area(part) > area(best));
        if (better)
            best = part;
    }
    return best;
}

// Centres the frame on the owner, then pushes it into region: an owner 400 wide from 100 puts a
// frame 200 wide at 200. A frame larger than region lines up with its left or top edge and runs
// out at the other.
Rect placedWithin(Size frame, Rect region, Rect owner) noexcept
{
    const auto axis = [](int middle, int length, int from, int span) {
        return std::max(from, std::min(middle - length / 2, from + span - length));
    };
    return {axis(owner.left + owner.width / 2, frame.width, region.left, region.width),
            axis(owner.top + owner.height / 2, frame.height, region.top, region.height), frame.width, frame.height};
}

// The origin is the picture point at the side's top-left corner. At level 2 the scale is 4, so 10
// screen pixels are 2.5 picture pixels.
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
    // A picture of 100 on a side of 400 at scale 2 gets origin -50, leaving 50 picture pixels of
    // background at each end. Returning here also keeps the upper bound below from going negative,
    // which std::clamp does not allow.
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

// Solves pictureAt for the origin that puts `aim` under `screen` at the new level. Clamping comes
// last and may move the point away, at an edge or while the picture is centred. A level out of
// range is limited, not refused.
View zoomedTowards(Point aim, int level, Point screen, Size picture, Size side) noexcept
{
    level = std::clamp(level, kMinLevel, kMaxLevel);
    const double scale = scaleOf(level);
    return clamped({level, {aim.x - screen.x / scale, aim.y - screen.y / scale}}, picture, side);
}

View zoomedAbout(const View& view, int level, Point screen, Size picture, Size side) noexcept
{
    return zoomedTowards(pictureAt(view, screen), level, screen, picture, side);
}

// The picture follows dx and dy, which are screen pixels: a positive dx lowers the origin and
// brings in what lies to the left.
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

// Drops the low bits without rounding: a red of 135 becomes code 16, as 128 would.
std::uint16_t exactWord(std::uint32_t rgb) noexcept
{
    return colour::Pack565(static_cast<std::uint8_t>(rgb >> 3 & 0x1F), static_cast<std::uint8_t>(rgb >> 10 & 0x3F),
                           static_cast<std::uint8_t>(rgb >> 19 & 0x1F));
}

// Undoes shownRgb: code 16 is shown as 132, and 132 >> 3 is 16 again. This recovers the word only
// for colours that came from one.
std::uint16_t wordOfShown(std::uint32_t rgb) noexcept
{
    // A shown level's top bits are its code: L(c) = c << 3 | c >> 2.
    return exactWord(rgb);
}

std::uint32_t shownRgb(std::uint16_t word) noexcept
{
    const auto code = [word](int shift, int mask) { return static_cast<std::uint8_t>(word >> shift & mask); };
    return std::uint32_t{colour::shownLevel5(code(11, 0x1F))} << 16 |
           std::uint32_t{colour::shownLevel6(code(5, 0x3F))} << 8 | colour::shownLevel5(code(0, 0x1F));
}

// Its own inverse: 0xF800 becomes 0x001F and back, with green left in place. shownAt relies on
// this.
std::uint16_t swappedRedBlue(std::uint16_t word) noexcept
{
    return static_cast<std::uint16_t>((word & 0x1F) << 11 | (word & 0x07E0) | word >> 11);
}

// Errors are shown minus source, so a negative one means the channel came out darker: a red of 135
// shown as 132 gives -3.
Readout readoutOf(std::uint32_t source, std::uint16_t word) noexcept
{
    Readout out;
    out.source = source & 0xFFFFFF;
    out.word = word;
    out.red = word >> 11;
    out.green = word >> 5 & 0x3F;
    out.blue = word & 0x1F;
    out.shown = shownRgb(word);
    const auto error = [&](int shift) {
        return static_cast<int>(out.shown >> shift & 0xFF) - static_cast<int>(out.source >> shift & 0xFF);
    };
    out.redError = error(16);
    out.greenError = error(8);
    out.blueError = error(0);
    return out;
}

namespace {

// "+5", "-2", "0". Not "+" + std::to_string(): g++ 12 at -O3 warns of an
// overlap it imagines.
std::string signedText(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, value > 0 ? "%+d" : "%d", value);
    return text;
}

}  // namespace

// The hex word and its bytes, low byte first, are as exported, while the R, G and B codes come
// from the word before any swap. Full red reads 0xF800 (00 F8), or 0x001F (1F 00) for a BGR panel,
// with R 31 both times.
std::string readoutText(int x, int y, const Readout& r, const Words& words)
{
    const unsigned exported = words.bgrPanel ? swappedRedBlue(r.word) : r.word;
    char text[128];
    std::snprintf(text, sizeof text, "x %d, y %d  #%06X \u2192 0x%04X (%02X %02X) R %d G %d B %d \u2192 #%06X  ", x, y,
                  static_cast<unsigned>(r.source), exported, exported & 0xFF, exported >> 8, r.red, r.green, r.blue,
                  static_cast<unsigned>(r.shown));
    // The exact cut's readout says how far off each channel is; the other cuts
    // err either way on purpose, so theirs says which way.
    if (words.cut == colour::Cut::Exact)
        return text + ("loss R " + std::to_string(std::abs(r.redError)) + " G " + std::to_string(std::abs(r.greenError)) +
                       " B " + std::to_string(std::abs(r.blueError)));
    return text + ("error R " + signedText(r.redError) + " G " + signedText(r.greenError) + " B " +
                   signedText(r.blueError));
}

// The worst channel alone counts. An error of 1 gives 258 / 7 = 36 and one of 7 gives 255; larger
// ones are capped there. Adding 3 rounds to the nearest grey.
std::uint8_t differenceGrey(const Readout& r) noexcept
{
    const int error = std::max({std::abs(r.redError), std::abs(r.greenError), std::abs(r.blueError)});
    return static_cast<std::uint8_t>(std::min(255, (error * 255 + 3) / 7));
}

// Level 3 reads "8×" and level -2 reads "1/4".
std::string zoomText(int level)
{
    if (level == 0)
        return "1:1";
    return level > 0 ? std::to_string(1 << level) + "\u00D7" : "1/" + std::to_string(1 << -level);
}

Session::Session() = default;
Session::~Session() = default;

// A source of the same size keeps the zoom and position, so a new conversion of the picture does
// not disturb the view; another size starts again at the opening level. Either pointer may be
// null.
void Session::setPictures(std::shared_ptr<const PixelData> source, std::shared_ptr<const PixelData> converted)
{
    const Size before = m_picture;
    m_source = std::move(source);
    m_converted = std::move(converted);
    m_picture = m_source ? Size{m_source->width, m_source->height} : Size{};
    // A 5-6-5 picture of another size belongs to another picture.
    if (m_converted && (m_converted->width != m_picture.width || m_converted->height != m_picture.height))
        m_converted.reset();
    // The other looks are made from the converted picture, so none may stay chosen without it.
    if (!m_converted)
        m_look = Look::words;
    m_aim.reset();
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

// Fits the side to the scaled picture, but never beyond room. Rounding up keeps a last partial
// pixel: a width of 101 at half size needs 51.
Size Session::open(Size room)
{
    const int level = openingLevel(m_picture, room);
    const double scale = scaleOf(level);
    m_side = {std::min(room.width, static_cast<int>(std::ceil(m_picture.width * scale))),
              std::min(room.height, static_cast<int>(std::ceil(m_picture.height * scale)))};
    m_view = clamped({level, {}}, m_picture, m_side);
    m_aim.reset();
    return m_side;
}

void Session::resize(Size side)
{
    // The picture point at the middle stays in the middle.
    const Point centre = pictureAt(m_view, middle());
    // middle() reads m_side, so centre must be taken before this assignment.
    m_side = side;
    m_aim.reset();
    const double scale = scaleOf(m_view.level);
    m_view = clamped({m_view.level, {centre.x - side.width / 2.0 / scale, centre.y - side.height / 2.0 / scale}},
                     m_picture, m_side);
}

// The result passes through zoomTo and pan to Controller, so a move that clamping cancels asks for
// no repaint.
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

// For example, a picture 100 wide on a side of 400 has origin -150 at 1:1, and a pointer at 180 is
// over 30. Centring puts 40 there at 2× and 45 at 4×. At 8× the kept aim gives origin 30 - 180 / 8
// = 7.5, and 30 is under the pointer again.
bool Session::zoomTo(int level, Point screen)
{
    // While the picture fits it stays centred, which moves the point under the
    // pointer: the run keeps aiming at the first one, so that once the picture
    // outgrows its side that point is the one under the pointer.
    const bool sameRun = m_aim && m_aim->screen == screen && m_aim->view == m_view;
    const Point aim = sameRun ? m_aim->picture : pictureAt(m_view, screen);
    const View view = zoomedTowards(aim, level, screen, m_picture, m_side);
    // The resulting view is stored so that the next call can tell whether something else has moved
    // it since, which ends the run.
    m_aim = Aim{screen, aim, view};
    return setView(view);
}

// Ends the zoom run even when the picture cannot move, so the next zoom aims at what is under the
// pointer then.
bool Session::pan(double dx, double dy)
{
    m_aim.reset();
    return setView(panned(m_view, dx, dy, m_picture, m_side));
}

void Session::setWords(const Words& words)
{
    m_words = words;
}

// Choosing the current look again goes back to the plain words, so one key turns its look on and
// off.
bool Session::toggle(Look look)
{
    if (!m_converted)
        return false;
    m_look = m_look == look ? Look::words : look;
    return true;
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
    // Arrows move the view, so the picture goes the opposite way.
    case Key::left: return pan(step, 0);
    case Key::right: return pan(-step, 0);
    case Key::up: return pan(0, step);
    case Key::down: return pan(0, -step);
    case Key::difference: return toggle(Look::difference);
    case Key::swappedBytes: return toggle(Look::swappedBytes);
    case Key::swappedRedBlue: return toggle(Look::swappedRedBlue);
    }
    return false;
}

// Two empty positions compare equal, so a second leave in a row reports no change.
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
    switch (m_look) {
    case Look::words: break;
    case Look::difference: text += "  difference"; break;
    case Look::swappedBytes: text += "  bytes swapped"; break;
    case Look::swappedRedBlue: text += "  red and blue swapped"; break;
    }
    if (m_source && m_pointer) {
        const Point at = pictureAt(m_view, *m_pointer);
        // A cast would turn -0.5 into 0 and report column 0 for a pointer just outside the
        // picture; floor gives -1, which the check below rejects.
        const double x = std::floor(at.x), y = std::floor(at.y);
        if (x >= 0 && y >= 0 && x < m_picture.width && y < m_picture.height) {
            const int column = static_cast<int>(x), row = static_cast<int>(y);
            const std::uint32_t source = pixelRgb(*m_source, column, row);
            // The word is the right side's: a dithered one depends on its place
            // and its neighbours, so no cut of the source pixel alone gives it.
            if (m_converted)
                text += "  " + readoutText(column, row, readoutOf(source, wordOfShown(pixelRgb(*m_converted, column, row))),
                                           m_words);
            else {
                char colour[16];
                std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(source));
                text += "  x " + std::to_string(column) + ", y " + std::to_string(row) + "  " + colour;
            }
        }
    }
    return text;
}

std::string Session::convertedCaption() const
{
    switch (m_look) {
    case Look::words: break;
    case Look::difference:
        return m_words.cut == colour::Cut::Exact ? "Largest channel loss (white: 7 of 255)"
                                                 : "Largest channel error (white: 7 of 255 or more)";
    case Look::swappedBytes: return "As a panel taking the bytes the other way round";
    case Look::swappedRedBlue: return "As a panel with red and blue the other way round";
    }
    return "16-bit 5-6-5";
}

// The caller must make sure that the pictures needed exist and that x and y lie inside them; paint
// does so through showsPicture and the -1 entries of Axis. The result has no alpha, which paint
// adds.
std::uint32_t Session::shownAt(Side side, int x, int y) const noexcept
{
    const std::uint32_t source = side == Side::source || m_look == Look::difference ? pixelRgb(*m_source, x, y) : 0;
    if (side == Side::source)
        return source;
    const std::uint16_t word = wordOfShown(pixelRgb(*m_converted, x, y));
    switch (m_look) {
    case Look::words: break;
    case Look::difference: {
        const std::uint32_t grey = differenceGrey(readoutOf(source, word));
        return grey << 16 | grey << 8 | grey;
    }
    case Look::swappedBytes: {
        // The panel is sent the words as exported, a BGR panel's with blue
        // high, and reads each with its bytes the other way round in its own order.
        const auto exported = [this](std::uint16_t w) { return m_words.bgrPanel ? swappedRedBlue(w) : w; };
        // The inner calls go to the panel's order and the outer one comes back. Full red, 0xF800,
        // becomes 0x00F8: green 7 and blue 24. For a BGR panel it goes through 0x001F and 0x1F00
        // to 0x0703: green 56 and blue 3.
        return shownRgb(exported(static_cast<std::uint16_t>(exported(word) >> 8 | exported(word) << 8)));
    }
    case Look::swappedRedBlue: return shownRgb(swappedRedBlue(word));
    }
    return shownRgb(word);
}

namespace {

// One axis of a painted region: the picture pixel under each screen pixel's
// centre (-1 outside the picture), and whether the grid line runs there.
struct Axis {
    std::vector<int> pixel;
    std::vector<char> grid;
};

// `first` is the region's place on the side, so a part painted alone gets the same pixels and grid
// lines as a full repaint.
Axis axisOf(int first, int count, double origin, double scale, int length, bool grid)
{
    Axis axis{std::vector<int>(static_cast<std::size_t>(count)), std::vector<char>(static_cast<std::size_t>(count))};
    for (int i = 0; i < count; ++i) {
        const int screen = first + i;
        // At scale 8 from origin 0, screen pixels 0 to 7 map to picture pixel 0, and grid lines
        // fall on 0, 8 and 16.
        const double at = std::floor(origin + (screen + 0.5) / scale);
        axis.pixel[static_cast<std::size_t>(i)] = at >= 0 && at < length ? static_cast<int>(at) : -1;
        // The line lies on the first screen pixel of each picture pixel.
        axis.grid[static_cast<std::size_t>(i)] =
            grid && std::floor(origin + screen / scale) != std::floor(origin + (screen - 1) / scale);
    }
    return axis;
}

// Black between two light pixels, white between two dark ones, and dashes of
// both between a light and a dark one: the line stands out from either side.
// `along` is the screen pixel's place along the line.
constexpr std::uint32_t gridColour(std::uint32_t a, std::uint32_t b, int along) noexcept
{
    const auto light = [](std::uint32_t rgb) {
        // The weights add up to 1000, hence the scaled limit: a grey of 128 is light and 127 is
        // dark.
        return 299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF) >= 128 * 1000;
    };
    constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
    if (light(a) == light(b))
        return light(a) ? kBlack : kWhite;
    // Places 0 and 1 are black, 2 and 3 white. paint counts them from the side's edge, not the
    // region's, so dashes join up across regions painted separately.
    return along / 2 % 2 == 0 ? kBlack : kWhite;
}

}  // namespace

// The stride counts 32-bit pixels, not bytes, as it is added to a pixel pointer. Both axes are
// mapped once up front, leaving lookups for the inner loop.
void Session::paint(Side side, const PaintRegion& region, std::uint32_t background) const
{
    const bool showsPicture = side == Side::source ? m_source != nullptr : m_source && m_converted;
    const auto fillRow = [&](std::uint32_t* out) { std::fill(out, out + region.width, background); };
    if (region.width <= 0 || region.height <= 0)
        return;
    if (!showsPicture) {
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
        // The kept colour belongs to this row's y, so it starts anew with each row.
        std::uint32_t colour = 0;
        for (int i = 0; i < region.width; ++i) {
            const int x = columns.pixel[static_cast<std::size_t>(i)];
            if (x < 0) {
                out[i] = background;
                continue;
            }
            if (x != lastX) {
                colour = shownAt(side, x, y);
                lastX = x;
            }
            // Where lines cross, the horizontal one decides. At the picture's edge the pixel is
            // compared with itself, which gives a solid line. Neighbours are read through shownAt
            // too, so the line contrasts with the colours of the current look.
            if (gridRow)  // between this pixel and the one above, the picture's edge its own
                out[i] = gridColour(colour, y > 0 ? shownAt(side, x, y - 1) : colour, region.x + i);
            else if (columns.grid[static_cast<std::size_t>(i)])  // and the one to the left
                out[i] = gridColour(colour, x > 0 ? shownAt(side, x - 1, y) : colour, region.y + j);
            else
                out[i] = 0xFF000000u | colour;
        }
    }
}

}  // namespace classlib::compare
