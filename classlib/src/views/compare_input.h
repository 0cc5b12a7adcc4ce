#pragma once

#include <optional>

#include "views/geometry.h"

// The compare window's input, kept apart from the widgets: each widget set
// turns its own events into an Input, and one Controller turns those into the
// session's calls, the same on every system.
namespace classlib::compare {

class Session;

// What a person does to a compare window. Points are on one side, in its
// device pixels from its top-left corner.
struct Input {
    enum class Type { press, release, move, leave, wheel, key };
    // The keys the window knows by name; any other comes as the character it types.
    enum class Arrow { none, left, right, up, down };

    explicit Input(Type kind, std::optional<Point> where = std::nullopt) : type(kind), at(where) {}

    Type type;
    std::optional<Point> at;  // press, move and wheel: the pointer over a side, if it is over one
    bool dragging = false;    // move: the left button is held
    bool ctrl = false;
    bool shift = false;
    bool alt = false;  // Alt, or any other modifier that leaves a key to the system
    // wheel: the turn, 120 a notch, upwards (away from the user) and leftwards;
    // and the device pixels to a pixel at 96 pixels per inch.
    int turnUp = 0;
    int turnLeft = 0;
    double pixelScale = 1;
    // key: the arrow pressed, or else the character typed.
    Arrow arrow = Arrow::none;
    char32_t character = 0;
};

// What the window shows anew after an input.
enum class Response {
    ignored,  // not the window's: the system's own handling applies
    none,     // taken, and nothing shows otherwise
    status,   // the status line
    repaint,  // both sides, the captions and the status line
};

// Turns one compare window's inputs into calls of its session: dragging and
// the wheel pan, Ctrl+wheel zooms about the pointer by whole notches, and the
// keys zoom, pan and show the difference view.
class Controller {
public:
    explicit Controller(Session& session) : m_session(session) {}

    Response handle(const Input& input);

private:
    Response moved(const Input& input);
    Response turned(const Input& input);
    Response pressed(const Input& input);

    Session& m_session;
    std::optional<Point> m_dragFrom;
    int m_wheel = 0;  // Ctrl+wheel short of a notch, kept for the next turn over either side
};

}  // namespace classlib::compare
