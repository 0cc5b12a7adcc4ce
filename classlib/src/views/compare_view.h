#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <colour/cuts.h>

#include "views/geometry.h"

namespace classlib {
struct PixelData;
struct PaintRegion;
}  // namespace classlib

// The compare window's arithmetic, kept apart from the widgets: the source and
// its 5-6-5 version side by side at one zoom, panned together.
namespace classlib::compare {

// Zoom levels are powers of two: level n shows a picture pixel as 2^n screen
// pixels, from 1/16 (-4) to 64× (6).
inline constexpr int kMinLevel = -4;
inline constexpr int kMaxLevel = 6;
// From this level on the grid between pixels is drawn.
inline constexpr int kGridLevel = 4;
// A small picture opens enlarged, up to 8×.
inline constexpr int kOpeningMaxLevel = 3;

// What one side shows: `origin` is the picture point at the side's top-left
// corner, in picture pixels; both sides share one view, so they stay in step.
struct View {
    int level = 0;
    Point origin;
    friend bool operator==(const View&, const View&) = default;
};

// Screen pixels per picture pixel at `level`.
double scaleOf(int level) noexcept;

// The level a window opens at: the largest up to 8× at which the picture fits
// `room`, else the largest power-of-two reduction that fits, at least 1/16.
int openingLevel(Size picture, Size room) noexcept;

// Where the window goes, all in screen pixels. Beside its owner's frame where
// `work` (the screen's free area) has room: to the right, below, to the left,
// above, in that order; its top or left edge in line with the owner's; never
// over `keep`, the owner's button (none when empty).
std::optional<Rect> besideOwner(Size frame, Rect owner, Rect work, Rect keep = {}) noexcept;
// Otherwise over the owner, but clear of `keep` (its button): the largest part
// of `work` above, below, left or right of it that holds `frame`, or else the
// largest, which the window is then fitted to.
Rect clearOf(Size frame, Rect work, Rect keep) noexcept;
// `frame` placed within `region` as near the middle of `owner` as it goes.
Rect placedWithin(Size frame, Rect region, Rect owner) noexcept;

// The picture point under `screen` (a point of one side, from its top-left).
Point pictureAt(const View& view, Point screen) noexcept;

// The view kept inside the picture: a picture smaller than the side is
// centred, a larger one can't be panned past its edges.
View clamped(View view, Size picture, Size side) noexcept;

// The view at `level` (held within the limits) with the picture point `aim`
// under `screen` as far as the picture's edges allow; along an axis where the
// picture fits the side it is centred instead.
View zoomedTowards(Point aim, int level, Point screen, Size picture, Size side) noexcept;

// zoomedTowards the picture point under `screen`.
View zoomedAbout(const View& view, int level, Point screen, Size picture, Size side) noexcept;

// The view moved by `dx`, `dy` screen pixels, as dragging the picture does, then clamped.
View panned(const View& view, double dx, double dy, Size picture, Size side) noexcept;

// The picture pixels a side of size `side` shows, whole or in part: all that
// painting needs to touch, whatever the picture's size.
Rect visiblePixels(const View& view, Size picture, Size side) noexcept;

// How the words were cut and how the user's panel takes them.
struct Words {
    colour::Cut cut = colour::Cut::Exact;
    bool bgrPanel = false;  // blue in the high bits of the words exported
    friend bool operator==(const Words&, const Words&) = default;
};

// The 5-6-5 word of 0xRRGGBB as the exact cut makes it, red in the high bits.
std::uint16_t exactWord(std::uint32_t rgb) noexcept;
// The word a picture pixel of 0xRRGGBB holds: its shown levels (or any 8-bit
// values whose top bits are the codes) taken back to their codes.
std::uint16_t wordOfShown(std::uint32_t rgb) noexcept;
// 0xRRGGBB as a display shows `word`, red in its high bits: each code widened
// to the level it shows as, so that the largest is 255.
std::uint32_t shownRgb(std::uint16_t word) noexcept;
// The word with its red and blue fields exchanged.
std::uint16_t swappedRedBlue(std::uint16_t word) noexcept;

// One picture pixel and its word, measured against the level the word shows as.
struct Readout {
    std::uint32_t source = 0;  // 0xRRGGBB
    std::uint16_t word = 0;    // red in the high bits, as the program holds it
    int red = 0, green = 0, blue = 0;  // the codes
    std::uint32_t shown = 0;           // 0xRRGGBB, the shown levels
    int redError = 0, greenError = 0, blueError = 0;  // shown less source, per channel
};
Readout readoutOf(std::uint32_t source, std::uint16_t word) noexcept;

// "x 12, y 40  #FF8107 → 0xFC00 (00 FC) R 31 G 32 B 0 → #FF8200  loss R 0 G 1 B 7":
// the word as exported (blue high on a BGR panel) with its bytes in file order;
// the exact cut's loss, or the other cuts' signed error ("error R +3 G -1 B 0").
std::string readoutText(int x, int y, const Readout& readout, const Words& words);

// The difference view's grey: the largest channel error, scaled so that the
// largest the exact cut can make (7 of 255) is white; larger ones are white too.
std::uint8_t differenceGrey(const Readout& readout) noexcept;

// "4×", "1:1", "1/16": how large a picture pixel shows at `level`.
std::string zoomText(int level);

// What one side paints.
enum class Side { source, converted };

// What the right side shows: the words, or one of the views a key turns on
// in their place (pressed again, back to the words).
enum class Look {
    words,           // as a panel that takes them as they are meant
    difference,      // each pixel's largest channel error as grey
    swappedBytes,    // as a panel that takes each word's bytes the other way round
    swappedRedBlue,  // as a panel with red and blue the other way round
};

// The keys the window answers.
enum class Key { zoomIn, zoomOut, actualSize, left, right, up, down, difference, swappedBytes, swappedRedBlue };

// One compare window's state, whatever draws it: the two pictures, the view
// they share, the pointer and the view the right side shows. Every change answers
// whether the window must be painted again.
class Session {
public:
    static constexpr const char* kNotConvertedText =
        "Press the main window's button to see the picture cut to 16-bit 5-6-5 here";

    Session();
    ~Session();

    // The opened picture and its 5-6-5 version (null until converted), shared
    // snapshots. A picture of another size is shown whole again; one of the
    // same size keeps the zoom and the place.
    void setPictures(std::shared_ptr<const PixelData> source, std::shared_ptr<const PixelData> converted);
    bool hasSource() const noexcept;
    bool hasConverted() const noexcept;
    Size picture() const noexcept { return m_picture; }

    // The side size to open with, `room` being what the screen leaves each
    // side: the level that fits, the picture centred.
    Size open(Size room);
    // Each side is now `side` large.
    void resize(Size side);
    Size side() const noexcept { return m_side; }
    const View& view() const noexcept { return m_view; }
    Look look() const noexcept { return m_look; }
    bool difference() const noexcept { return m_look == Look::difference; }

    // How the words were cut and how the panel takes them: the readout and the
    // views follow.
    void setWords(const Words& words);
    const Words& words() const noexcept { return m_words; }

    // Zooms by `steps` levels (in when positive) towards the picture point
    // under `screen`: the one under it when a run of zooms there began, so that
    // steps at which the picture still fits, centred, lead to it.
    bool zoomBy(int steps, Point screen);
    bool zoomTo(int level, Point screen);
    // Moves the pictures as dragging them by dx, dy screen pixels does.
    bool pan(double dx, double dy);
    // Zooms about the pointer when it is over a side, else about the middle.
    bool key(Key key);

    // The pointer over a side at `screen`, or nowhere.
    bool pointerAt(std::optional<Point> screen);
    // The status line: the zoom, the view and, over a picture pixel, its readout.
    std::string status() const;
    // The right side's caption.
    std::string convertedCaption() const;

    // Paints `region` of a side's screen: the pictures' pixels at the shared
    // view, nearest pixel, with the grid from kGridLevel on; `background`
    // (0xAARRGGBB) where no picture pixel lies. Reads only the pixels shown.
    void paint(Side side, const PaintRegion& region, std::uint32_t background) const;

private:
    bool setView(const View& view);
    Point middle() const noexcept;
    bool toggle(Look look);
    // 0xRRGGBB of picture pixel x, y as `side` shows it.
    std::uint32_t shownAt(Side side, int x, int y) const noexcept;

    // Where a run of zooms at one screen point aims, and the view it gave last:
    // any other change of view ends the run.
    struct Aim {
        Point screen;
        Point picture;
        View view;
    };

    std::shared_ptr<const PixelData> m_source;
    std::shared_ptr<const PixelData> m_converted;
    Size m_picture;
    Size m_side;
    View m_view;
    Look m_look = Look::words;
    Words m_words;
    std::optional<Aim> m_aim;
    std::optional<Point> m_pointer;
};

}  // namespace classlib::compare
