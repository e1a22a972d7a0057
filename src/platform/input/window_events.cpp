/*
 * Turns keys, pad buttons and axes into script names and back, and writes events out as text.
 * Three tables pair each listed enum value with its name, and both directions of a lookup search
 * the same table, so the two cannot drift apart. Describe hands an event to Describer through
 * std::visit, and Describer calls the same name functions, so logs and scripts spell a key alike.
 * The code keeps no state between calls, and the tables are constants.
 */
#include "platform/input/window_events.h"

#include <array>
#include <sstream>
#include <utility>

namespace platform {
namespace {

using KeyNamePair = std::pair<Key, std::string_view>;

// The pairs are found by searching, not by enum value as an index, so their order is free. The
// array's size comes from the list, which is why each entry spells out its pair type. A key
// missing here still compiles, but KeyName calls it "Unknown" and KeyFromName cannot find it.
// Digits go by the bare character: "5" finds Key::Num5, "Num5" finds nothing.
constexpr std::array kKeyNames = {
    KeyNamePair{Key::Unknown, "Unknown"},
    KeyNamePair{Key::LeftShift, "LeftShift"},
    KeyNamePair{Key::RightShift, "RightShift"},
    KeyNamePair{Key::LeftControl, "LeftControl"},
    KeyNamePair{Key::RightControl, "RightControl"},
    KeyNamePair{Key::Escape, "Escape"},
    KeyNamePair{Key::Space, "Space"},
    KeyNamePair{Key::Return, "Return"},
    KeyNamePair{Key::Backspace, "Backspace"},
    KeyNamePair{Key::Tab, "Tab"},
    KeyNamePair{Key::Left, "Left"},
    KeyNamePair{Key::Right, "Right"},
    KeyNamePair{Key::Up, "Up"},
    KeyNamePair{Key::Down, "Down"},
    KeyNamePair{Key::A, "A"},
    KeyNamePair{Key::B, "B"},
    KeyNamePair{Key::C, "C"},
    KeyNamePair{Key::D, "D"},
    KeyNamePair{Key::E, "E"},
    KeyNamePair{Key::F, "F"},
    KeyNamePair{Key::G, "G"},
    KeyNamePair{Key::H, "H"},
    KeyNamePair{Key::I, "I"},
    KeyNamePair{Key::J, "J"},
    KeyNamePair{Key::K, "K"},
    KeyNamePair{Key::L, "L"},
    KeyNamePair{Key::M, "M"},
    KeyNamePair{Key::N, "N"},
    KeyNamePair{Key::O, "O"},
    KeyNamePair{Key::P, "P"},
    KeyNamePair{Key::Q, "Q"},
    KeyNamePair{Key::R, "R"},
    KeyNamePair{Key::S, "S"},
    KeyNamePair{Key::T, "T"},
    KeyNamePair{Key::U, "U"},
    KeyNamePair{Key::V, "V"},
    KeyNamePair{Key::W, "W"},
    KeyNamePair{Key::X, "X"},
    KeyNamePair{Key::Y, "Y"},
    KeyNamePair{Key::Z, "Z"},
    KeyNamePair{Key::Num0, "0"},
    KeyNamePair{Key::Num1, "1"},
    KeyNamePair{Key::Num2, "2"},
    KeyNamePair{Key::Num3, "3"},
    KeyNamePair{Key::Num4, "4"},
    KeyNamePair{Key::Num5, "5"},
    KeyNamePair{Key::Num6, "6"},
    KeyNamePair{Key::Num7, "7"},
    KeyNamePair{Key::Num8, "8"},
    KeyNamePair{Key::Num9, "9"},
    KeyNamePair{Key::F11, "F11"},
};

using PadButtonNamePair = std::pair<PadButton, std::string_view>;
// "A", "B", "X" and "Y" are key names too, so a name alone does not tell a key from a pad button:
// the caller picks the lookup.
constexpr std::array kPadButtonNames = {
    PadButtonNamePair{PadButton::A, "A"},
    PadButtonNamePair{PadButton::B, "B"},
    PadButtonNamePair{PadButton::X, "X"},
    PadButtonNamePair{PadButton::Y, "Y"},
    PadButtonNamePair{PadButton::Back, "Back"},
    PadButtonNamePair{PadButton::Guide, "Guide"},
    PadButtonNamePair{PadButton::Start, "Start"},
    PadButtonNamePair{PadButton::LeftStick, "LeftStick"},
    PadButtonNamePair{PadButton::RightStick, "RightStick"},
    PadButtonNamePair{PadButton::LeftShoulder, "LeftShoulder"},
    PadButtonNamePair{PadButton::RightShoulder, "RightShoulder"},
    PadButtonNamePair{PadButton::DpadUp, "DpadUp"},
    PadButtonNamePair{PadButton::DpadDown, "DpadDown"},
    PadButtonNamePair{PadButton::DpadLeft, "DpadLeft"},
    PadButtonNamePair{PadButton::DpadRight, "DpadRight"},
};

using PadAxisNamePair = std::pair<PadAxis, std::string_view>;
constexpr std::array kPadAxisNames = {
    PadAxisNamePair{PadAxis::LeftX, "LeftX"},
    PadAxisNamePair{PadAxis::LeftY, "LeftY"},
    PadAxisNamePair{PadAxis::RightX, "RightX"},
    PadAxisNamePair{PadAxis::RightY, "RightY"},
    PadAxisNamePair{PadAxis::LeftTrigger, "LeftTrigger"},
    PadAxisNamePair{PadAxis::RightTrigger, "RightTrigger"},
};

// The switch has no default, so a compiler with switch warnings on can point out a button added
// without a name.
std::string_view ButtonName(MouseButton button)
{
    switch (button) {
    case MouseButton::Left:
        return "Left";
    case MouseButton::Middle:
        return "Middle";
    case MouseButton::Right:
        return "Right";
    }
    return "?";
}

std::string_view PhaseName(FingerPhase phase)
{
    switch (phase) {
    case FingerPhase::Down:
        return "Down";
    case FingerPhase::Up:
        return "Up";
    case FingerPhase::Motion:
        return "Motion";
    }
    return "?";
}

// std::visit needs a call operator for each alternative of InputEvent, so a new event type does
// not compile until it has one here. The operators can be const and still write, since only the
// reference is a member.
struct Describer
{
    std::ostringstream& out;

    void operator()(const QuitEvent&) const { out << "QuitEvent{}"; }
    void operator()(const WindowResizedEvent& e) const
    {
        out << "WindowResizedEvent{" << e.width << "x" << e.height << "}";
    }
    void operator()(const AppBackgroundEvent&) const { out << "AppBackgroundEvent{}"; }
    void operator()(const AppTerminatingEvent&) const { out << "AppTerminatingEvent{}"; }
    void operator()(const KeyEvent& e) const
    {
        out << "KeyEvent{" << KeyName(e.key) << (e.down ? " down" : " up")
            << (e.repeat ? " repeat" : "") << "}";
    }
    void operator()(const TextInputEvent& e) const
    {
        // The quotes make empty text and spaces at either end visible: a single space prints as
        // TextInputEvent{" "}.
        out << "TextInputEvent{\"" << e.text << "\"}";
    }
    void operator()(const MouseMoveEvent& e) const
    {
        out << "MouseMoveEvent{" << e.x << "," << e.y << " by " << e.dx << "," << e.dy
            << (e.fromTouch ? " from touch" : "") << "}";
    }
    void operator()(const MouseButtonEvent& e) const
    {
        out << "MouseButtonEvent{" << ButtonName(e.button) << (e.down ? " down" : " up") << " at "
            << e.x << "," << e.y << (e.fromTouch ? " from touch" : "") << "}";
    }
    void operator()(const FingerEvent& e) const
    {
        // The stream's default six significant digits apply: x = 1234.50390625 prints as 1234.5,
        // so two unequal events can read the same.
        out << "FingerEvent{" << PhaseName(e.phase) << " #" << e.fingerId << " at " << e.x << ","
            << e.y << " by " << e.dx << "," << e.dy << "}";
    }
    void operator()(const PadDeviceEvent& e) const
    {
        out << "PadDeviceEvent{#" << e.pad << (e.added ? " added" : " removed") << "}";
    }
    void operator()(const PadButtonEvent& e) const
    {
        out << "PadButtonEvent{#" << e.pad << " " << PadButtonName(e.button)
            << (e.down ? " down" : " up") << "}";
    }
    void operator()(const PadAxisEvent& e) const
    {
        out << "PadAxisEvent{#" << e.pad << " " << PadAxisName(e.axis) << " " << e.value << "}";
    }
};

}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view KeyName(Key key)
{
    for (const auto& [k, name] : kKeyNames)
        if (k == key)
            return name;
    return "Unknown";
}

std::optional<Key> KeyFromName(std::string_view name)
{
    // The Unknown entry is there for KeyName alone; skipping it here keeps a script from binding
    // to the key that stands for all unlisted ones.
    for (const auto& [k, keyName] : kKeyNames)
        if (keyName == name && k != Key::Unknown)
            return k;
    return std::nullopt;
}

std::string_view PadButtonName(PadButton button)
{
    for (const auto& [b, name] : kPadButtonNames)
        if (b == button)
            return name;
    // "?" is in no table, so this fallback does not turn back into a button.
    return "?";
}

std::string_view PadAxisName(PadAxis axis)
{
    for (const auto& [a, name] : kPadAxisNames)
        if (a == axis)
            return name;
    return "?";
}

std::optional<PadButton> PadButtonFromName(std::string_view name)
{
    // No entry needs skipping, as PadButton has no unknown value.
    for (const auto& [b, buttonName] : kPadButtonNames)
        if (buttonName == name)
            return b;
    return std::nullopt;
}

std::optional<PadAxis> PadAxisFromName(std::string_view name)
{
    for (const auto& [a, axisName] : kPadAxisNames)
        if (axisName == name)
            return a;
    return std::nullopt;
}

// A list of what counts, so a new event type is not player input until added here. Only the type
// matters: a key release, an auto-repeat or a stick returning to 0 counts as well.
bool IsPlayerInput(const InputEvent& event)
{
    return std::holds_alternative<KeyEvent>(event) ||
           std::holds_alternative<TextInputEvent>(event) ||
           std::holds_alternative<MouseMoveEvent>(event) ||
           std::holds_alternative<MouseButtonEvent>(event) ||
           std::holds_alternative<FingerEvent>(event) ||
           std::holds_alternative<PadButtonEvent>(event) ||
           std::holds_alternative<PadAxisEvent>(event);
}

std::string Describe(const InputEvent& event)
{
    std::ostringstream out;
    // Describer holds a reference to the local stream, so the text is taken from it after the
    // visit.
    std::visit(Describer{out}, event);
    return out.str();
}

// GoogleTest finds this by argument-dependent lookup: InputEvent is a std::variant, but its event
// types bring in this namespace, so the function must stay in it.
void PrintTo(const InputEvent& event, std::ostream* os)
{
    *os << Describe(event);
}

}
