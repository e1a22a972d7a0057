/*
 * PollEvents drains SDL's queue into Translate, which keeps what the game understands, adds at
 * most one InputEvent for an SDL event and drops the rest. PushEvent runs the other way: a visitor
 * builds the SDL event for the given input and queues it, so that scripted input returns through
 * the same Translate on a later poll. Both ways share the key, button and axis tables, and the
 * scale between window coordinates and output pixels. Opened pads are held in `pads` by SDL's
 * instance id, from the poll that reports them until their removal or ClosePads. The simulated pad
 * is a joystick of SDL's own, attached before its buttons and axes can be set.
 */
#include "platform/draw/render.h"

#include "platform/core/log.h"
#include "platform/draw/render_internal.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// SDL's events translated to the game's input events (game pads through SDL's game controller
// layer, opened as they are plugged in), and the game's events pushed back as SDL's for
// scripted runs, with a simulated pad.

namespace platform {
using namespace draw_detail;

namespace {

// Pushed touches need a device id; real ones carry the system's.
constexpr SDL_TouchID kInjectedTouchId = 1;
// Finger positions are reported to 1/256 of a pixel.
constexpr double kFingerGrid = 256.0;

// Keys outside the runs of letters and digits, searched in both directions, so a key or a keycode
// should have one row. The row count is part of the type and has to grow with the list.
constexpr std::array<std::pair<Key, SDL_Keycode>, 14> kNamedKeys = {{
    {Key::LeftShift, SDLK_LSHIFT},
    {Key::RightShift, SDLK_RSHIFT},
    {Key::LeftControl, SDLK_LCTRL},
    {Key::RightControl, SDLK_RCTRL},
    {Key::Escape, SDLK_ESCAPE},
    {Key::Space, SDLK_SPACE},
    {Key::Return, SDLK_RETURN},
    {Key::Backspace, SDLK_BACKSPACE},
    {Key::Tab, SDLK_TAB},
    {Key::Left, SDLK_LEFT},
    {Key::Right, SDLK_RIGHT},
    {Key::Up, SDLK_UP},
    {Key::Down, SDLK_DOWN},
    {Key::F11, SDLK_F11},
}};

Key KeyFromSdl(SDL_Keycode code)
{
    // Letters are mapped by their distance from the first, which needs Key::A to Key::Z to be
    // consecutive and in order: SDLK_c is 2 past SDLK_a and gives Key::A + 2.
    if (code >= SDLK_a && code <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    // The same arithmetic for the top row's digits, from Key::Num0 to Key::Num9.
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (code - SDLK_0));
    // A phone's back key and the keypad's Enter play the roles of Escape and Return.
    if (code == SDLK_AC_BACK)
        return Key::Escape;
    if (code == SDLK_KP_ENTER)
        return Key::Return;
    for (const auto& [key, sdl] : kNamedKeys)
        if (sdl == code)
            return key;
    // A key without a counterpart is still reported by Translate, as Unknown, and not dropped.
    return Key::Unknown;
}

// The inverse of KeyFromSdl except where two keycodes share a key: Escape and Return give their
// ordinary keycodes, not the phone's back key or the keypad's Enter.
SDL_Keycode SdlFromKey(Key key)
{
    const int index = static_cast<int>(key);
    if (key >= Key::A && key <= Key::Z)
        return SDLK_a + (index - static_cast<int>(Key::A));
    if (key >= Key::Num0 && key <= Key::Num9)
        return SDLK_0 + (index - static_cast<int>(Key::Num0));
    for (const auto& [named, sdl] : kNamedKeys)
        if (named == key)
            return sdl;
    // KeyFromSdl turns this back into Key::Unknown, so a pushed key that has no keycode arrives as
    // an unknown one.
    return SDLK_UNKNOWN;
}

// Empty for further buttons, such as the side buttons of a mouse; Translate then adds no event.
std::optional<MouseButton> ButtonFromSdl(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    default:
        return std::nullopt;
    }
}

Uint8 SdlFromButton(MouseButton button)
{
    switch (button) {
    case MouseButton::Left:
        return SDL_BUTTON_LEFT;
    case MouseButton::Middle:
        return SDL_BUTTON_MIDDLE;
    case MouseButton::Right:
        return SDL_BUTTON_RIGHT;
    }
    // Reached only by a value that is none of the cases above.
    return SDL_BUTTON_LEFT;
}

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a UTF-8
// character boundary.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // The text is longer than `limit` here, so text[end] can be read. It is the first byte left
    // out: while it continues a character (its top bits are 10), the cut moves back to where that
    // character starts. With a limit of 31 and a three-byte character starting at byte 30, byte 31
    // is a continuation and byte 30 is not, so the prefix is 30 bytes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

// Serves both directions. A button of SDL's that has no row here does not reach the game.
constexpr std::array<std::pair<PadButton, SDL_GameControllerButton>, 15> kPadButtons = {{
    {PadButton::A, SDL_CONTROLLER_BUTTON_A},
    {PadButton::B, SDL_CONTROLLER_BUTTON_B},
    {PadButton::X, SDL_CONTROLLER_BUTTON_X},
    {PadButton::Y, SDL_CONTROLLER_BUTTON_Y},
    {PadButton::Back, SDL_CONTROLLER_BUTTON_BACK},
    {PadButton::Guide, SDL_CONTROLLER_BUTTON_GUIDE},
    {PadButton::Start, SDL_CONTROLLER_BUTTON_START},
    {PadButton::LeftStick, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {PadButton::RightStick, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {PadButton::LeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {PadButton::RightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {PadButton::DpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {PadButton::DpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {PadButton::DpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {PadButton::DpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
}};

// Serves both directions, as kPadButtons does; the triggers are axes too, not buttons.
constexpr std::array<std::pair<PadAxis, SDL_GameControllerAxis>, 6> kPadAxes = {{
    {PadAxis::LeftX, SDL_CONTROLLER_AXIS_LEFTX},
    {PadAxis::LeftY, SDL_CONTROLLER_AXIS_LEFTY},
    {PadAxis::RightX, SDL_CONTROLLER_AXIS_RIGHTX},
    {PadAxis::RightY, SDL_CONTROLLER_AXIS_RIGHTY},
    {PadAxis::LeftTrigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {PadAxis::RightTrigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
}};

// SDL's axes run from -32768 to 32767 (triggers from 0).
constexpr float kAxisFull = 32767.0f;

std::optional<PadButton> PadButtonFromSdl(Uint8 button)
{
    for (const auto& [pad, sdl] : kPadButtons)
        if (sdl == button)
            return pad;
    return std::nullopt;
}

// A button without a row gives SDL's invalid value, -1. Stored in an event's byte field it becomes
// 255, which PadButtonFromSdl finds in no row.
SDL_GameControllerButton SdlFromPadButton(PadButton button)
{
    for (const auto& [pad, sdl] : kPadButtons)
        if (pad == button)
            return sdl;
    return SDL_CONTROLLER_BUTTON_INVALID;
}

std::optional<PadAxis> PadAxisFromSdl(Uint8 axis)
{
    for (const auto& [pad, sdl] : kPadAxes)
        if (sdl == axis)
            return pad;
    return std::nullopt;
}

SDL_GameControllerAxis SdlFromPadAxis(PadAxis axis)
{
    for (const auto& [pad, sdl] : kPadAxes)
        if (pad == axis)
            return sdl;
    return SDL_CONTROLLER_AXIS_INVALID;
}

// Clamping comes first so that the product fits 16 bits. 0.5 gives 16383.5, rounded to 16384, and
// -1 gives -32767, so -32768 is not produced. Translate divides by the same kAxisFull, which
// brings a value back to within a rounding step.
Sint16 SdlAxisValue(float value)
{
    return static_cast<Sint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * kAxisFull));
}

// SDL_Event is a union of differently sized structures: zeroing all of it leaves no stray bytes in
// the fields that a caller does not set. The type is written afterwards, or the clearing would
// wipe it.
SDL_Event BlankEvent(Uint32 type)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

}

// Opens the controller at a device index and returns its instance id, or -1 if it cannot be
// opened. The index is only a place in SDL's current list and may shift as devices come and go;
// the instance id stays with the pad while it is connected, and is what later events carry.
SDL_JoystickID Display::Impl::OpenPad(int deviceIndex)
{
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    // A pad that fails to open is logged and passed over, and the game goes on without it.
    if (pad == nullptr) {
        log.Warn(std::string("a game pad was plugged in but cannot be used: ") + SDL_GetError());
        return -1;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL may tell of a pad twice (plugged in as the pads started): it is opened once.
    if (!pads.emplace(id, pad).second)
        SDL_GameControllerClose(pad);
    // A repeated pad gives its id as well. SDL counts the opens of one controller, so the close
    // above drops just the extra one and the handle in `pads` stays usable.
    return id;
}

// Closes the controllers, then the simulated pad. That pad can be open twice, as a controller in
// `pads` and as the joystick in `virtualPad`, and both handles are given back before its device is
// detached.
void Display::Impl::ClosePads()
{
    for (const auto& [id, pad] : pads)
        SDL_GameControllerClose(pad);
    pads.clear();
    if (virtualPad != nullptr) {
        // The id is read while the handle is still open, as it is needed below to find the device
        // again.
        const SDL_JoystickID id = SDL_JoystickInstanceID(virtualPad);
        SDL_JoystickClose(virtualPad);
        virtualPad = nullptr;
        // SDL detaches by device index, which may have changed since the pad was attached, so the
        // current index is looked up by instance id.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
}

// Appends to `out` without clearing it. Device events also change `pads`, so a plugged-in pad is
// opened only when its event is translated.
void Display::Impl::Translate(const SDL_Event& event, std::vector<InputEvent>& out)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // In this event `which` is a device index; in the other pad events it is an instance id.
        // The game is given the instance id, so that later events can be matched to the pad.
        if (const SDL_JoystickID id = OpenPad(event.cdevice.which); id >= 0)
            out.emplace_back(PadDeviceEvent{id, true});
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // A pad that was not opened is not in `pads`, and its removal goes unreported. The id for
        // the event is taken from SDL's event because erasing makes `it` invalid.
        if (auto it = pads.find(event.cdevice.which); it != pads.end()) {
            SDL_GameControllerClose(it->second);
            pads.erase(it);
            out.emplace_back(PadDeviceEvent{event.cdevice.which, false});
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (const auto button = PadButtonFromSdl(event.cbutton.button))
            out.emplace_back(PadButtonEvent{event.cbutton.which, *button,
                                            event.type == SDL_CONTROLLERBUTTONDOWN});
        break;
    case SDL_CONTROLLERAXISMOTION:
        // Dividing by 32767 takes SDL's lowest value, -32768, slightly below -1, hence the clamp.
        if (const auto axis = PadAxisFromSdl(event.caxis.axis))
            out.emplace_back(PadAxisEvent{
                event.caxis.which, *axis,
                std::clamp(static_cast<float>(event.caxis.value) / kAxisFull, -1.0f, 1.0f)});
        break;
    case SDL_QUIT:
        out.emplace_back(QuitEvent{});
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        out.emplace_back(AppBackgroundEvent{});
        break;
    case SDL_APP_TERMINATING:
        out.emplace_back(AppTerminatingEvent{});
        break;
    case SDL_WINDOWEVENT:
        // SIZE_CHANGED comes for every change of size (RESIZED only for the player's), and the
        // data is in window coordinates.
        if (event.window.windowID == windowId &&
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Window coordinates times the scale are output pixels: at a scale of 1.5, a window of
            // 800 by 600 is reported as 1200 by 900.
            const float scale = Scale();
            out.emplace_back(
                WindowResizedEvent{static_cast<int>(std::lround(event.window.data1 * scale)),
                                   static_cast<int>(std::lround(event.window.data2 * scale))});
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The key is taken from the keycode, which follows the keyboard's layout, not from the
        // physical position. Repeats from a held key are passed on with their flag set, so the
        // game can tell them from a first press.
        out.emplace_back(KeyEvent{KeyFromSdl(event.key.keysym.sym), event.type == SDL_KEYDOWN,
                                  event.key.repeat != 0});
        break;
    case SDL_TEXTINPUT:
        out.emplace_back(TextInputEvent{event.text.text});
        break;
    case SDL_MOUSEMOTION: {
        const float scale = Scale();
        // Position and movement are scaled alike. The last field marks mouse events that SDL makes
        // out of touches, so that a touch reported both ways need not be acted on twice.
        out.emplace_back(MouseMoveEvent{static_cast<float>(event.motion.x) * scale,
                                        static_cast<float>(event.motion.y) * scale,
                                        static_cast<float>(event.motion.xrel) * scale,
                                        static_cast<float>(event.motion.yrel) * scale,
                                        event.motion.which == SDL_TOUCH_MOUSEID});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const auto button = ButtonFromSdl(event.button.button)) {
            const float scale = Scale();
            out.emplace_back(MouseButtonEvent{*button, event.type == SDL_MOUSEBUTTONDOWN,
                                              static_cast<float>(event.button.x) * scale,
                                              static_cast<float>(event.button.y) * scale,
                                              event.button.which == SDL_TOUCH_MOUSEID});
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // Fingers come in fractions of the window; the game works in output pixels. Snapping
        // to a 1/256 px grid undoes the float rounding of the fraction, so that a scripted
        // touch at (123.5, 61.25) comes back exactly there.
        const PixelSize size = Output();
        const auto w = static_cast<double>(size.width);
        const auto h = static_cast<double>(size.height);
        // The product is taken in double so that it adds no float rounding of its own. At a width
        // of 1920, 123.5 becomes a fraction whose float error is under a hundred-thousandth of a
        // pixel; times 256 that rounds to 31616, and 31616 / 256 is 123.5 again.
        const auto toPixels = [](float fraction, double extent) {
            return static_cast<float>(std::round(fraction * extent * kFingerGrid) / kFingerGrid);
        };
        const FingerPhase phase = event.type == SDL_FINGERDOWN ? FingerPhase::Down
                                  : event.type == SDL_FINGERUP ? FingerPhase::Up
                                                               : FingerPhase::Motion;
        out.emplace_back(FingerEvent{phase, event.tfinger.fingerId, toPixels(event.tfinger.x, w),
                                     toPixels(event.tfinger.y, h), toPixels(event.tfinger.dx, w),
                                     toPixels(event.tfinger.dy, h)});
        break;
    }
    default:
        break;
    }
}

// Adds to what `events` already holds and returns once SDL's queue is empty.
void Display::PollEvents(std::vector<InputEvent>& events)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // Shown, exposed, resized, moved to another screen: what the window shows may be
        // gone or stale, and the next frame is drawn whatever it holds.
        if (event.type == SDL_WINDOWEVENT)
            m_impl->shownKnown = false;
        m_impl->Translate(event, events);
    }
}

// True if SDL took the event into its queue; the game sees it at a later PollEvents. False if it
// was refused or cannot be expressed as an SDL event.
bool Display::PushEvent(const InputEvent& input)
{
    struct Pusher
    {
        // Borrowed for the length of the visit, for the window's id, scale and output size.
        Impl& impl;

        // SDL returns 1 for a queued event, 0 for one that an event filter dropped and a negative
        // number for an error; the last two both count as failure.
        static bool Push(SDL_Event& event) { return SDL_PushEvent(&event) == 1; }
        // Output pixels back to the window coordinates that SDL's mouse events carry.
        Sint32 ToWindow(float pixels) const
        {
            // Window coordinates are whole numbers, so a pixel may not come back exactly: at a
            // scale of 2, pixel 101 becomes 50.5, is rounded to 51 and returns as 102.
            return static_cast<Sint32>(std::lround(pixels / impl.Scale()));
        }

        bool operator()(const QuitEvent&) const
        {
            SDL_Event event = BlankEvent(SDL_QUIT);
            return Push(event);
        }
        // Only announces a size, given in output pixels; the window itself is not resized.
        bool operator()(const WindowResizedEvent& e) const
        {
            SDL_Event event = BlankEvent(SDL_WINDOWEVENT);
            // Translate ignores size changes of other windows, so without this id the event would
            // be lost.
            event.window.windowID = impl.windowId;
            event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            event.window.data1 = ToWindow(static_cast<float>(e.width));
            event.window.data2 = ToWindow(static_cast<float>(e.height));
            return Push(event);
        }
        bool operator()(const AppBackgroundEvent&) const
        {
            SDL_Event event = BlankEvent(SDL_APP_WILLENTERBACKGROUND);
            return Push(event);
        }
        bool operator()(const AppTerminatingEvent&) const
        {
            SDL_Event event = BlankEvent(SDL_APP_TERMINATING);
            return Push(event);
        }
        bool operator()(const KeyEvent& e) const
        {
            SDL_Event event = BlankEvent(e.down ? SDL_KEYDOWN : SDL_KEYUP);
            event.key.windowID = impl.windowId;
            event.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
            event.key.repeat = e.repeat ? 1 : 0;
            event.key.keysym.sym = SdlFromKey(e.key);
            // Filled in so that the event resembles a real key press; Translate reads only the
            // keycode.
            event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
            return Push(event);
        }
        bool operator()(const TextInputEvent& e) const
        {
            // SDL queues pushed text even with text input off, where a keyboard would type
            // nothing.
            if (SDL_IsTextInputActive() == SDL_FALSE)
                return false;
            std::string_view rest = e.text;
            // SDL's text field has a fixed size and ends with a zero byte, so one byte is kept
            // back for it. Longer text goes out as several events, cut between characters.
            constexpr std::size_t kCapacity = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
            while (!rest.empty()) {
                // A fresh event for each piece: its zeroed bytes end the text, and a short last
                // piece keeps nothing of the one before.
                SDL_Event event = BlankEvent(SDL_TEXTINPUT);
                event.text.windowID = impl.windowId;
                const std::size_t length = Utf8Prefix(rest, kCapacity);
                std::memcpy(event.text.text, rest.data(), length);
                rest.remove_prefix(length);
                // The pieces queued before a failure stay queued, so false can mean that part of
                // the text still arrives.
                if (!Push(event))
                    return false;
            }
            // Empty text also ends here, with nothing queued.
            return true;
        }
        bool operator()(const MouseMoveEvent& e) const
        {
            SDL_Event event = BlankEvent(SDL_MOUSEMOTION);
            event.motion.windowID = impl.windowId;
            // The touch id is what Translate turns back into `fromTouch`.
            event.motion.which = e.fromTouch ? SDL_TOUCH_MOUSEID : 0;
            event.motion.x = ToWindow(e.x);
            event.motion.y = ToWindow(e.y);
            // Movement is rounded apart from the position: at a scale of 2, a move of 0.8 pixels
            // becomes 0.4 and then 0, even if the position changes.
            event.motion.xrel = ToWindow(e.dx);
            event.motion.yrel = ToWindow(e.dy);
            return Push(event);
        }
        bool operator()(const MouseButtonEvent& e) const
        {
            SDL_Event event = BlankEvent(e.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
            event.button.windowID = impl.windowId;
            event.button.which = e.fromTouch ? SDL_TOUCH_MOUSEID : 0;
            event.button.button = SdlFromButton(e.button);
            event.button.state = e.down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = ToWindow(e.x);
            event.button.y = ToWindow(e.y);
            return Push(event);
        }
        bool operator()(const FingerEvent& e) const
        {
            const Uint32 type = e.phase == FingerPhase::Down ? SDL_FINGERDOWN
                                : e.phase == FingerPhase::Up ? SDL_FINGERUP
                                                             : SDL_FINGERMOTION;
            SDL_Event event = BlankEvent(type);
            const PixelSize size = impl.Output();
            // At least 1, so that an output without width or height does not cause a division by
            // zero.
            const auto w = static_cast<double>(std::max(size.width, 1));
            const auto h = static_cast<double>(std::max(size.height, 1));
            event.tfinger.touchId = kInjectedTouchId;
            event.tfinger.fingerId = e.fingerId;
            event.tfinger.windowID = impl.windowId;
            event.tfinger.x = static_cast<float>(e.x / w);
            event.tfinger.y = static_cast<float>(e.y / h);
            event.tfinger.dx = static_cast<float>(e.dx / w);
            event.tfinger.dy = static_cast<float>(e.dy / h);
            // A finger that has been lifted presses with nothing; otherwise the pressure is full.
            event.tfinger.pressure = e.phase == FingerPhase::Up ? 0.0f : 1.0f;
            return Push(event);
        }
        // Plugging a pad in takes a device (AttachVirtualPad): its event cannot be made up.
        bool operator()(const PadDeviceEvent&) const { return false; }
        bool operator()(const PadButtonEvent& e) const
        {
            SDL_Event event =
                BlankEvent(e.down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP);
            // Translate does not look the id up in `pads`, so buttons and axes can be pushed for a
            // pad that is not plugged in.
            event.cbutton.which = static_cast<SDL_JoystickID>(e.pad);
            event.cbutton.button = static_cast<Uint8>(SdlFromPadButton(e.button));
            event.cbutton.state = e.down ? SDL_PRESSED : SDL_RELEASED;
            return Push(event);
        }
        bool operator()(const PadAxisEvent& e) const
        {
            SDL_Event event = BlankEvent(SDL_CONTROLLERAXISMOTION);
            event.caxis.which = static_cast<SDL_JoystickID>(e.pad);
            event.caxis.axis = static_cast<Uint8>(SdlFromPadAxis(e.axis));
            // Values outside -1 to 1 are clamped, not refused.
            event.caxis.value = SdlAxisValue(e.value);
            return Push(event);
        }
    };
    // The call is resolved for each alternative of InputEvent, so a new kind of event needs an
    // overload in Pusher before this compiles.
    return std::visit(Pusher{*m_impl}, input);
}

// Plugs the pad in as a device, so it takes the path of a real one: SDL announces it, and the next
// polls open it and report it. On failure returns false with the reason in `lastError`.
bool Display::AttachVirtualPad()
{
    if (!m_impl->padsStarted) {
        m_impl->lastError = "game pads cannot be used on this machine";
        return false;
    }
    // There is one handle for the simulated pad; a second attach would overwrite it and leave the
    // first device with no way to be detached.
    if (m_impl->virtualPad != nullptr) {
        m_impl->lastError = "a simulated pad is plugged in already";
        return false;
    }
    SDL_VirtualJoystickDesc desc;
    // Cleared so that the optional callbacks and other fields left unset below are null or zero.
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Room for all of SDL's controller axes and buttons, so that their numbers can be used
    // directly as the joystick's in the two setters below.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Simulated pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // Setting buttons and axes needs an open joystick. This handle is separate from the controller
    // that OpenPad opens once the device is announced.
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (joystick == nullptr) {
        // The message is built before the detach below, which could replace SDL's last error.
        m_impl->lastError = std::string("cannot plug in a simulated pad: ") + SDL_GetError();
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        return false;
    }
    m_impl->virtualPad = joystick;
    return true;
}

// Changes the device's state instead of queueing an event: SDL notices the change when it next
// updates its joysticks, and the press then arrives through PollEvents. False when no simulated
// pad is attached or SDL refuses.
bool Display::SetVirtualPadButton(PadButton button, bool down)
{
    return m_impl->virtualPad != nullptr &&
           SDL_JoystickSetVirtualButton(m_impl->virtualPad, SdlFromPadButton(button),
                                        down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

// Works as SetVirtualPadButton does, with the value clamped and scaled by SdlAxisValue.
bool Display::SetVirtualPadAxis(PadAxis axis, float value)
{
    return m_impl->virtualPad != nullptr &&
           SDL_JoystickSetVirtualAxis(m_impl->virtualPad, SdlFromPadAxis(axis),
                                      SdlAxisValue(value)) == 0;
}

// Unplugs the simulated pad; false if there is none or SDL does not detach it. A controller opened
// for it stays in `pads` until the removal event is polled.
bool Display::DetachVirtualPad()
{
    SDL_Joystick* joystick = m_impl->virtualPad;
    if (joystick == nullptr)
        return false;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    // Forgotten before the outcome is known, so a new pad can be attached even if the detach
    // fails.
    m_impl->virtualPad = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return SDL_JoystickDetachVirtual(i) == 0;
    return false;
}

// Until this is called, or after StopTextInput, PushEvent refuses text. On phones it can also
// bring up the on-screen keyboard.
void Display::StartTextInput()
{
    SDL_StartTextInput();
}

void Display::StopTextInput()
{
    SDL_StopTextInput();
}

}
