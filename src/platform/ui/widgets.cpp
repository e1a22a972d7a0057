/*
 * Drives the UI widgets at run time and describes them to the content loader. Pointer input and
 * scripted calls reach Button, Slider and TextField, which hand their events to UIControl::Run,
 * and that calls each bound operation on a component of the target object. Bindings begin as
 * content: FieldCodec<UIBinding> checks the names and the argument, then produces a function that
 * fills in a binding for an instance. The checks installed by RegisterUIComponents compare each
 * operation's argument with what the control passes. Layout, focus and injected touches go through
 * the world's UISystem, looked up at each use because a world may have none.
 */
#include "platform/ui/widgets.h"

#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/ui/ui_shared.h"
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>

namespace platform {

using namespace ui_detail;

namespace {

// The phrases carry their own article so that they fit after "takes" or "passes" in a message, as
// in "a slider passes a float to its operations".
const char* KindName(ArgKind kind)
{
    switch (kind) {
    case ArgKind::None:
        return "no argument";
    case ArgKind::Bool:
        return "a bool";
    case ArgKind::Int:
        return "an int";
    case ArgKind::Float:
        return "a float";
    case ArgKind::String:
        return "a string";
    }
    // Reached only by a value outside the listed kinds; the switch has no default case.
    return "?";
}

// The match is exact and nothing is converted: an int held in `value` does not fit an operation
// that takes a float.
bool Fits(ArgKind kind, const OperationArg& value)
{
    switch (kind) {
    case ArgKind::None:
        return std::holds_alternative<std::monostate>(value);
    case ArgKind::Bool:
        return std::holds_alternative<bool>(value);
    case ArgKind::Int:
        return std::holds_alternative<int>(value);
    case ArgKind::Float:
        return std::holds_alternative<float>(value);
    case ArgKind::String:
        return std::holds_alternative<std::string>(value);
    }
    return false;
}

// Calls the binding; nullptr on success, otherwise why nothing was called.
const char* CallBinding(const UIBinding& binding, const OperationArg& value)
{
    // The order matters: `operation` is dereferenced further down, and the component can be looked
    // up only on a live target. Target and component are found again on each call, so a binding
    // whose object has gone turns into a reported reason.
    if (!binding.operation)
        return "it names no operation";
    Object* target = binding.target.Get();
    if (!target)
        return "its target is gone";
    Component* component = target->GetByTypeName(binding.component);
    if (!component)
        return "its target has no such component";
    // The operation receives the variant as it is, so a value of another kind has to be stopped
    // before the call.
    if (!Fits(binding.operation->arg, value))
        return "the argument is of the wrong kind";
    binding.operation->call(*component, value);
    return nullptr;
}

// The bytes of the first `characters` characters of `s`.
std::size_t Utf8Prefix(std::string_view s, std::size_t characters)
{
    // Bytes of the form 10xxxxxx continue a character, and any other byte starts one. The loop
    // stops at the start of the first character too many, so a cut never splits a character. For
    // the bytes C3 A9 31 and one character it passes C3 and A9, stops at 31 and returns 2. A
    // string with fewer characters gives its whole size.
    std::size_t i = 0;
    std::size_t seen = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == characters)
                break;
            ++seen;
        }
    }
    return i;
}

}

float Canvas::ScaleFor(Vec2 screen) const
{
    // Written as a negated test so that NaN also lands here. The logarithms below need a positive
    // ratio, which this ensures for ordinary sizes.
    if (!(referenceSize.x > 0.0f && referenceSize.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f))
        return 1.0f;
    // Blending the logarithms makes doubling and halving cancel out, which a plain average of the
    // ratios would not do. With a 1920x1080 reference on a 3840x1080 screen the ratios are 2 and
    // 1: `match` 0 gives 2, 1 gives 1, and 0.5 gives exp(0.347), about 1.41.
    const float byWidth = std::log(screen.x / referenceSize.x);
    const float byHeight = std::log(screen.y / referenceSize.y);
    return std::exp(Lerp(byWidth, byHeight, Clamp(match, 0.0f, 1.0f)));
}

void Canvas::OnCreate()
{
    if (UISystem* ui = GetWorld().FindService<UISystem>())
        ui->Join(*this);
}

RectPx UIRect::ScreenRect() const
{
    // An unplaced rect answers with an empty rectangle, since its corners hold no layout result
    // yet.
    if (!m_placed)
        return {};
    // The axes may be rotated, so the result is the upright box around all four corners and can be
    // larger than the rect itself.
    const std::array<Vec2, 4> c = ScreenCorners();
    float x0 = c[0].x;
    float x1 = c[0].x;
    float y0 = c[0].y;
    float y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Corners measure y upwards while the result measures it down from the top of the screen, so
    // the upper edge `y1` becomes the rectangle's y. On a screen 1080 high, corners from y 100 to
    // 300 give y 780 and height 200.
    const UISystem* ui = Owner().GetWorld().FindService<UISystem>();
    const float height = ui ? static_cast<float>(ui->ScreenSize().height) : 0.0f;
    return {x0, height - y1, x1 - x0, y1 - y0};
}

// The extents `m_lo` and `m_hi` are measured from `m_origin` along the two axes. The corners go
// round the rect, so entries 0 and 2 are opposite; Button::Press relies on this to find the
// centre.
std::array<Vec2, 4> UIRect::ScreenCorners() const
{
    auto at = [this](float a, float b) { return m_origin + m_axisX * a + m_axisY * b; };
    return {at(m_lo.x, m_lo.y), at(m_hi.x, m_lo.y), at(m_hi.x, m_hi.y), at(m_lo.x, m_hi.y)};
}

Vec2 UIRect::ScreenPivot() const
{
    return m_origin;
}

bool UIRect::Contains(Vec2 screenPoint) const
{
    return Inside01(Fraction(screenPoint));
}

// Gives the point's position relative to the rect's extents, or nothing before placement.
// Slider::DragTo ignores a drag when it gets nothing.
std::optional<Vec2> UIRect::Fraction(Vec2 screenPoint) const
{
    if (!m_placed)
        return std::nullopt;
    return FractionOf(m_origin, m_axisX, m_axisY, m_lo, m_hi, screenPoint);
}

bool UIBinding::Call(const OperationArg& value) const
{
    return CallBinding(*this, value) == nullptr;
}

// A null `value` means that each binding supplies its own stored argument, as with a button.
// Otherwise all bindings receive the control's value and their stored arguments are ignored.
void UIControl::Run(const std::vector<UIBinding>& bindings, const OperationArg* value)
{
    // By index: an operation may change the list it was called from.
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const UIBinding& binding = bindings[i];
        const char* problem = CallBinding(binding, value ? *value : binding.arg);
        // A failed binding does not stop the ones after it. Only the first failure is logged while
        // `m_warned` stays set, so a slider being dragged does not fill the log.
        if (problem && !m_warned) {
            m_warned = true;
            GetWorld().GetLog().Warn(
                Owner().Path() + ": the control cannot call " + binding.component + "." +
                (binding.operation ? binding.operation->name : std::string("?")) + " on " +
                (binding.target ? binding.target->Path() : std::string("its target")) + ": " +
                problem);
        }
    }
}

// A button on an inactive object reads as not held even while the hold itself is still recorded.
bool Button::Held() const
{
    return (m_holder || m_directHold) && Owner().Active();
}

bool Button::PointerDown(Pointer pointer, Vec2)
{
    // One hold at a time: a second finger, or a touch during a direct scripted hold, is refused
    // and does not run `onPress` again.
    if (!interactable || m_holder || m_directHold)
        return false;
    // Recorded before the operations run, so that Held() already reflects the press for them and a
    // nested press is refused.
    m_holder = pointer;
    Run(onPress);
    return true;
}

void Button::PointerUp(Pointer, Vec2, bool inside)
{
    // The hold ends before any operation runs, so an `onRelease` operation may start a new press.
    // `onClick` comes after `onRelease`, and only when the pointer was let go inside.
    m_holder.reset();
    Run(onRelease);
    if (inside)
        Run(onClick);
}

// Simulates a touch that lasts until Release. With a UISystem the touch is injected at the
// button's centre; without one the button holds itself through `m_directHold` and runs its
// operations directly. A second Press before Release does nothing.
void Button::Press()
{
    if (m_scriptedAt || m_directHold)
        return;
    UISystem* ui = GetWorld().FindService<UISystem>();
    if (!ui) {
        m_directHold = true;
        Run(onPress);
        return;
    }
    // The touch lands where the button is now, also when the script just showed it.
    ui->Layout();
    const UIRect* rect = Owner().Get<UIRect>();
    if (!rect || !rect->Placed()) {
        GetWorld().GetLog().Warn(Owner().Path() +
                                 ": a scripted press of a button that is not shown does nothing");
        return;
    }
    const std::array<Vec2, 4> c = rect->ScreenCorners();
    // Set only once the button is known to be placed. After a refused press it stays empty, so the
    // matching Release does nothing either.
    m_scriptedAt = (c[0] + c[2]) * 0.5f;
    ui->Inject(*this, true, *m_scriptedAt);
}

void Button::Release()
{
    // No UISystem was there to route the press, so this plays the pointer's part: release first,
    // then click, in the order PointerUp uses for a release inside.
    if (m_directHold) {
        m_directHold = false;
        Run(onRelease);
        Run(onClick);
        return;
    }
    if (!m_scriptedAt)
        return;
    // The touch is lifted where it was put down, even if the button has moved since. The point is
    // copied and cleared before injecting, so a Press made during the injection is not mistaken
    // for a repeat.
    const Vec2 at = *m_scriptedAt;
    m_scriptedAt.reset();
    if (UISystem* ui = GetWorld().FindService<UISystem>())
        ui->Inject(*this, false, at);
}

void Button::Click()
{
    // Without a UISystem this runs `onPress`, `onRelease` and `onClick` in that order. If a
    // scripted hold is already under way, Press is ignored and Release ends that earlier hold.
    Press();
    Release();
}

// Brings the starting value into range and onto a step without running `onChange`.
void Slider::OnCreate()
{
    value = Fit(value);
}

// Applies the range and the step but not `playerMax`, which limits only the player's changes.
void Slider::SetValueWithoutNotify(float v)
{
    value = Fit(v);
}

void Slider::SetValueFromPlayer(float v)
{
    // A small drag often snaps back to the current step; returning then keeps `onChange` from
    // repeating the same value.
    const float next = FitForPlayer(v);
    if (next == value)
        return;
    value = next;
    // A copy of the new value, so all bindings receive the same number even if one of them moves
    // the slider again.
    const OperationArg arg = value;
    Run(onChange, &arg);
}

// Where `value` lies between the two ends, whichever of them is larger. From 10 to 30, a value of
// 15 gives 0.25. Equal ends give 0 instead of a division by zero.
float Slider::Fraction() const
{
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    return hi > lo ? Clamp((value - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
}

// Steps are counted from the lower end, and the clamp comes last because rounding can overshoot.
// From 0 to 10 with step 4, a value of 9 is 2.25 steps and becomes 8, while 10 is 2.5 steps,
// rounds to 12 and is clamped to 10. So the upper end can be reached even when it is not a whole
// number of steps away. NaN or infinity keeps the current value.
float Slider::Fit(float v) const
{
    if (!std::isfinite(v))
        return value;
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    if (step > 0.0f)
        v = lo + std::round((v - lo) / step) * step;
    return Clamp(v, lo, hi);
}

// Like Fit, but the result does not pass `playerMax`. From 0 to 10 with step 4 and a limit of 7, a
// drag to 9 is first cut to 7, snaps up to 8, and then drops one step to 4.
float Slider::FitForPlayer(float v) const
{
    if (!std::isfinite(v))
        return value;
    float fitted = Fit(std::min(v, playerMax));
    // Snapping may round up past the limit: the step below it is the last one allowed.
    if (fitted > playerMax && step > 0.0f)
        fitted = Fit(fitted - step);
    // A limit below the whole range leaves the knob where it is.
    return fitted > playerMax ? value : fitted;
}

bool Slider::PointerDown(Pointer, Vec2 point)
{
    DragTo(point);
    return true;
}

void Slider::PointerMove(Pointer, Vec2 point)
{
    DragTo(point);
}

void Slider::DragTo(Vec2 point)
{
    const UIRect* rect = Owner().Get<UIRect>();
    const std::optional<Vec2> f = rect ? rect->Fraction(point) : std::nullopt;
    // Only the horizontal position counts. A drag may run past the rect, so a fraction of 1.3 is
    // held at 1 and gives `maxValue`.
    if (f)
        SetValueFromPlayer(Lerp(minValue, maxValue, Clamp(f->x, 0.0f, 1.0f)));
}

bool TextField::Focused() const
{
    const UISystem* ui = GetWorld().FindService<UISystem>();
    return ui && ui->FocusedField() == this;
}

void TextField::SetTextWithoutNotify(std::string t)
{
    // The limit counts characters, not bytes. A negative `maxLength` is raised to 0 first, since
    // it would turn into a huge number as an unsigned size.
    t.resize(Utf8Prefix(t, static_cast<std::size_t>(std::max(maxLength, 0))));
    text = std::move(t);
}

// Appends as much as still fits and drops the rest. With `maxLength` 5 and the text "abc", typing
// "wxyz" adds "wx". When nothing fits, `onChange` does not run.
void TextField::TypeText(std::string typed)
{
    const auto limit = static_cast<std::size_t>(std::max(maxLength, 0));
    const std::size_t length = Utf8Length(text);
    // The comparison keeps the unsigned subtraction from wrapping round when the text is already
    // longer than the limit.
    const std::size_t room = length < limit ? limit - length : 0;
    typed.resize(Utf8Prefix(typed, room));
    if (typed.empty())
        return;
    text += typed;
    const OperationArg arg = text;
    Run(onChange, &arg);
}

void TextField::Submit()
{
    const OperationArg arg = text;
    Run(onSubmit, &arg);
    // Focus is checked after the operations have run, because one of them may have moved it to
    // another field, which must then keep it.
    if (UISystem* ui = GetWorld().FindService<UISystem>(); ui && ui->FocusedField() == this)
        ui->Focus(nullptr);
}

void TextField::Backspace()
{
    if (text.empty())
        return;
    // Walks back over continuation bytes to the start of the last character and cuts there. For
    // the bytes 61 C3 A9 it goes from A9 to C3 and leaves 61.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    const OperationArg arg = text;
    Run(onChange, &arg);
}

bool TextField::PointerDown(Pointer, Vec2)
{
    if (UISystem* ui = GetWorld().FindService<UISystem>())
        ui->Focus(this);
    return false;
}

// Checks a binding once and leaves in `b` a function that fills it in for an instance. On any
// problem it reports the offending node, returns false and leaves `b` untouched.
bool FieldCodec<UIBinding>::Read(const ContentNode& n, LoadContext& ctx,
                                 std::function<void(UIBinding&, const InstanceContext&)>& b)
{
    if (!n.IsObject()) {
        n.Expected("a binding: an object with \"target\", \"component\", \"operation\" and, if "
                   "it takes one, \"arg\"");
        return false;
    }
    bool ok = true;
    // All three keys are examined before giving up, so one load reports every missing or mistyped
    // one.
    for (const char* key : {"target", "component", "operation"}) {
        const ContentNode* value = n.Get(key);
        if (!value) {
            n.Problem(std::string("a binding needs \"") + key + "\"");
            ok = false;
        } else if (!value->IsString()) {
            value->Expected(std::string_view(key) == "target" ? "an object path" : "a name");
            ok = false;
        }
    }
    if (!ok)
        return false;
    const std::string target = n.Get("target")->AsString();
    const std::string component = n.Get("component")->AsString();
    const std::string operationName = n.Get("operation")->AsString();
    const ComponentType* type = ctx.Registry().Find(component);
    if (!type) {
        n.Get("component")->Problem("unknown component type " + Quoted(component));
        return false;
    }
    const OperationInfo* operation = type->FindOperation(operationName);
    if (!operation) {
        n.Get("operation")->Problem(component + " has no operation " + Quoted(operationName));
        return false;
    }
    ctx.RequirePath(*n.Get("target"), target, component);

    // Stays empty when the content gives no "arg". That is not an error here, because a slider or
    // text field passes its own value; BindingCheck reports it for buttons.
    OperationArg arg;
    if (const ContentNode* given = n.Get("arg")) {
        const std::string takes = " (" + operationName + " takes " + KindName(operation->arg) + ")";
        switch (operation->arg) {
        case ArgKind::None:
            given->Problem(operationName + " takes no argument: remove \"arg\"");
            return false;
        case ArgKind::Bool:
            if (!given->IsBool()) {
                given->Expected("true or false" + takes);
                return false;
            }
            arg = given->AsBool();
            break;
        case ArgKind::Int: {
            const double d = given->IsNumber() ? given->AsNumber() : 0.5;
            // The range is tested before the cast, since converting a double outside the range of
            // int is undefined. 3.0 is accepted as 3, while 3.5 and NaN fail the comparison with
            // their own floor. The 0.5 above is only a placeholder and is never stored.
            if (!given->IsNumber() || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
                d > std::numeric_limits<int>::max()) {
                given->Expected("a whole number from -2147483648 to 2147483647" + takes);
                return false;
            }
            arg = static_cast<int>(d);
            break;
        }
        case ArgKind::Float: {
            const double d = given->IsNumber() ? given->AsNumber() : 0.0;
            // A double such as 1e39 is finite but beyond the largest float, so finiteness alone is
            // not enough before the cast.
            if (!given->IsNumber() || !std::isfinite(d) ||
                std::fabs(d) > std::numeric_limits<float>::max()) {
                given->Expected("a finite number within the range of a float" + takes);
                return false;
            }
            arg = static_cast<float>(d);
            break;
        }
        case ArgKind::String:
            if (!given->IsString()) {
                given->Expected("a string" + takes);
                return false;
            }
            arg = given->AsString();
            break;
        }
    }
    // The target is resolved here because the object a path leads to depends on the instance. The
    // strings are captured by value, but `operation` is a bare pointer into the component type,
    // which must outlive this function and the bindings it fills.
    b = [target, component, operation, arg](UIBinding& m, const InstanceContext& ic) {
        m.target = ObjectRef(ic.Resolve(target));
        m.component = component;
        m.operation = operation;
        m.arg = arg;
    };
    return true;
}

// Writes a path, a colon, component.operation and the argument in parentheses. With no live target
// the path is left out, as in ":TextField.TypeText(abc)". Strings are not quoted, and a binding
// without an argument gets empty parentheses.
std::string FieldCodec<UIBinding>::Print(const UIBinding& binding)
{
    std::string text = (binding.target ? binding.target->Path() : std::string()) + ":" +
                       binding.component + "." +
                       (binding.operation ? binding.operation->name : std::string()) + "(";
    std::visit(
        [&text](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>)
                text += v ? "true" : "false";
            else if constexpr (std::is_same_v<V, int>)
                text += std::to_string(v);
            else if constexpr (std::is_same_v<V, float>)
                text += FormatFloat(v);
            else if constexpr (std::is_same_v<V, std::string>)
                text += v;
        },
        binding.arg);
    return text + ")";
}

namespace {

// A number field of a component's content, or `fallback` when it is absent (or not a number:
// the field's own reader reports that).
float NumberOr(const ContentNode& fields, std::string_view key, float fallback)
{
    const ContentNode* n = fields.Get(key);
    return n && n->IsNumber() ? static_cast<float>(n->AsNumber()) : fallback;
}

// The operation a binding's content names, when the binding reader accepted it (otherwise it
// already reported why).
const OperationInfo* BoundOperation(const ComponentRegistry& registry, const ContentNode& binding)
{
    if (!binding.IsObject())
        return nullptr;
    const ContentNode* component = binding.Get("component");
    const ContentNode* operation = binding.Get("operation");
    if (!component || !operation || !component->IsString() || !operation->IsString())
        return nullptr;
    const ComponentType* type = registry.Find(component->AsString());
    return type ? type->FindOperation(operation->AsString()) : nullptr;
}

// Checks every binding of the list fields `keys`: a button gives the argument its operation
// takes (`passes` None); a slider or a text field passes its own value, of kind `passes`.
ComponentCheck BindingCheck(const ComponentRegistry& registry, std::vector<std::string> keys,
                            ArgKind passes, std::string control)
{
    // The registry is captured by reference, so operations are looked up when the check runs, not
    // when it is built. Button is registered before Slider and TextField, yet its bindings can
    // name both. The registry must therefore outlive the check.
    return [&registry, keys, passes, control](const ContentNode& fields, const DefLookup&) {
        for (const std::string& key : keys) {
            const ContentNode* list = fields.Get(key);
            for (std::size_t i = 0; list && list->IsArray() && i < list->Size(); ++i) {
                const ContentNode& binding = list->At(i);
                const OperationInfo* operation = BoundOperation(registry, binding);
                if (!operation)
                    continue;
                const ContentNode* arg = binding.Get("arg");
                // An argument given to an operation that takes none is already reported by the
                // binding reader, so only the missing one is caught here.
                if (passes == ArgKind::None) {
                    if (operation->arg != ArgKind::None && !arg)
                        binding.Problem(operation->name + " takes " + KindName(operation->arg) +
                                        ": give it as \"arg\"");
                } else if (operation->arg != passes) {
                    // The kinds must match exactly. A slider cannot be bound to Button's Click,
                    // which takes no argument, nor to an operation that takes a string.
                    binding.Get("operation")
                        ->Problem("a " + control + " passes " + KindName(passes) +
                                  " to its operations, but " + operation->name + " takes " +
                                  KindName(operation->arg));
                } else if (arg) {
                    arg->Problem("a " + control + " passes its own value: remove \"arg\"");
                }
            }
        }
    };
}

}

// The strings are the names content uses for types, fields and operations, so renaming one breaks
// the content that mentions it. The checks look only at values of the expected kind and pass over
// absent or mistyped ones.
void RegisterUIComponents(ComponentRegistry& registry)
{
    registry.Register<Canvas>("Canvas")
        .Field("referenceSize", &Canvas::referenceSize)
        .Field("match", &Canvas::match)
        .Field("order", &Canvas::order)
        .Field("prepareHidden", &Canvas::prepareHidden)
        .Check([](const ContentNode& fields, const DefLookup&) {
            // The shape is tested before the numbers are read, and the negated comparison also
            // rejects NaN.
            if (const ContentNode* size = fields.Get("referenceSize");
                size && size->IsArray() && size->Size() == 2 && size->At(0).IsNumber() &&
                size->At(1).IsNumber() &&
                !(size->At(0).AsNumber() > 0.0 && size->At(1).AsNumber() > 0.0))
                size->Expected("a width and a height above 0");
            if (const ContentNode* match = fields.Get("match");
                match && match->IsNumber() &&
                !(match->AsNumber() >= 0.0 && match->AsNumber() <= 1.0))
                match->Expected("a number from 0 (by width) to 1 (by height)");
        });
    registry.Register<UIRect>("UIRect")
        .Field("anchor", &UIRect::anchor)
        .Field("pivot", &UIRect::pivot)
        .Field("size", &UIRect::size)
        .Check([](const ContentNode& fields, const DefLookup&) {
            if (const ContentNode* size = fields.Get("size");
                size && size->IsArray() && size->Size() == 2 && size->At(0).IsNumber() &&
                size->At(1).IsNumber() &&
                !(size->At(0).AsNumber() >= 0.0 && size->At(1).AsNumber() >= 0.0))
                size->Expected("a width and a height of 0 or more");
        });
    registry.Register<UIImage>("UIImage")
        .Field("image", &UIImage::image)
        .Field("color", &UIImage::color);
    registry.Register<UIGraph>("UIGraph");
    registry.Register<Label>("Label")
        .Field("text", &Label::text)
        .Field("fontSize", &Label::fontSize)
        .Field("color", &Label::color)
        .Field("align", &Label::align)
        .Field("bold", &Label::bold)
        .Field("wrap", &Label::wrap)
        .Check([](const ContentNode& fields, const DefLookup&) {
            if (const ContentNode* size = fields.Get("fontSize");
                size && size->IsNumber() && !(size->AsNumber() >= 1 && size->AsNumber() <= 512))
                size->Expected("a font size from 1 to 512");
            if (const ContentNode* align = fields.Get("align"); align && align->IsString()) {
                const std::string a = align->AsString();
                if (a != "left" && a != "center" && a != "right")
                    align->Problem(Quoted(a) + " is not an alignment: use \"left\", \"center\" or "
                                               "\"right\"");
            }
        });
    registry.Register<Button>("Button")
        .Field("onClick", &Button::onClick)
        .Field("onPress", &Button::onPress)
        .Field("onRelease", &Button::onRelease)
        .Field("interactable", &Button::interactable)
        .Field("pressedTint", &Button::pressedTint)
        .Field("firstFocus", &Button::firstFocus)
        .Field("shade", &Button::shade)
        .Check(BindingCheck(registry, {"onClick", "onPress", "onRelease"}, ArgKind::None, "button"))
        .Operation("Press", &Button::Press)
        .Operation("Release", &Button::Release)
        .Operation("Click", &Button::Click);
    registry.Register<Slider>("Slider")
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("value", &Slider::value)
        .Field("step", &Slider::step)
        .Field("onChange", &Slider::onChange)
        .Check(BindingCheck(registry, {"onChange"}, ArgKind::Float, "slider"))
        .Check([](const ContentNode& fields, const DefLookup&) {
            // The fallbacks stand in for an end the content leaves out, so they have to agree with
            // the values a Slider starts with.
            const float lo = NumberOr(fields, "minValue", 0.0f);
            const float hi = NumberOr(fields, "maxValue", 1.0f);
            if (!(lo <= hi)) {
                // Blames a key that is present. With `minValue` 3 and no `maxValue` the range is 3
                // to 1, and the report goes to `minValue`. With both absent it is 0 to 1, which
                // passes, so the looked-up node is never null.
                fields.Get(fields.Get("maxValue") ? "maxValue" : "minValue")
                    ->Problem("minValue must not be above maxValue");
                // With the ends the wrong way round no value could lie between them, so a second
                // report would only repeat the first.
                return;
            }
            if (const ContentNode* value = fields.Get("value");
                value && value->IsNumber() && !(value->AsNumber() >= lo && value->AsNumber() <= hi))
                value->Problem("value must lie from minValue to maxValue");
            if (const ContentNode* step = fields.Get("step");
                step && step->IsNumber() && !(step->AsNumber() >= 0.0))
                step->Expected("a step of 0 (continuous) or more");
        })
        .Operation("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
        .Operation("SetValueFromPlayer", &Slider::SetValueFromPlayer);
    registry.Register<TextField>("TextField")
        .Field("text", &TextField::text)
        .Field("maxLength", &TextField::maxLength)
        .Field("onChange", &TextField::onChange)
        .Field("onSubmit", &TextField::onSubmit)
        .Check(BindingCheck(registry, {"onChange", "onSubmit"}, ArgKind::String, "text field"))
        .Check([](const ContentNode& fields, const DefLookup&) {
            const ContentNode* length = fields.Get("maxLength");
            if (length && length->IsNumber() && !(length->AsNumber() >= 1))
                length->Expected("a length of 1 character or more");
            // Compared in characters, as when typing. Without a `maxLength` in the content, 32 is
            // assumed.
            const ContentNode* text = fields.Get("text");
            if (text && text->IsString() &&
                Utf8Length(text->AsString()) >
                    static_cast<std::size_t>(std::max(NumberOr(fields, "maxLength", 32.0f), 0.0f)))
                text->Problem("the text is longer than maxLength");
        })
        .Operation("SetTextWithoutNotify", &TextField::SetTextWithoutNotify)
        .Operation("TypeText", &TextField::TypeText)
        .Operation("Submit", &TextField::Submit);
}

// Maps a point to 0..1 on each axis between `min` and `max`. From 10 to 20, a value of 12.5 gives
// 0.25, and 25 gives 1.5, which is held at 1.
Vec2 GraphLine::Fraction(Vec2 point) const
{
    const auto along = [](float value, float lo, float hi) {
        // A range without extent puts the point in the middle instead of dividing by zero. A
        // result that is NaN or infinite goes there too, because clamping would let NaN through.
        if (!(hi != lo))
            return 0.5f;
        const float f = (value - lo) / (hi - lo);
        return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.5f;
    };
    return {along(point.x, min.x, max.x), along(point.y, min.y, max.y)};
}

// Fills lines greedily and keeps the newlines already in the text. With `widthOf` counting
// characters and a width of 7, "the quick fox" becomes "the", "quick" and "fox" on three lines,
// since "the quick" and "quick fox" both measure 9.
std::string WrapText(std::string_view text, float width,
                     const std::function<float(std::string_view)>& widthOf)
{
    std::string wrapped;
    std::size_t start = 0;
    while (start <= text.size()) {
        // When no newline is left, the search result is cut down to the text's size; `start` then
        // moves one past it and ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        // Running once more at the very end yields an empty last word after a trailing space,
        // which keeps that space. Double spaces survive within a line in the same way.
        while (at <= paragraph.size()) {
            const std::size_t space = std::min(paragraph.find(' ', at), paragraph.size());
            const std::string_view word = paragraph.substr(at, space - at);
            // A word wider than a whole line (a file's path) breaks after its slashes: its
            // pieces fill the lines as words do, with nothing put between them.
            const bool pieces = word.find('/') != std::string_view::npos && widthOf(word) > width;
            std::size_t from = 0;
            // The body has to run at least once, so that an empty word still adds its joining
            // space.
            do {
                // Each piece keeps its slash at the end. With a width of 6, "a/bcd/ef" splits into
                // "a/", "bcd/" and "ef"; the first two fill a line exactly and "ef" goes to the
                // next.
                const std::size_t slash = pieces ? word.find('/', from) : std::string_view::npos;
                const std::size_t to = slash == std::string_view::npos ? word.size() : slash + 1;
                const std::string_view piece = word.substr(from, to - from);
                const char* joint = from == 0 && !line.empty() ? " " : "";
                std::string longer = line + joint + std::string(piece);
                // A piece that is too wide by itself is placed on an empty line and left to
                // overflow; without the empty test a blank line would come before it.
                if (!line.empty() && widthOf(longer) > width) {
                    wrapped += line + "\n";
                    line = std::string(piece);
                } else {
                    line = std::move(longer);
                }
                from = to;
            } while (from < word.size());
            at = space + 1;
        }
        // The last line of a paragraph is still pending here. Its newline is added only if the
        // text had one, so the result gains no extra line at the end.
        wrapped += line;
        if (end < text.size())
            wrapped += "\n";
        start = end + 1;
    }
    return wrapped;
}

}
