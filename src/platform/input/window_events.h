#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

/// The keys the game reads, by what the key types on the player's layout. Keys outside this set
/// arrive as Key::Unknown. A phone's back key arrives as Escape, so one binding serves both, and
/// the keypad's Enter as Return.
enum class Key
{
    Unknown,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    Escape,
    Space,
    Return,
    Backspace,
    Tab,
    Left,
    Right,
    Up,
    Down,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    /// The fullscreen key of desktop games.
    F11,
};

/// The name a scenario script uses for a key ("LeftShift", "Escape", "A", "5"); "Unknown" for
/// Key::Unknown.
std::string_view KeyName(Key key);
/// The key a scenario name stands for (the inverse of KeyName, case-sensitive); nothing for a
/// name that is not a key or for "Unknown".
std::optional<Key> KeyFromName(std::string_view name);

/// The mouse buttons the game tells apart; other buttons are not reported.
enum class MouseButton
{
    Left,
    Middle,
    Right,
};

/// What a finger did: touched the screen, lifted off it, or moved on it.
enum class FingerPhase
{
    Down,
    Up,
    Motion,
};

/// The buttons of a game pad, by their place on the common pad layout (A is the bottom face
/// button, B the right one, X the left one, Y the top one), whatever the pad prints on them.
enum class PadButton
{
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
};

/// The axes of a game pad: the sticks from -1 to 1 (x to the right, y DOWN, as pads report
/// them), the triggers from 0 (let go) to 1 (pulled all the way).
enum class PadAxis
{
    LeftX,
    LeftY,
    RightX,
    RightY,
    LeftTrigger,
    RightTrigger,
};

/// The name a scenario script uses for a pad button ("A", "DpadUp", "Start") or axis
/// ("LeftX", "RightTrigger").
std::string_view PadButtonName(PadButton button);
std::string_view PadAxisName(PadAxis axis);
/// The button or axis a scenario name stands for (case-sensitive); nothing for another name.
std::optional<PadButton> PadButtonFromName(std::string_view name);
std::optional<PadAxis> PadAxisFromName(std::string_view name);

/// The player or the system asked the game to quit (window closed, Ctrl+C).
struct QuitEvent
{
    friend bool operator==(const QuitEvent&, const QuitEvent&) = default;
};

/// The drawing area changed size; width and height are the new output size in pixels.
struct WindowResizedEvent
{
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowResizedEvent&, const WindowResizedEvent&) = default;
};

/// The app is about to go to the background (a phone's home button): save now, it may be
/// killed without another word.
struct AppBackgroundEvent
{
    friend bool operator==(const AppBackgroundEvent&, const AppBackgroundEvent&) = default;
};

/// The system is closing the app: save now.
struct AppTerminatingEvent
{
    friend bool operator==(const AppTerminatingEvent&, const AppTerminatingEvent&) = default;
};

/// A key went down or up. `repeat` marks the auto-repeat downs of a held key.
struct KeyEvent
{
    Key key = Key::Unknown;
    bool down = true;
    bool repeat = false;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

/// Typed text, UTF-8, while text input is on. Long text may arrive split over several events.
struct TextInputEvent
{
    std::string text;
    friend bool operator==(const TextInputEvent&, const TextInputEvent&) = default;
};

/// The mouse moved to (x, y) by (dx, dy); pixels of the output, origin top left, y down.
/// `fromTouch` marks the mouse events the system makes up from touches.
struct MouseMoveEvent
{
    float x = 0.0f;
    float y = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    bool fromTouch = false;
    friend bool operator==(const MouseMoveEvent&, const MouseMoveEvent&) = default;
};

/// A mouse button went down or up at (x, y), pixels of the output.
struct MouseButtonEvent
{
    MouseButton button = MouseButton::Left;
    bool down = true;
    float x = 0.0f;
    float y = 0.0f;
    bool fromTouch = false;
    friend bool operator==(const MouseButtonEvent&, const MouseButtonEvent&) = default;
};

/// A finger touched, lifted or moved. (x, y) and (dx, dy) are in pixels of the output, to 1/256
/// of a pixel; the id stays the same from Down to Up of one finger.
struct FingerEvent
{
    FingerPhase phase = FingerPhase::Down;
    std::int64_t fingerId = 0;
    float x = 0.0f;
    float y = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    friend bool operator==(const FingerEvent&, const FingerEvent&) = default;
};

/// A game pad was plugged in (`added`) or taken away. `pad` tells the pads apart from the plug
/// to the unplug; a pad plugged in again may come back under another number.
struct PadDeviceEvent
{
    std::int64_t pad = 0;
    bool added = true;
    friend bool operator==(const PadDeviceEvent&, const PadDeviceEvent&) = default;
};

/// A pad's button went down or up.
struct PadButtonEvent
{
    std::int64_t pad = 0;
    PadButton button = PadButton::A;
    bool down = true;
    friend bool operator==(const PadButtonEvent&, const PadButtonEvent&) = default;
};

/// A pad's stick or trigger moved to `value` (see PadAxis for the ranges).
struct PadAxisEvent
{
    std::int64_t pad = 0;
    PadAxis axis = PadAxis::LeftX;
    float value = 0.0f;
    friend bool operator==(const PadAxisEvent&, const PadAxisEvent&) = default;
};

/// One input or system event, independent of the window library.
using InputEvent =
    std::variant<QuitEvent, WindowResizedEvent, AppBackgroundEvent, AppTerminatingEvent, KeyEvent,
                 TextInputEvent, MouseMoveEvent, MouseButtonEvent, FingerEvent, PadDeviceEvent,
                 PadButtonEvent, PadAxisEvent>;

/// The player's own input: keys, typing, the mouse, fingers and pads' buttons and sticks (not
/// the system's events, nor a pad plugged in or out).
bool IsPlayerInput(const InputEvent& event);

/// A one-line description ("KeyEvent{LeftShift down}"), for test failures and the scenario
/// log.
std::string Describe(const InputEvent& event);
/// Lets GoogleTest print an event as Describe does.
void PrintTo(const InputEvent& event, std::ostream* os);

}
