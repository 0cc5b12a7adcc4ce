#pragma once

// What the window tests need from a widget set beyond the class library's own
// interface: real input, what the system says about a window, and the pixels
// on the screen. One file per widget set (window_driver_qt.cpp, window_driver_win32.cpp).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <classlib/compare_window.h>
#include <classlib/controls.h>
#include <classlib/forms.h>

#include "views/compare_view.h"

namespace window_driver {

using classlib::Rect;

enum class Key { enter, space, escape };

// Starts the toolkit, as the program's entry point does.
void start();
// Handles everything waiting, repaints included.
void processEvents();
// Runs `action` from the message loop once it is running.
void later(std::function<void()> action);

// The form's outer frame on the screen, as the system has it.
Rect outerFrame(const classlib::TForm& form);
// The control's window within its form's client area, as the system has it.
Rect placeInForm(const classlib::TControl& control);

// A key pressed and let go while `form` is the active window.
void press(classlib::TForm& form, Key key);
// The button clicked with the mouse.
void click(classlib::TBitBtn& button);
// The item chosen from its menu as the user would.
void choose(classlib::TMenuItem& item);

// How the system shows a menu item's mark: a dot for a radio item, a tick for
// another, and whether it shows one now.
struct Mark {
    bool radio = false;
    bool checked = false;
    bool operator==(const Mark&) const = default;
};
Mark mark(const classlib::TMenuItem& item);

// Local files dragged from a file manager and dropped on the form's client area.
void drop(classlib::TForm& form, const std::vector<std::string>& files);

// The picture area as it shows on the screen, 0xRRGGBB, rows from the top.
std::vector<std::uint32_t> grab(const classlib::TImage& image);

// The area double-clicked with the mouse.
void doubleClick(classlib::TImage& image);

// A window's pixels as they show on the screen, 0xRRGGBB, rows from the top.
struct Shown {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The screen's area free for windows, as the system has it.
Rect workArea();
// The control's window on the screen.
Rect onScreen(const classlib::TControl& control);

// The compare window, open: its outer frame and title as the system has them,
// one of its sides as it shows, and its status line.
Rect outerFrame(const classlib::TCompareWindow& window);
std::string title(const classlib::TCompareWindow& window);
Shown grab(const classlib::TCompareWindow& window, classlib::compare::Side side);
std::string statusLine(const classlib::TCompareWindow& window);
// Text typed on the keyboard, and Ctrl with a letter, while it is the active window.
void type(classlib::TCompareWindow& window, const std::string& text);
void pressCtrl(classlib::TCompareWindow& window, char letter);
void press(classlib::TCompareWindow& window, Key key);
// Local files dropped on it.
void drop(classlib::TCompareWindow& window, const std::vector<std::string>& files);
// The pointer moved to x, y of a side (its device pixels, as grab gives them),
// and the wheel turned there by whole notches (away from the user when
// positive), with Ctrl held or not.
void hover(classlib::TCompareWindow& window, classlib::compare::Side side, int x, int y);
void wheel(classlib::TCompareWindow& window, classlib::compare::Side side, int x, int y, int notches, bool ctrl);

}  // namespace window_driver
