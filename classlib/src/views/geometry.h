#pragma once

// Sizes, points and rectangles in pixels for the views' arithmetic, free of
// any toolkit so that it is tested without a window.

namespace classlib {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A point between pixels: the compare view pans and zooms by fractions of one.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Whole pixels: columns [left, left + width), rows [top, top + height).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool empty() const noexcept { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace classlib
