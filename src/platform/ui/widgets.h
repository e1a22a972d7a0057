#pragma once

#include "platform/content/assets.h"
#include "platform/content/registry.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/input/window_events.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class UISystem;

/// The root of a screen-space UI ("Canvas" in content): its UI objects are its descendants. The
/// canvas covers the whole output; its children are laid out in reference pixels, which the
/// canvas scales to the output so that one layout fits a desktop window and a phone alike.
class Canvas : public Component
{
public:
    /// The screen size the layout was drawn for, reference pixels; both sides above 0.
    Vec2 referenceSize{1280.0f, 720.0f};
    /// How the scale follows the output: 0 scales by width (output width ÷ reference width), 1
    /// by height, values between blend the two geometrically (0.5: the square root of their
    /// product), so that a wide phone neither crops nor shrinks the layout too far.
    float match = 0.5f;
    /// Drawing order between canvases: a higher order draws on top and takes input first;
    /// equal orders go by creation.
    int order = 0;
    /// When set, the images of its hidden objects (a dialog shown at the end of a race) are
    /// decoded and scaled as it is first drawn, at the size they would be drawn at, so that
    /// showing them later decodes nothing; left unset, they are made when first shown.
    bool prepareHidden = false;

    /// Output pixels per reference pixel for an output of `screen` pixels.
    float ScaleFor(Vec2 screen) const;

    /// Joins the world's UI system (if it has one), which then lays it out, draws it and routes
    /// input to it while it is active.
    void OnCreate() override;
};

/// The rectangle of a UI object ("UIRect" in content). The object's local position is the
/// offset in reference pixels from the anchor point to the pivot; its local rotation (degrees,
/// counter-clockwise: a larger angle turns a needle counter-clockwise) turns the rectangle and
/// its children about the pivot; its local scale scales both. Depth (z) is ignored.
///
/// A UI object without a UIRect takes its parent's rectangle (moved, turned and scaled by its
/// own transform), so plain grouping objects need none.
class UIRect : public Component
{
public:
    /// The point of the parent's rectangle the object hangs from, as a fraction of it from its
    /// bottom left corner, y up: (0, 0) keeps it at the bottom left whatever the screen.
    Vec2 anchor{0.5f, 0.5f};
    /// The point of this rectangle that sits at anchor + position, as a fraction from its
    /// bottom left corner, y up; also the centre of its rotation.
    Vec2 pivot{0.5f, 0.5f};
    /// Width and height, reference pixels, before the object's scale.
    Vec2 size{100.0f, 100.0f};

    /// The output pixels the rectangle covers as of the last layout: the axis-aligned box
    /// around it, rotation included, with (x, y) its top left corner measured from the top left
    /// of the output, y down (as Display draws). Empty when the object was hidden or outside a
    /// canvas at that layout.
    RectPx ScreenRect() const;
    /// The rectangle's corners in output pixels, origin bottom left, y up (as Input gives
    /// points): bottom left, bottom right, top right, top left of the rectangle itself, so
    /// they follow its rotation.
    std::array<Vec2, 4> ScreenCorners() const;
    /// The pivot's position in output pixels, origin bottom left, y up.
    Vec2 ScreenPivot() const;
    /// True when the point (output pixels, origin bottom left, y up, as Input gives it) lies
    /// inside the rotated rectangle as of the last layout; false while the object is hidden.
    bool Contains(Vec2 screenPoint) const;
    /// Where a point (output pixels, y up) falls in the rectangle, along the rectangle's own
    /// turned axes, as a fraction from its bottom left corner: 0 to 1 inside. Nothing while the
    /// rectangle is not placed or has no area.
    std::optional<Vec2> Fraction(Vec2 screenPoint) const;
    /// True when the last layout placed the rectangle (the object was shown, under a canvas).
    bool Placed() const { return m_placed; }

private:
    friend class UISystem;
    // Where the pivot lands (pixels, y up) and the screen vectors of one reference pixel along
    // the rectangle's own x and y axes: a point (a, b) in reference pixels from the pivot is
    // at origin + a * axisX + b * axisY.
    Vec2 m_origin;
    Vec2 m_axisX;
    Vec2 m_axisY;
    Vec2 m_lo;
    Vec2 m_hi;
    bool m_placed = false;
};

/// A picture or a filled rectangle filling its object's UIRect ("UIImage" in content). A panel
/// is a UIImage on an object with children, which draw over it.
class UIImage : public Component
{
public:
    /// The picture, stretched over the rectangle; empty: the rectangle is filled with `color`.
    ImageRef image;
    /// Multiplies the picture's colour and opacity (the fill colour without a picture).
    Color color;
};

/// A text drawn inside its object's UIRect ("Label" in content), centred up and down. The game
/// writes `text` directly; the next drawn frame shows it. Texts do not turn with the object.
class Label : public Component
{
public:
    /// UTF-8; '\n' breaks lines. A text wider than the rectangle overflows it, unless `wrap`.
    std::string text;
    /// Em height, reference pixels (scaled with the canvas and the object's scale), 1 to 512.
    int fontSize = 32;
    Color color;
    /// "left", "center" or "right": where the text sits across the rectangle.
    std::string align = "center";
    /// Bold type.
    bool bold = false;
    /// Lines longer than the rectangle is wide break at spaces, and a path too long for a line
    /// after its slashes (a status line of any length).
    bool wrap = false;
};

/// One line of a UIGraph: a curve through its points, or a mark from one point to another.
struct GraphLine
{
    /// In the line's own units, which `min` and `max` place on the graph's rectangle.
    std::vector<Vec2> points;
    /// The units at the rectangle's bottom left corner and at its top right corner; a point
    /// beyond them is drawn at the rectangle's edge.
    Vec2 min{0.0f, 0.0f};
    Vec2 max{1.0f, 1.0f};
    Color color;
    /// Reference pixels, scaled with the canvas as the rectangle is.
    float width = 2.0f;

    /// Where `point` falls in the rectangle, as a fraction from its bottom left corner, held
    /// to 0..1 (the middle of a range that is empty along an axis).
    Vec2 Fraction(Vec2 point) const;
};

/// A chart inside its object's UIRect ("UIGraph" in content): lines the game sets in code (a
/// run's curves, the marks across them), each with units of its own, drawn over the object's
/// UIImage and under its children (the chart's labels), in the order of `lines`. The rectangle
/// should stay upright: the lines follow a turn, but their width is reckoned upright.
class UIGraph : public Component
{
public:
    std::vector<GraphLine> lines;
};

/// `text` with a line break in place of the space before each word that would take its line
/// past `width`, as `widthOf` measures a line; a word wider than `width` with slashes in it (a
/// file's path) breaks after them, its pieces filling the lines as words do, another keeps a
/// line of its own, and breaks already in the text stay.
std::string WrapText(std::string_view text, float width,
                     const std::function<float(std::string_view)>& widthOf);

/// A call of one public operation of a component, made by a UI control ({"target": "HUD",
/// "component": "race_hud", "operation": "SetGas", "arg": true} in content). The loader
/// checks that the target has the component, that the operation exists and that `arg` fits
/// it. A button passes `arg`; a slider and a text field pass their own value instead.
struct UIBinding
{
    /// The object whose component is called.
    ObjectRef target;
    /// The registered type name of that component.
    std::string component;
    /// The operation, from the registry; nullptr calls nothing.
    const OperationInfo* operation = nullptr;
    /// The fixed argument; std::monostate for an operation that takes none.
    OperationArg arg;

    /// Calls the operation on the target's first component of type `component` with `value`.
    /// False, with nothing called, when the target is gone, has no such component, there is no
    /// operation or `value` is not of the kind the operation takes.
    bool Call(const OperationArg& value) const;
};

/// The UI objects that take pointer input; the UI system routes presses to the topmost one
/// under the point and keeps sending that pointer's moves and release to it.
class UIControl : public Component
{
public:
    /// An ordinary pointer: the mouse, or one finger by its id.
    struct Pointer
    {
        bool mouse = false;
        std::int64_t finger = 0;
        friend bool operator==(const Pointer&, const Pointer&) = default;
        friend auto operator<=>(const Pointer&, const Pointer&) = default;
    };

protected:
    friend class UISystem;
    /// A pointer went down on the control at `point` (output pixels, y up); false to ignore
    /// it, so that it is not captured.
    virtual bool PointerDown(Pointer pointer, Vec2 point) = 0;
    /// The capturing pointer moved to `point`.
    virtual void PointerMove(Pointer pointer, Vec2 point) = 0;
    /// The capturing pointer went up at `point`; `inside` tells whether it is still over the
    /// control. Also when the control is let go of otherwise (hidden while held, or the game
    /// stops hearing the player): then `inside` is false.
    virtual void PointerUp(Pointer pointer, Vec2 point, bool inside) = 0;
    /// Runs `bindings` with their own arguments, or all with `value` when it is given; warns
    /// once per control about bindings that cannot be called.
    void Run(const std::vector<UIBinding>& bindings, const OperationArg* value = nullptr);

private:
    bool m_warned = false;
};

/// A control that calls operations when pressed and released ("Button" in content). A press
/// (a pointer or a touch going down inside it) runs onPress; its release runs onRelease, and
/// onClick too if the pointer is still inside. A button held while it is hidden lets go as if
/// the pointer had slid off it: onRelease runs, onClick does not. While held, a UIImage on the same
/// object draws tinted by pressedTint.
class Button : public UIControl
{
public:
    std::vector<UIBinding> onClick;
    std::vector<UIBinding> onPress;
    std::vector<UIBinding> onRelease;
    /// A button that is not interactable ignores presses, but still covers controls beneath.
    bool interactable = true;
    /// Multiplies the colour of the object's UIImage while the button is held.
    Color pressedTint{0.8f, 0.8f, 0.8f, 1.0f};
    /// The control the keys' and the pads' focus starts on when its screen comes up and the
    /// focus was on none of its controls before (the main menu's race control, a shop's buy).
    bool firstFocus = false;
    /// The child (a path under the button) shown over it while it can do nothing, as an arrow
    /// at the end of its list: while that child is shown, the focus cannot come to the button.
    std::string shade;

    /// True while a pointer holds the button down (and it is shown).
    bool Held() const;
    /// The pointer holding the button down, while Held() (nothing for a scripted press without
    /// a UI system). The pointer may stay down after the button hides and lets go of it: Input
    /// tells when it lifts.
    std::optional<Pointer> Holder() const { return Held() ? m_holder : std::nullopt; }
    /// A scripted press, as a player's finger would make it: a touch goes down at the button's
    /// centre through the display's event queue (so it arrives with the next frame's events
    /// and hits whatever lies on top there). Without a display the touch goes to the UI system
    /// at once; without a UI system onPress runs at once. A second Press before Release does
    /// nothing.
    void Press();
    /// Lifts the touch of the scripted Press at the same point; does nothing without one.
    void Release();
    /// Press, then Release: a tap.
    void Click();

protected:
    bool PointerDown(Pointer pointer, Vec2 point) override;
    void PointerMove(Pointer, Vec2) override {}
    void PointerUp(Pointer pointer, Vec2 point, bool inside) override;

private:
    std::optional<Pointer> m_holder;
    // The scripted press: where its touch went down (pixels, y up), while it is down.
    std::optional<Vec2> m_scriptedAt;
    // A scripted press without a UI system to route it.
    bool m_directHold = false;
};

/// A value between two limits set by dragging along the control's rectangle from left to right
/// ("Slider" in content). A press jumps to the pointed value and a drag follows the pointer;
/// each change the player makes is clamped to [minValue, maxValue], snapped to `step` and then
/// passed to onChange. A child named "Handle" with a UIRect is moved along: its anchor's x is
/// set to the value's fraction of the range. A child named "Fill" with a UIRect (anchored and
/// pivoted at its left) is as wide as that fraction of the slider.
class Slider : public UIControl
{
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    /// The value moves in steps of this size from minValue; 0: continuously.
    float step = 0.0f;
    /// The furthest the player can take the value: a drag stops at the last step at or below
    /// it, so the knob never shows what the game would refuse (below minValue the knob does
    /// not move). The game sets it (a stake stops at the balance); no limit unless it does.
    /// Code's own SetValueWithoutNotify is not held to it.
    float playerMax = std::numeric_limits<float>::infinity();
    /// Each binding takes a float: the new value.
    std::vector<UIBinding> onChange;

    /// Brings a value from content into the range (no handler runs).
    void OnCreate() override;
    /// Shows `v` (clamped and snapped) without calling any handler: code that fills the
    /// controls from the game's state.
    void SetValueWithoutNotify(float v);
    /// Sets `v` as a player's drag would: clamped, snapped and held to playerMax, then, if the
    /// value changed, onChange runs with it.
    void SetValueFromPlayer(float v);
    /// The value's place in the range, 0 at minValue to 1 at maxValue.
    float Fraction() const;

protected:
    bool PointerDown(Pointer pointer, Vec2 point) override;
    void PointerMove(Pointer pointer, Vec2 point) override;
    void PointerUp(Pointer, Vec2, bool) override {}

private:
    float Fit(float v) const;
    // Fit, then held to playerMax.
    float FitForPlayer(float v) const;
    void DragTo(Vec2 point);
};

/// A line of text the player types ("TextField" in content). A tap focuses it (and turns on
/// the keyboard); typed text is appended up to maxLength characters, Backspace removes the last
/// character, each change runs onChange with the new text, and Return runs onSubmit and ends
/// the focus. A tap anywhere else ends it too. The text shows in the Label of the field's child
/// named "Text", followed by a caret while focused.
class TextField : public UIControl
{
public:
    std::string text;
    /// At most this many characters (not bytes) of UTF-8.
    int maxLength = 32;
    /// Each binding takes a string: the new text.
    std::vector<UIBinding> onChange;
    /// Each binding takes a string: the text as submitted.
    std::vector<UIBinding> onSubmit;

    /// True while typed text goes to this field.
    bool Focused() const;
    /// Shows `t` (cut to maxLength characters) without calling any handler.
    void SetTextWithoutNotify(std::string t);
    /// Appends `typed` as the player's typing would (up to maxLength), then runs onChange if
    /// the text changed.
    void TypeText(std::string typed);
    /// Runs onSubmit with the text, as Return does.
    void Submit();

protected:
    bool PointerDown(Pointer pointer, Vec2 point) override;
    void PointerMove(Pointer, Vec2) override {}
    void PointerUp(Pointer, Vec2, bool) override {}

private:
    friend class UISystem;
    void Backspace();
};

/// Registers Canvas, UIRect, UIImage, Label, UIGraph, Button (operations Press, Release, Click),
/// Slider (SetValueWithoutNotify, SetValueFromPlayer) and TextField (SetTextWithoutNotify,
/// TypeText, Submit) with their fields, named as the members, and the load-time checks of their
/// values and bindings. `registry` must outlive every load.
void RegisterUIComponents(ComponentRegistry& registry);

/// Reads a binding ({"target", "component", "operation", optional "arg"}) and checks that the
/// target holds the component, the operation exists and `arg`, when given, fits its argument.
/// Whether an argument must be given is the control's check (a button needs one for an
/// operation that takes one; sliders and text fields give none).
template <> struct FieldCodec<UIBinding>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(UIBinding&, const InstanceContext&)>& b);
    static std::string Print(const UIBinding& binding);
};

}
