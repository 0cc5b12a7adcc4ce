#include "views/compare_input.h"

#include "views/compare_view.h"

namespace classlib::compare {
namespace {

// The wheel's notch, as both systems count it.
constexpr int kNotch = 120;

}  // namespace

Response Controller::handle(const Input& input)
{
    switch (input.type) {
    case Input::Type::press:
        m_dragFrom = input.at;
        return Response::none;
    case Input::Type::release:
        m_dragFrom.reset();
        return Response::none;
    case Input::Type::move: return moved(input);
    case Input::Type::leave: return m_session.pointerAt(std::nullopt) ? Response::status : Response::none;
    case Input::Type::wheel: return turned(input);
    case Input::Type::key: return pressed(input);
    }
    return Response::ignored;
}

Response Controller::moved(const Input& input)
{
    bool repaint = false;
    if (m_dragFrom && input.dragging && input.at) {
        repaint = m_session.pan(input.at->x - m_dragFrom->x, input.at->y - m_dragFrom->y);
        m_dragFrom = input.at;
    }
    const bool pointer = m_session.pointerAt(input.at);
    return repaint ? Response::repaint : pointer ? Response::status : Response::none;
}

Response Controller::turned(const Input& input)
{
    if (input.at)
        m_session.pointerAt(input.at);
    bool repaint = false;
    if (input.ctrl) {
        // Whole notches only; a touchpad's small steps add up to one.
        m_wheel += input.turnUp;
        const int steps = m_wheel / kNotch;
        m_wheel -= steps * kNotch;
        const Size side = m_session.side();
        if (steps != 0)
            repaint = m_session.zoomBy(steps, input.at.value_or(Point{side.width / 2.0, side.height / 2.0}));
    } else {
        // A notch pans 60 pixels at 96 pixels per inch. Shift turns the wheel
        // sideways, as in most viewers.
        const double scale = input.pixelScale / 2;
        repaint = input.shift ? m_session.pan((input.turnLeft + input.turnUp) * scale, 0)
                              : m_session.pan(input.turnLeft * scale, input.turnUp * scale);
    }
    return repaint ? Response::repaint : Response::status;
}

Response Controller::pressed(const Input& input)
{
    // Ctrl and Alt with a key belong to the system's own shortcuts.
    if (input.ctrl || input.alt)
        return Response::ignored;
    std::optional<Key> key;
    switch (input.arrow) {
    case Input::Arrow::left: key = Key::left; break;
    case Input::Arrow::right: key = Key::right; break;
    case Input::Arrow::up: key = Key::up; break;
    case Input::Arrow::down: key = Key::down; break;
    case Input::Arrow::none:
        // Characters, so that + and - work wherever the keyboard has them, the keypad's included.
        switch (input.character) {
        case U'+':
        case U'=': key = Key::zoomIn; break;
        case U'-': key = Key::zoomOut; break;
        case U'1': key = Key::actualSize; break;
        case U'd':
        case U'D': key = Key::difference; break;
        case U's':
        case U'S': key = Key::swappedBytes; break;
        case U'b':
        case U'B': key = Key::swappedRedBlue; break;
        default: break;
        }
        break;
    }
    if (!key)
        return Response::ignored;
    return m_session.key(*key) ? Response::repaint : Response::none;
}

}  // namespace classlib::compare
