#pragma once

#include "platform/core/math.h"
#include "platform/input/window_events.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

/// What the player does with touches, the mouse, the keyboard and game pads, as of the current
/// frame.
/// Screen points are in pixels of the output with the origin at the BOTTOM-left and y up, the
/// convention the camera's ScreenToWorld uses.
class Input
{
public:
    /// Feeds the events of a new frame; what "went down this frame" refers to starts here.
    void BeginFrame(const std::vector<InputEvent>& events);
    /// Lets go of every key, finger and the mouse button, as if the player had: the game stops
    /// hearing the player (an advert covers it) and must not act on a key held before.
    void ReleaseAll();
    /// Height of the output in pixels, for turning the events' y-down points around.
    void SetScreenHeight(float pixels) { m_screenHeight = pixels; }

    /// Fingers on the screen.
    int TouchCount() const { return static_cast<int>(m_fingers.size()); }
    /// The first finger's position, pixels; (0, 0) with no finger down.
    Vec2 TouchPosition() const;
    /// The first finger's movement during this frame, pixels, as it moved while it was the
    /// first: a finger that lifts in the frame keeps what it moved before it lifted.
    Vec2 TouchDelta() const { return m_touchDelta; }
    /// A finger touched the screen this frame, whether it is still on it or lifted again
    /// within the frame (a quick tap).
    bool TouchBegan() const { return m_touchBegan; }
    /// Where the first finger that touched the screen this frame touched it, pixels.
    Vec2 TouchBeganPosition() const { return m_touchBeganAt; }
    /// The finger `id` (as the events number fingers) is on the screen.
    bool FingerHeld(std::int64_t id) const;
    /// The primary mouse button is held.
    bool MouseHeld() const { return m_mouseHeld; }
    /// The pointer's position, pixels.
    Vec2 PointerPosition() const { return m_pointer; }
    /// The pointer's movement during this frame, pixels.
    Vec2 PointerDelta() const { return m_pointerDelta; }
    /// The pointer's movement during this frame while the primary button was held, pixels: a
    /// move before the button went down or after it came up does not count.
    Vec2 PointerDragDelta() const { return m_pointerDragDelta; }
    /// The primary mouse button went down this frame, whether it is still held or came up
    /// again within the frame (a quick click).
    bool MousePressed() const { return m_mousePressed; }
    /// Where the primary mouse button last went down, pixels.
    Vec2 MousePressPosition() const { return m_mousePressAt; }
    /// The key went down this frame (auto-repeats do not count).
    bool KeyDown(Key key) const { return m_downThisFrame.count(key) > 0; }
    bool KeyHeld(Key key) const { return m_held.count(key) > 0; }
    /// Text typed this frame, UTF-8.
    const std::string& TypedText() const { return m_typed; }

    /// Game pads plugged in.
    int PadCount() const { return static_cast<int>(m_pads.size()); }
    /// The button is held on some pad.
    bool PadHeld(PadButton button) const;
    /// The button went down this frame on some pad, whether it is still held or came up again
    /// within the frame.
    bool PadDown(PadButton button) const { return m_padDownThisFrame.count(button) > 0; }
    /// The axis of the pad that pushes it furthest from rest: a stick from -1 to 1, a trigger
    /// from 0 to 1; 0 without a pad.
    float PadAxisValue(PadAxis axis) const;
    /// The player asked to go back this frame: Escape (a phone's back key) or the pad's B.
    bool BackDown() const { return KeyDown(Key::Escape) || PadDown(PadButton::B); }
    /// Escape or a pad's B is held.
    bool BackHeld() const { return KeyHeld(Key::Escape) || PadHeld(PadButton::B); }

    /// The game runs on a touch-screen device (a phone) rather than a desktop with a mouse.
    bool IsTouchDevice() const { return m_touchDevice; }
    void SetTouchDevice(bool touch) { m_touchDevice = touch; }

private:
    struct Finger
    {
        std::int64_t id = 0;
        Vec2 position;
    };
    Vec2 FlipY(float x, float y) const { return {x, m_screenHeight - y}; }

    struct Pad
    {
        std::set<PadButton> held;
        std::array<float, 6> axes{};
    };

    std::vector<Finger> m_fingers;
    std::map<std::int64_t, Pad> m_pads;
    std::set<PadButton> m_padDownThisFrame;
    std::set<Key> m_held;
    std::set<Key> m_downThisFrame;
    std::string m_typed;
    Vec2 m_touchDelta;
    Vec2 m_touchBeganAt;
    bool m_touchBegan = false;
    Vec2 m_pointer;
    Vec2 m_pointerDelta;
    Vec2 m_pointerDragDelta;
    Vec2 m_mousePressAt;
    bool m_mousePressed = false;
    bool m_mouseHeld = false;
    bool m_touchDevice = false;
    float m_screenHeight = 720.0f;
};

}
