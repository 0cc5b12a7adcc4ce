#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// What one side shows: `origin` is the picture point at the side's top-left
// corner, in picture pixels; both sides share one view, so they stay in step.
struct View {
    int level = 0;
    Point origin;
    friend bool operator==(const View&, const View&) = default;
};

// Screen pixels per picture pixel at `level`.
double scaleOf(int level) noexcept;

// The level a window opens at: 1:1 when the picture fits `room`, else the
// largest power-of-two reduction that fits, at least 1/16.
int openingLevel(Size picture, Size room) noexcept;

// The picture point under `screen` (a point of one side, from its top-left).
Point pictureAt(const View& view, Point screen) noexcept;

// The view kept inside the picture: a picture smaller than the side is
// centred, a larger one can't be panned past its edges.
View clamped(View view, Size picture, Size side) noexcept;

// The view at `level` (held within the limits) with the picture point under
// `screen` staying where it is, then clamped.
View zoomedAbout(const View& view, int level, Point screen, Size picture, Size side) noexcept;

// The view moved by `dx`, `dy` screen pixels, as dragging the picture does, then clamped.
View panned(const View& view, double dx, double dy, Size picture, Size side) noexcept;

// The picture pixels a side of size `side` shows, whole or in part: all that
// painting needs to touch, whatever the picture's size.
Rect visiblePixels(const View& view, Size picture, Size side) noexcept;

// One pixel before and after the cut. `rgb` is 0xRRGGBB.
struct Readout {
    std::uint32_t source = 0;    // 0xRRGGBB
    std::uint16_t word = 0;      // the 5-6-5 word
    std::uint32_t widened = 0;   // the word's channels back in their 8-bit places, low bits 0
    int redLoss = 0, greenLoss = 0, blueLoss = 0;  // source less widened, per channel
};
Readout readoutOf(std::uint32_t rgb) noexcept;

// "x 12, y 40  #FF8107 → 0xFC00 → #F88000  loss R 7 G 1 B 7"
std::string readoutText(int x, int y, std::uint32_t rgb);

// The difference view's grey for a source pixel: its largest channel loss,
// scaled so that the largest loss the cut can make (7 of 255) is white.
std::uint8_t differenceGrey(std::uint32_t rgb) noexcept;

// "4×", "1:1", "1/16": how large a picture pixel shows at `level`.
std::string zoomText(int level);

// What one side paints.
enum class Side { source, converted };

// The keys the window answers.
enum class Key { zoomIn, zoomOut, actualSize, left, right, up, down, difference };

// One compare window's state, whatever draws it: the two pictures, the view
// they share, the pointer and the difference toggle. Every change answers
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
    bool difference() const noexcept { return m_difference; }

    // Zooms by `steps` levels (in when positive) about `screen`.
    bool zoomBy(int steps, Point screen);
    bool zoomTo(int level, Point screen);
    // Moves the pictures as dragging them by dx, dy screen pixels does.
    bool pan(double dx, double dy);
    // Zooms about the pointer when it is over a side, else about the middle.
    bool key(Key key);

    // The pointer over a side at `screen`, or nowhere.
    bool pointerAt(std::optional<Point> screen);
    // The status line: the zoom and, over a picture pixel, its readout.
    std::string status() const;

    // Paints `region` of a side's screen: the pictures' pixels at the shared
    // view, nearest pixel, with the grid from kGridLevel on; `background`
    // (0xAARRGGBB) where no picture pixel lies. Reads only the pixels shown.
    void paint(Side side, const PaintRegion& region, std::uint32_t background) const;

private:
    bool setView(const View& view);
    Point middle() const noexcept;

    std::shared_ptr<const PixelData> m_source;
    std::shared_ptr<const PixelData> m_converted;
    Size m_picture;
    Size m_side;
    View m_view;
    bool m_difference = false;
    std::optional<Point> m_pointer;
};

}  // namespace classlib::compare
