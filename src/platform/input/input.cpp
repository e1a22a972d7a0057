/*
 * Folds a frame's window events into a state the game can query: keys, typed text, mouse, fingers
 * and gamepads. BeginFrame first clears what lasts one frame, such as presses and movements, then
 * applies the events in order to what carries over, such as held keys and finger positions.
 * ReleaseAll drops what is held without waiting for release events. The pad queries merge all
 * connected pads into one.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace platform {

void Input::BeginFrame(const std::vector<InputEvent>& events)
{
    m_downThisFrame.clear();
    m_padDownThisFrame.clear();
    m_typed.clear();
    m_pointerDelta = {};
    m_pointerDragDelta = {};
    m_mousePressed = false;
    m_touchDelta = {};
    m_touchBegan = false;
    for (const InputEvent& event : events) {
        std::visit(
            [this](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, KeyEvent>) {
                    if (e.down) {
                        // Counts as a press only when the key was not held already. Repeats are
                        // ignored entirely, so a key kept down through ReleaseAll stays released
                        // until it is pressed anew.
                        if (!e.repeat && m_held.insert(e.key).second)
                            m_downThisFrame.insert(e.key);
                    } else {
                        m_held.erase(e.key);
                    }
                } else if constexpr (std::is_same_v<E, TextInputEvent>) {
                    m_typed += e.text;
                } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
                    if (e.fromTouch)
                        return; // touches are read as touches
                    m_pointer = FlipY(e.x, e.y);
                    // Movements add up over the frame's events. Their y is negated to match the
                    // flipped position: a dy of 5 is stored as -5.
                    m_pointerDelta = m_pointerDelta + Vec2{e.dx, -e.dy};
                    // The events come in the order they happened: only a move made with the
                    // button down drags.
                    if (m_mouseHeld)
                        m_pointerDragDelta = m_pointerDragDelta + Vec2{e.dx, -e.dy};
                } else if constexpr (std::is_same_v<E, MouseButtonEvent>) {
                    if (e.fromTouch || e.button != MouseButton::Left)
                        return;
                    m_mouseHeld = e.down;
                    m_pointer = FlipY(e.x, e.y);
                    if (e.down) {
                        // Stays set if the button is released within the same frame, so a quick
                        // click is not lost.
                        m_mousePressed = true;
                        // Kept apart from m_pointer, which later moves in this frame may change.
                        m_mousePressAt = m_pointer;
                    }
                } else if constexpr (std::is_same_v<E, FingerEvent>) {
                    // Fingers are kept in the order they came down, and the front one is the
                    // finger that TouchPosition and m_touchDelta follow. When it lifts, the next
                    // in line takes its place, without the jump between the two being added to the
                    // delta.
                    auto it = std::find_if(m_fingers.begin(), m_fingers.end(),
                                           [&e](const Finger& f) { return f.id == e.fingerId; });
                    if (e.phase == FingerPhase::Down) {
                        // A second Down for a finger already known changes nothing.
                        if (it != m_fingers.end())
                            return;
                        m_fingers.push_back({e.fingerId, FlipY(e.x, e.y)});
                        // Only the first finger to land in a frame sets the starting point.
                        if (!m_touchBegan) {
                            m_touchBegan = true;
                            m_touchBeganAt = m_fingers.back().position;
                        }
                    } else if (e.phase == FingerPhase::Up) {
                        if (it != m_fingers.end())
                            m_fingers.erase(it);
                    } else if (it != m_fingers.end()) {
                        it->position = FlipY(e.x, e.y);
                        if (it == m_fingers.begin())
                            m_touchDelta = m_touchDelta + Vec2{e.dx, -e.dy};
                    }
                } else if constexpr (std::is_same_v<E, WindowResizedEvent>) {
                    m_screenHeight = static_cast<float>(e.height);
                } else if constexpr (std::is_same_v<E, PadDeviceEvent>) {
                    // A pad taken away lets go of what it held.
                    if (e.added)
                        m_pads.try_emplace(e.pad);
                    else
                        m_pads.erase(e.pad);
                } else if constexpr (std::is_same_v<E, PadButtonEvent>) {
                    // A button of a pad not heard of yet (plugged in before the game started
                    // listening) makes it known.
                    Pad& pad = m_pads[e.pad];
                    // Held buttons are kept per pad, but presses go into one shared set: a button
                    // newly pressed on a second pad counts as a press even while the first pad
                    // holds it.
                    if (!e.down)
                        pad.held.erase(e.button);
                    else if (pad.held.insert(e.button).second)
                        m_padDownThisFrame.insert(e.button);
                } else if constexpr (std::is_same_v<E, PadAxisEvent>) {
                    const auto axis = static_cast<std::size_t>(e.axis);
                    // An axis outside the array is ignored and does not make its pad known. Values
                    // are limited to the range -1 to 1, so 1.2 is stored as 1.
                    if (axis < Pad{}.axes.size())
                        m_pads[e.pad].axes[axis] = std::clamp(e.value, -1.0f, 1.0f);
                }
            },
            event);
    }
}

// Lets go of keys, buttons and fingers at once. A release event that comes later finds nothing to
// erase and does no harm. The pointer's position and the typed text are left alone.
void Input::ReleaseAll()
{
    m_held.clear();
    m_downThisFrame.clear();
    m_padDownThisFrame.clear();
    // The pads stay known; only their buttons and axes go back to a new Pad's state.
    for (auto& [id, pad] : m_pads)
        pad = Pad{};
    m_fingers.clear();
    m_touchDelta = {};
    m_touchBegan = false;
    m_pointerDragDelta = {};
    m_mousePressed = false;
    m_mouseHeld = false;
}

Vec2 Input::TouchPosition() const
{
    // Without a finger down this gives a default Vec2, so a caller cannot tell that from a touch
    // at the same point by the position alone.
    return m_fingers.empty() ? Vec2{} : m_fingers.front().position;
}

bool Input::PadHeld(PadButton button) const
{
    return std::any_of(m_pads.begin(), m_pads.end(),
                       [button](const auto& entry) { return entry.second.held.count(button) > 0; });
}

// The pad pushed furthest wins, with its sign kept: 0.5 on one and -0.8 on another give -0.8. On a
// tie the first pad in the map's order counts, and with no pads the result is 0.
float Input::PadAxisValue(PadAxis axis) const
{
    const auto index = static_cast<std::size_t>(axis);
    float value = 0.0f;
    for (const auto& [id, pad] : m_pads)
        if (index < pad.axes.size() && std::fabs(pad.axes[index]) > std::fabs(value))
            value = pad.axes[index];
    return value;
}

// Lets a caller follow one particular finger by its id, whatever its place in the list.
bool Input::FingerHeld(std::int64_t id) const
{
    return std::any_of(m_fingers.begin(), m_fingers.end(),
                       [id](const Finger& f) { return f.id == id; });
}

}
