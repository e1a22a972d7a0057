/*
 * Lays out canvases and the objects below them in screen space, routes pointer, key and text
 * events to the controls among them, and draws them. Layout flattens the object trees into
 * m_nodes, parents before children; drawing walks that list forwards and hit testing backwards, so
 * what is drawn last is hit first. A control that accepts a press is kept in m_captures and
 * receives that pointer's moves and release. Controls report by running bindings, whose operations
 * may hide or free objects, so m_nodes can be emptied between two events and is then rebuilt.
 * Screen points are y up here, but y down in events and in the Display.
 */
#include "platform/ui.h"

#include "platform/log.h"
#include "platform/sprites.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>

namespace platform {

namespace {

// Finger ids of scripted presses: far from the small ids touch screens give real fingers, one
// per button so that several scripted holds can overlap.
constexpr std::int64_t kScriptedFingerBase = std::int64_t{1} << 62;

Vec2 Mul(Vec2 a, Vec2 b)
{
    return {a.x * b.x, a.y * b.y};
}

// Zero when the two are parallel, positive when b lies counterclockwise from a with y up. ToLocal
// divides by it, and DrawNode reads its sign to recognise a mirrored rectangle.
float Cross(Vec2 a, Vec2 b)
{
    return a.x * b.y - a.y * b.x;
}

// Multiplies channel by channel, alpha included, so a tint of all ones leaves the colour as it is.
Color Tint(Color a, Color b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The point (a, b), reference pixels from the pivot along the rectangle's axes, that lands on
// `screen`; nothing for a rectangle squashed to a line.
std::optional<Vec2> ToLocal(Vec2 origin, Vec2 axisX, Vec2 axisY, Vec2 screen)
{
    const float det = Cross(axisX, axisY);
    // Written as a negated comparison so that a NaN determinant is refused as well.
    if (!(std::fabs(det) > 1e-12f))
        return std::nullopt;
    const Vec2 d = screen - origin;
    // Cramer's rule for d = axisX * a + axisY * b. With axisX (2, 0), axisY (0, 2) and d (10, 4),
    // det is 4 and the result is (20 / 4, 8 / 4) = (5, 2).
    return Vec2{Cross(d, axisY) / det, Cross(axisX, d) / det};
}

// Maps `lo` to (0, 0) and `hi` to (1, 1). Points outside the rectangle give values below 0 or
// above 1, which callers clamp or test. A rectangle without width or height gives nothing, which
// also keeps the divisions away from zero.
std::optional<Vec2> FractionOf(Vec2 origin, Vec2 axisX, Vec2 axisY, Vec2 lo, Vec2 hi, Vec2 screen)
{
    const std::optional<Vec2> local = ToLocal(origin, axisX, axisY, screen);
    if (!local || hi.x <= lo.x || hi.y <= lo.y)
        return std::nullopt;
    return Vec2{(local->x - lo.x) / (hi.x - lo.x), (local->y - lo.y) / (hi.y - lo.y)};
}

// Both ends count as inside, so a point on an edge shared by two rectangles lies in both, and the
// order of m_nodes decides between them.
bool Inside01(const std::optional<Vec2>& f)
{
    return f && f->x >= 0.0f && f->x <= 1.0f && f->y >= 0.0f && f->y <= 1.0f;
}

// The phrases carry their article because they are put into messages after "takes" or "passes".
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
    return "?";
}

// Nothing is converted: an int given where a float is taken does not fit.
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
    if (!binding.operation)
        return "it names no operation";
    Object* target = binding.target.Get();
    if (!target)
        return "its target is gone";
    // Looked up by type name at every call, since the binding holds a reference to the object and
    // not to the component.
    Component* component = target->GetByTypeName(binding.component);
    if (!component)
        return "its target has no such component";
    if (!Fits(binding.operation->arg, value))
        return "the argument is of the wrong kind";
    // The binding is not read after this call, because the operation may change the list that
    // holds it.
    binding.operation->call(*component, value);
    return nullptr;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 is one per code point: "é"
// is the bytes C3 A9 and counts as 1. A letter followed by a combining accent counts as 2.
std::size_t Utf8Length(std::string_view s)
{
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The bytes of the first `characters` characters of `s`.
std::size_t Utf8Prefix(std::string_view s, std::size_t characters)
{
    std::size_t i = 0;
    std::size_t seen = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops only at the first byte of the next character, so the last character kept has
            // all its bytes. For "aéb", 4 bytes, and 2 characters, the loop passes a and both
            // bytes of é and stops at b, giving 3. A shorter string gives its full size.
            if (seen == characters)
                break;
            ++seen;
        }
    }
    return i;
}

// "center" and any unknown word end up as Centre; the content check of Label reports the unknown
// ones.
TextAlign AlignFrom(std::string_view align)
{
    if (align == "left")
        return TextAlign::Left;
    if (align == "right")
        return TextAlign::Right;
    return TextAlign::Centre;
}

// Screen pixels per image pixel at which an SVG is rasterised: the drawn size rounded up to a
// power of two, so that a bar whose height changes every step reuses a few textures.
float RasterStep(float wanted)
{
    // Zero, negative, infinite and NaN sizes have no usable logarithm and get the plain scale of
    // 1.
    if (!(wanted > 0.0f) || !std::isfinite(wanted))
        return 1.0f;
    // The exponent is held from -2 to 3, so the scales run from 0.25 to 8. A wanted 1.3 has a
    // logarithm of about 0.38, rounded up to 1, and gives 2; a wanted 0.1 is held at 0.25.
    return std::exp2(std::clamp(std::ceil(std::log2(wanted)), -2.0f, 3.0f));
}

}

// Blends the two ratios by their logarithms, so that twice the width and half the height cancel
// out to 1 at a match of 0.5. With ratios 2 by width and 1 by height, match 0 gives 2, match 1
// gives 1 and match 0.5 gives about 1.41.
float Canvas::ScaleFor(Vec2 screen) const
{
    // Sizes that are not above zero, NaN included, would break the logarithms below. The result
    // stays above zero, which LayoutCanvas needs when it divides by it.
    if (!(referenceSize.x > 0.0f && referenceSize.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f))
        return 1.0f;
    const float byWidth = std::log(screen.x / referenceSize.x);
    const float byHeight = std::log(screen.y / referenceSize.y);
    return std::exp(Lerp(byWidth, byHeight, Clamp(match, 0.0f, 1.0f)));
}

void Canvas::OnCreate()
{
    // Without a UISystem in the world at this moment the canvas joins nothing, and nothing here
    // tries again later.
    if (UISystem* ui = GetWorld().FindService<UISystem>())
        ui->Join(*this);
}

// The upright box around the corners, so for a turned rectangle it is larger than the rectangle
// itself. The result is y down from the top edge: on a screen 600 high, a rectangle reaching from
// y 100 to 150 gives y 450 and height 50. A rectangle that is not placed gives an empty one.
RectPx UIRect::ScreenRect() const
{
    if (!m_placed)
        return {};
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
    const UISystem* ui = Owner().GetWorld().FindService<UISystem>();
    const float height = ui ? static_cast<float>(ui->ScreenSize().height) : 0.0f;
    return {x0, height - y1, x1 - x0, y1 - y0};
}

// The corners go round the rectangle, starting at its own lower left, so entries 0 and 2 are
// opposite each other; Button::Press relies on that for the centre. m_placed is not tested here:
// without a placement the points are those of an earlier layout or the initial values.
std::array<Vec2, 4> UIRect::ScreenCorners() const
{
    auto at = [this](float a, float b) { return m_origin + m_axisX * a + m_axisY * b; };
    return {at(m_lo.x, m_lo.y), at(m_hi.x, m_lo.y), at(m_hi.x, m_hi.y), at(m_lo.x, m_hi.y)};
}

Vec2 UIRect::ScreenPivot() const
{
    // m_lo and m_hi are measured from the pivot, so the origin of the rectangle's axes is the
    // pivot's place on the screen.
    return m_origin;
}

bool UIRect::Contains(Vec2 screenPoint) const
{
    return Inside01(Fraction(screenPoint));
}

// Measured along the rectangle's own axes, so it also holds for a turned one. The result is not
// clamped, and is nothing while the rectangle is not placed.
std::optional<Vec2> UIRect::Fraction(Vec2 screenPoint) const
{
    if (!m_placed)
        return std::nullopt;
    return FractionOf(m_origin, m_axisX, m_axisY, m_lo, m_hi, screenPoint);
}

// Passes the given value in place of the binding's own `arg`. False means that nothing was called;
// the reason is not passed on.
bool UIBinding::Call(const OperationArg& value) const
{
    return CallBinding(*this, value) == nullptr;
}

// With a null `value` every binding gets its own stored argument, as for a button; a slider or
// text field passes its value to all of them.
void UIControl::Run(const std::vector<UIBinding>& bindings, const OperationArg* value)
{
    // By index: an operation may change the list it was called from.
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // Fetched again on each turn along with the size, so a binding appended by an earlier
        // operation runs too, and a shortened list ends the loop.
        const UIBinding& binding = bindings[i];
        const char* problem = CallBinding(binding, value ? *value : binding.arg);
        // A problem means that nothing was called, so `binding` is still an element of the list
        // when the message is built. m_warned covers all lists of the control: after the first
        // failure the later ones are silent, which keeps a slider drag from flooding the log.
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

// An inactive button does not count as held even if its pointer has not been dropped yet; the next
// layout does that.
bool Button::Held() const
{
    return (m_holder || m_directHold) && Owner().Active();
}

bool Button::PointerDown(Pointer pointer, Vec2)
{
    // A second finger is refused while the first one holds the button. It is then not captured, so
    // its release cannot end the first hold.
    if (!interactable || m_holder || m_directHold)
        return false;
    // Set before the bindings run, so that an operation of onPress sees the button as held.
    m_holder = pointer;
    Run(onPress);
    return true;
}

void Button::PointerUp(Pointer, Vec2, bool inside)
{
    // Cleared before the bindings run, so that their operations see the button as released and a
    // new press can be accepted. onRelease comes before onClick, and runs also when the pointer
    // was let go elsewhere.
    m_holder.reset();
    Run(onRelease);
    if (inside)
        Run(onClick);
}

void Button::Press()
{
    // A scripted press that has not been released yet is left alone, so repeated calls give one
    // onPress.
    if (m_scriptedAt || m_directHold)
        return;
    UISystem* ui = GetWorld().FindService<UISystem>();
    if (!ui) {
        // Without a UISystem there is nothing to route a touch, so the bindings run directly and
        // m_directHold marks the hold until Release.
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
    // Opposite corners average to the centre, also for a turned rectangle. The point is stored
    // before Inject, which may run onPress at once: an operation there that calls Release must
    // already find it.
    m_scriptedAt = (c[0] + c[2]) * 0.5f;
    ui->Inject(*this, true, *m_scriptedAt);
}

void Button::Release()
{
    if (m_directHold) {
        m_directHold = false;
        Run(onRelease);
        // No pointer position exists on this path, so the release counts as being on the button.
        Run(onClick);
        return;
    }
    if (!m_scriptedAt)
        return;
    // The touch goes up where it went down, even if the button has moved since; whether that still
    // is a click is decided against the layout at the release. The stored point is cleared before
    // Inject, so that an operation run by the release can press the button again.
    const Vec2 at = *m_scriptedAt;
    m_scriptedAt.reset();
    if (UISystem* ui = GetWorld().FindService<UISystem>())
        ui->Inject(*this, false, at);
}

// Without a Display, Inject handles both events before this returns. With one that accepts them,
// the bindings wait until the events come back through HandleEvents.
void Button::Click()
{
    Press();
    Release();
}

void Slider::OnCreate()
{
    // The value from the content may lie between two steps; it is moved to a valid one without
    // running onChange.
    value = Fit(value);
}

// For operations that show outside state on the slider: running onChange here would send the value
// straight back to them.
void Slider::SetValueWithoutNotify(float v)
{
    value = Fit(v);
}

void Slider::SetValueFromPlayer(float v)
{
    const float next = Fit(v);
    // Compared after fitting, so a drag that stays within one step runs nothing.
    if (next == value)
        return;
    value = next;
    // A copy, so that all bindings get the same number even if one of them sets the slider again.
    const OperationArg arg = value;
    Run(onChange, &arg);
}

float Slider::Fraction() const
{
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    // Equal limits give 0 instead of a division by zero. From 0 to 10, a value of 2.5 gives 0.25.
    return hi > lo ? Clamp((value - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
}

float Slider::Fit(float v) const
{
    // NaN and infinity leave the current value in place, so they cannot get into `value` through
    // the setters.
    if (!std::isfinite(v))
        return value;
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    // Steps are counted from the lower limit, not from zero: from 1 to 10 with step 4, 6 becomes 1
    // + round(1.25) * 4 = 5. The clamp has to follow, since rounding can pass the upper limit:
    // from 0 to 10 with step 4, 10 is rounded to 12 and brought back to 10.
    if (step > 0.0f)
        v = lo + std::round((v - lo) / step) * step;
    return Clamp(v, lo, hi);
}

bool Slider::PointerDown(Pointer, Vec2 point)
{
    // The value jumps to the pressed point at once. Returning true captures the pointer, so the
    // drag goes on when it leaves the slider.
    DragTo(point);
    return true;
}

void Slider::PointerMove(Pointer, Vec2 point)
{
    DragTo(point);
}

// Only the position along the rectangle's own x axis counts. From 0 to 10, a quarter of the way
// gives 2.5, and a point beyond an end gives that end. Without a placed rectangle the value stays
// as it is.
void Slider::DragTo(Vec2 point)
{
    const UIRect* rect = Owner().Get<UIRect>();
    const std::optional<Vec2> f = rect ? rect->Fraction(point) : std::nullopt;
    if (f)
        SetValueFromPlayer(Lerp(minValue, maxValue, Clamp(f->x, 0.0f, 1.0f)));
}

// The focus is kept in the UISystem and not in the fields, so at most one field can have it.
bool TextField::Focused() const
{
    const UISystem* ui = GetWorld().FindService<UISystem>();
    return ui && ui->FocusedField() == this;
}

void TextField::SetTextWithoutNotify(std::string t)
{
    // Cuts at a character boundary; a negative maxLength counts as 0 and leaves nothing. onChange
    // is not run.
    t.resize(Utf8Prefix(t, static_cast<std::size_t>(std::max(maxLength, 0))));
    text = std::move(t);
}

void TextField::TypeText(std::string typed)
{
    const auto limit = static_cast<std::size_t>(std::max(maxLength, 0));
    const std::size_t length = Utf8Length(text);
    // The text can already be longer than the limit, for example after maxLength was lowered, and
    // an unsigned subtraction would then wrap to a huge room. With a limit of 5 and 3 characters
    // present, 4 typed ones are cut to 2.
    const std::size_t room = length < limit ? limit - length : 0;
    typed.resize(Utf8Prefix(typed, room));
    // When nothing fits, the text is unchanged and onChange must not run.
    if (typed.empty())
        return;
    text += typed;
    const OperationArg arg = text;
    Run(onChange, &arg);
}

void TextField::Submit()
{
    // A copy, so that an operation which empties the field does not change what the later bindings
    // receive.
    const OperationArg arg = text;
    Run(onSubmit, &arg);
    // Asked after the bindings ran: if one of them moved the focus to another field, that field
    // keeps it.
    if (UISystem* ui = GetWorld().FindService<UISystem>(); ui && ui->FocusedField() == this)
        ui->Focus(nullptr);
}

void TextField::Backspace()
{
    if (text.empty())
        return;
    // Goes back from the last byte over the continuation bytes to the first byte of the character.
    // "aé" has 3 bytes: the search starts at 2, stops at 1 and leaves "a". Stopping at 0 covers
    // text made of continuation bytes alone.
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
    // A field needs no moves and no release, so it takes the focus but refuses the capture.
    return false;
}

UISystem::UISystem(World& world) : m_world(world)
{
    m_world.AddSystem(*this);
    m_world.SetService(this);
    // Gives layouts asked for before the first frame a size; without a Display the caller sets it
    // through SetScreenSize.
    if (const Display* display = m_world.FindService<Display>())
        m_screen = display->OutputSize();
    // Looked up only here, so the DrawSystem must be in the world before the UISystem is built for
    // the overlay to be added. The overlay keeps `this`, so the UISystem must live as long as the
    // DrawSystem may call it.
    if (DrawSystem* draw = m_world.FindService<DrawSystem>())
        draw->AddOverlay([this](Display& display) { Draw(display); });
}

UISystem::~UISystem() = default;

void UISystem::SetScreenSize(PixelSize size)
{
    // A size with a zero side is ignored and the last usable one stays.
    if (size.width > 0 && size.height > 0)
        m_screen = size;
}

TextField* UISystem::FocusedField() const
{
    return m_focus;
}

// The pointer is kept until ObjectFreed removes it; joining twice would lay out and draw the
// canvas twice.
void UISystem::Join(Canvas& canvas)
{
    if (std::find(m_canvases.begin(), m_canvases.end(), &canvas) == m_canvases.end())
        m_canvases.push_back(&canvas);
}

void UISystem::LateFrame()
{
    if (const Display* display = m_world.FindService<Display>())
        SetScreenSize(display->OutputSize());
    Layout();
}

void UISystem::ObjectFreed(Object& object)
{
    // Every node's object still exists during this call; the list is rebuilt at the next
    // layout.
    for (const Node& node : m_nodes)
        if (node.rect)
            node.rect->m_placed = false;
    // Nodes hold plain pointers to objects and components, so the whole list goes. The empty list
    // is also the sign for HandleEvents to lay out again before its next event.
    m_nodes.clear();
    std::erase_if(m_canvases, [&object](const Canvas* c) { return &c->Owner() == &object; });
    // The control goes with its object, so the capture is removed without calling PointerLost.
    std::erase_if(m_captures,
                  [&object](const auto& entry) { return &entry.second->Owner() == &object; });
    if (m_focus && &m_focus->Owner() == &object)
        m_focus = nullptr;
}

void UISystem::Layout()
{
    // Rectangles that this layout does not reach, such as those of hidden objects, must not keep
    // their old place.
    for (const Node& node : m_nodes)
        if (node.rect)
            node.rect->m_placed = false;
    m_nodes.clear();
    std::vector<Canvas*> canvases = m_canvases;
    // Canvases with a higher order come later and so lie on top. Equal orders go by object id,
    // since std::sort alone may arrange equals in any way.
    std::sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->order != b->order ? a->order < b->order : a->Owner().Id() < b->Owner().Id();
    });
    for (Canvas* canvas : canvases)
        LayoutCanvas(*canvas);
    // Comes last because both loops over the canvases are done by then: PointerLost is called on
    // controls here.
    DropLostCaptures();
}

void UISystem::LayoutCanvas(Canvas& canvas)
{
    Object& object = canvas.Owner();
    // Active and not ActiveSelf, because a canvas is started from the list and not reached through
    // its parents.
    if (!object.Active())
        return;
    const Vec2 screen{static_cast<float>(m_screen.width), static_cast<float>(m_screen.height)};
    const float scale = canvas.ScaleFor(screen);
    Node root;
    root.object = &object;
    root.rect = object.Get<UIRect>();
    root.image = object.Get<UIImage>();
    root.label = object.Get<Label>();
    root.button = object.Get<Button>();
    root.control = object.Get<UIControl>();
    // The root is centred on the screen and covers all of it; the anchor, pivot and size of its
    // own UIRect and its local position are not used.
    root.origin = screen * 0.5f;
    root.axisX = {scale, 0.0f};
    root.axisY = {0.0f, scale};
    root.pivot = {0.5f, 0.5f};
    // The screen in reference pixels: 1600 by 900 at scale 2 is laid out as 800 by 450.
    root.size = screen * (1.0f / scale);
    m_nodes.push_back(root);
    if (root.rect) {
        UIRect& r = *root.rect;
        r.m_origin = root.origin;
        r.m_axisX = root.axisX;
        r.m_axisY = root.axisY;
        r.m_lo = root.size * -0.5f;
        r.m_hi = root.size * 0.5f;
        r.m_placed = true;
    }
    for (Object* child : object.Children())
        LayoutNode(*child, root, root.control);
}

// Adds the object and then its children, depth first. ActiveSelf is enough here, since an inactive
// parent ends the descent before its children are reached.
void UISystem::LayoutNode(Object& object, const Node& parent, UIControl* control)
{
    // A nested canvas is a canvas of its own, laid out in its own turn.
    if (!object.ActiveSelf() || object.Get<Canvas>())
        return;
    Node node;
    node.object = &object;
    node.rect = object.Get<UIRect>();
    node.image = object.Get<UIImage>();
    node.label = object.Get<Label>();
    node.button = object.Get<Button>();
    // Each node carries the nearest control at or above it, so a press on the label below a button
    // goes to the button, also where the label sticks out of it.
    if (UIControl* own = object.Get<UIControl>())
        control = own;
    node.control = control;

    // An object without a UIRect borrows the parent's pivot and size. Anchor minus pivot is then
    // zero, so it is placed by its local position alone.
    const Vec2 anchor = node.rect ? node.rect->anchor : parent.pivot;
    node.pivot = node.rect ? node.rect->pivot : parent.pivot;
    node.size = node.rect ? node.rect->size : parent.size;
    // The anchor point and the offset to the pivot, in the parent's reference pixels from its
    // pivot.
    const Vec2 offset = Mul(anchor - parent.pivot, parent.size) + object.LocalPosition().XY();
    // With a parent of 800 by 450, pivot (0.5, 0.5), anchor (1, 1) and local position (-20, -10),
    // the offset is (380, 215). At a scale of 2 that is 760 pixels right of and 430 above the
    // parent's pivot.
    node.origin = parent.origin + parent.axisX * offset.x + parent.axisY * offset.y;
    const float radians = object.LocalRotation() / kDegreesPerRadian;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const Vec3 scale = object.LocalScale();
    // The parent's axes are turned counterclockwise, then each is scaled along its new direction:
    // at 90 degrees axisX points along the parent's axisY, and axisY against its axisX. The
    // lengths therefore collect the scales of all ancestors, as screen pixels per reference pixel.
    node.axisX = (parent.axisX * c + parent.axisY * s) * scale.x;
    node.axisY = (parent.axisY * c - parent.axisX * s) * scale.y;
    if (node.rect) {
        UIRect& r = *node.rect;
        r.m_origin = node.origin;
        r.m_axisX = node.axisX;
        r.m_axisY = node.axisY;
        // The rectangle's edges relative to its pivot: pivot (0.5, 0) and size 200 by 40 give
        // (-100, 0) to (100, 40).
        r.m_lo = Mul(node.pivot, node.size) * -1.0f;
        r.m_hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
        r.m_placed = true;
    }

    // The handle's anchor and the text's label are set before the children are laid out below, so
    // they show the current value in this same layout. Anything else written to them is replaced
    // at the next one.
    if (const Slider* slider = object.Get<Slider>()) {
        if (Object* handle = object.FindChild("Handle"))
            if (UIRect* handleRect = handle->Get<UIRect>())
                handleRect->anchor.x = slider->Fraction();
    }
    if (const TextField* field = object.Get<TextField>()) {
        // The bar is the caret of the focused field. It exists only in the label, so it does not
        // count towards the field's length.
        if (Object* shown = object.FindChild("Text"))
            if (Label* label = shown->Get<Label>())
                label->text = field->text + (m_focus == field ? "|" : "");
    }

    m_nodes.push_back(node);
    for (Object* child : object.Children())
        LayoutNode(*child, node, control);
}

// Releases controls that were hidden while a pointer held them, since their PointerUp could
// otherwise count as a click much later. Erasing yields the next iterator, so `it` advances in
// just one of the two ways.
void UISystem::DropLostCaptures()
{
    for (auto it = m_captures.begin(); it != m_captures.end();) {
        if (it->second->Owner().Active()) {
            ++it;
            continue;
        }
        it->second->PointerLost();
        it = m_captures.erase(it);
    }
    if (m_focus && !m_focus->Owner().Active())
        Focus(nullptr);
}

// The first hit from the end of the list wins. Nodes without a control are passed over, so a plain
// image on top of a button does not block it.
UIControl* UISystem::ControlAt(Vec2 point) const
{
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        const Node& node = *it;
        // An operation run by an earlier event of the batch may have hidden it.
        if (!node.control || !node.object->Active())
            continue;
        // Worked out from the node and not read from its UIRect, because an object without one
        // still has a size here, borrowed from its parent.
        const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
        const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
        if (Inside01(FractionOf(node.origin, node.axisX, node.axisY, lo, hi, point)))
            return node.control;
    }
    return nullptr;
}

void UISystem::HandleEvents(const std::vector<InputEvent>& events)
{
    // Objects may have moved or been hidden since the last layout, and presses must meet them
    // where they are now.
    Layout();
    for (const InputEvent& event : events) {
        // An operation of the previous event may have freed objects (a scene replaced at once).
        if (m_nodes.empty())
            Layout();
        // Event points are y down; a resize earlier in the batch changes the height they use.
        const auto height = static_cast<float>(m_screen.height);
        std::visit(
            [this, height](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, MouseButtonEvent>) {
                    // Touches come as finger events; the mouse events made from them are
                    // duplicates.
                    if (e.fromTouch || e.button != MouseButton::Left)
                        return;
                    // The first member keeps the mouse apart from the fingers, so that finger 0
                    // and the mouse can hold different controls.
                    const UIControl::Pointer mouse{true, 0};
                    const Vec2 point{e.x, height - e.y};
                    if (e.down)
                        PointerDown(mouse, point);
                    else
                        PointerUp(mouse, point);
                } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
                    if (!e.fromTouch)
                        PointerMove({true, 0}, {e.x, height - e.y});
                } else if constexpr (std::is_same_v<E, FingerEvent>) {
                    const UIControl::Pointer finger{false, e.fingerId};
                    const Vec2 point{e.x, height - e.y};
                    if (e.phase == FingerPhase::Down)
                        PointerDown(finger, point);
                    else if (e.phase == FingerPhase::Up)
                        PointerUp(finger, point);
                    else
                        PointerMove(finger, point);
                } else if constexpr (std::is_same_v<E, KeyEvent>) {
                    Key(e);
                } else if constexpr (std::is_same_v<E, TextInputEvent>) {
                    Typed(e.text);
                } else if constexpr (std::is_same_v<E, WindowResizedEvent>) {
                    // Laid out at once, so that later events of the batch meet the controls at
                    // their new places.
                    SetScreenSize({e.width, e.height});
                    Layout();
                }
            },
            event);
    }
}

void UISystem::PointerDown(UIControl::Pointer pointer, Vec2 point)
{
    // A pointer that went down twice lost its release on the way.
    if (auto it = m_captures.find(pointer); it != m_captures.end()) {
        it->second->PointerLost();
        m_captures.erase(it);
    }
    // A press anywhere but on the focused field takes its focus away, also when it hits no
    // control.
    UIControl* control = ControlAt(point);
    if (m_focus && control != m_focus)
        Focus(nullptr);
    // A control that refuses, such as a disabled button, still stops the press: nothing below it
    // is tried. Without a capture, the moves and the release of this pointer go nowhere.
    if (control && control->PointerDown(pointer, point))
        m_captures[pointer] = control;
}

// Moves reach only the control that holds the pointer, wherever the pointer is; there is no
// hovering.
void UISystem::PointerMove(UIControl::Pointer pointer, Vec2 point)
{
    auto it = m_captures.find(pointer);
    if (it != m_captures.end() && it->second->Owner().Active())
        it->second->PointerMove(pointer, point);
}

void UISystem::PointerUp(UIControl::Pointer pointer, Vec2 point)
{
    auto it = m_captures.find(pointer);
    if (it == m_captures.end())
        return;
    // The capture is taken out before the control is called, because its operations may press
    // something again or free objects and so change m_captures.
    UIControl* control = it->second;
    m_captures.erase(it);
    if (!control->Owner().Active()) {
        // A release over a control hidden in the meantime must not run its bindings as a click
        // would.
        control->PointerLost();
        return;
    }
    // The pointer counts as inside only if this control is the topmost one there, so a button
    // covered by another control at the release is not clicked.
    control->PointerUp(pointer, point, ControlAt(point) == control);
}

void UISystem::Focus(TextField* field)
{
    // Pressing the field that already has the focus must not start text input a second time. A
    // change from one field to another starts it again without a stop between.
    if (field == m_focus)
        return;
    m_focus = field;
    if (Display* display = m_world.FindService<Display>()) {
        if (field)
            display->StartTextInput();
        else
            display->StopTextInput();
    }
}

void UISystem::Key(const KeyEvent& key)
{
    if (!m_focus || !key.down)
        return;
    // Key repeats go on deleting while Backspace is held, but a held Return submits only once.
    if (key.key == Key::Backspace)
        m_focus->Backspace();
    else if (key.key == Key::Return && !key.repeat)
        m_focus->Submit();
}

void UISystem::Typed(const std::string& text)
{
    if (m_focus)
        m_focus->TypeText(text);
}

// The y is turned to event direction here, and HandleEvents turns it back. Press and Release of
// one button get the same finger id, so the release finds the capture of the press.
void UISystem::Inject(Button& button, bool down, Vec2 point)
{
    const FingerEvent event{down ? FingerPhase::Down : FingerPhase::Up,
                            kScriptedFingerBase + static_cast<std::int64_t>(button.Owner().Id()),
                            point.x,
                            static_cast<float>(m_screen.height) - point.y,
                            0.0f,
                            0.0f};
    Display* display = m_world.FindService<Display>();
    // A Display that accepts the event takes it over; without one, or if it refuses, the event is
    // handled right here, inside the caller's call.
    if (display && display->PushEvent(event))
        return;
    HandleEvents({event});
}

void UISystem::Draw(Display& display)
{
    // Size and layout are taken again, since both may have changed after LateFrame.
    SetScreenSize(display.OutputSize());
    Layout();
    for (const Node& node : m_nodes)
        DrawNode(display, node);
}

void UISystem::DrawNode(Display& display, const Node& node)
{
    const auto height = static_cast<float>(m_screen.height);
    const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
    const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
    // A length has lost the sign of the scale, which is why mirroring is tested separately below.
    const float lengthX = node.axisX.Length();
    const float lengthY = node.axisY.Length();
    const Vec2 drawn{lengthX * node.size.x, lengthY * node.size.y};
    // A fully transparent image (the finish flash before the finish) costs nothing to skip.
    if (node.image && node.image->color.a > 0.0f) {
        Color color = node.image->color;
        // Only the button's own image is tinted; images on its children keep their colour.
        if (node.button && node.button->Held())
            color = Tint(color, node.button->pressedTint);
        if (node.image->image) {
            const ImageAsset& asset = *node.image->image;
            // The larger ratio decides, so that the texture is not stretched in either direction:
            // 100 by 30 drawn from 50 by 30 gives 2 and 1, so 2. An asset with unknown size gives
            // 0, which RasterStep turns into 1.
            const float wanted =
                std::max(asset.width > 0 ? drawn.x / static_cast<float>(asset.width) : 0.0f,
                         asset.height > 0 ? drawn.y / static_cast<float>(asset.height) : 0.0f);
            const TextureId texture = Texture(display, asset, RasterStep(wanted));
            // A mirrored rectangle (a negative scale on one axis) is drawn turned and flipped
            // top to bottom, which mirrors the picture the same way.
            const bool mirrored = Cross(node.axisX, node.axisY) < 0.0f;
            ImageDraw draw;
            draw.position = {node.origin.x, height - node.origin.y};
            draw.size = drawn;
            draw.rotation = std::atan2(node.axisX.y, node.axisX.x) * kDegreesPerRadian;
            draw.tint = color;
            draw.flipY = mirrored;
            // The pivot counts from the bottom here and from the top of the drawn picture there:
            // 0.2 becomes 0.8. On a mirrored rectangle axisY points the other way, so its lower
            // edge is the drawn top and 0.2 stays 0.2.
            draw.pivot = {node.pivot.x, mirrored ? node.pivot.y : 1.0f - node.pivot.y};
            display.DrawImage(texture, draw);
        } else {
            FillQuad(display, node, color);
        }
    }
    if (node.label && !node.label->text.empty()) {
        const Label& label = *node.label;
        // The middle of the rectangle, which is the pivot only for a pivot of (0.5, 0.5). DrawText
        // gets no angle: the text box is upright around this point even when the node is turned.
        const Vec2 centre =
            node.origin + node.axisX * ((lo.x + hi.x) * 0.5f) + node.axisY * ((lo.y + hi.y) * 0.5f);
        TextStyle style;
        // Follows the vertical scale only: font size 24 at 1.5 pixels per reference pixel gives
        // 36. The limits keep a label scaled almost to nothing at 1 pixel and a huge one at 512.
        style.sizePx = static_cast<int>(
            std::clamp(std::lround(static_cast<float>(label.fontSize) * lengthY), 1L, 512L));
        style.bold = label.bold;
        style.color = label.color;
        style.align = AlignFrom(label.align);
        style.verticalAlign = TextVerticalAlign::Middle;
        display.DrawText(
            label.text, style,
            {centre.x - drawn.x * 0.5f, height - centre.y - drawn.y * 0.5f, drawn.x, drawn.y});
    }
}

void UISystem::FillQuad(Display& display, const Node& node, Color color)
{
    const auto height = static_cast<float>(m_screen.height);
    const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
    const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
    auto at = [&node, height](float a, float b) {
        const Vec2 p = node.origin + node.axisX * a + node.axisY * b;
        return Vec2{p.x, height - p.y};
    };
    const std::array<Vec2, 4> corners = {at(lo.x, lo.y), at(hi.x, lo.y), at(hi.x, hi.y),
                                         at(lo.x, hi.y)};
    // Upright (or turned by a quarter): one rectangle.
    const float tolerance = 1e-4f * (node.axisX.Length() + node.axisY.Length());
    if ((std::fabs(node.axisX.y) <= tolerance && std::fabs(node.axisY.x) <= tolerance) ||
        (std::fabs(node.axisX.x) <= tolerance && std::fabs(node.axisY.y) <= tolerance)) {
        // After a quarter turn or a mirroring the first corner need not be the top left one, so
        // the extremes are searched.
        const float x0 = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
        const float x1 = std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
        const float y0 = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
        const float y1 = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
        display.FillRect({x0, y0, x1 - x0, y1 - y0}, color);
        return;
    }
    // Turned: the Display fills only upright rectangles, so the quad is filled one pixel row
    // at a time, each row spanning the quad's edges at the row's centre line.
    float top = corners[0].y;
    float bottom = corners[0].y;
    for (const Vec2& c : corners) {
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    // Rows above and below the screen are left out, so a very tall quad costs at most one fill per
    // screen row.
    const int firstRow = std::max(0, static_cast<int>(std::floor(top)));
    const int endRow = std::min(m_screen.height, static_cast<int>(std::ceil(bottom)));
    for (int row = firstRow; row < endRow; ++row) {
        const float y = static_cast<float>(row) + 0.5f;
        float left = std::numeric_limits<float>::max();
        float right = std::numeric_limits<float>::lowest();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Vec2 a = corners[i];
            const Vec2 b = corners[(i + 1) % corners.size()];
            // An edge counts only if its ends lie on different sides of the centre line. Level
            // edges are skipped, so the division below cannot be by zero, and a line through a
            // corner is not missed by one edge and counted by none.
            if ((y < a.y) == (y < b.y))
                continue;
            // From (10, 0) to (20, 10), the line at y 2.5 is met at x 12.5.
            const float x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // Whole pixels whose centres the span covers, so that no renderer's rounding of a
        // fractional rectangle leaves gaps or overlaps between rows.
        const float first = std::ceil(left - 0.5f);
        const float end = std::ceil(right - 0.5f);
        if (end > first)
            display.FillRect({first, static_cast<float>(row), end - first, 1.0f}, color);
    }
}

TextureId UISystem::Texture(Display& display, const ImageAsset& image, float rasterScale)
{
    const std::filesystem::path file(image.file);
    // PNGs have one size; only SVGs are rasterised at a scale.
    const float scale = file.extension() == ".svg" ? rasterScale : 1.0f;
    // Creates the entry on first use. A failed load stays in it, so a missing file is tried and
    // reported once per scale and not at every frame; the caller then gets the invalid id.
    CachedTexture& cached = m_textures[{image.file, scale}];
    if (!cached.id.Valid() && !cached.failed) {
        cached.id = display.LoadImage(file, scale);
        if (!cached.id.Valid()) {
            cached.failed = true;
            m_world.GetLog().Warn("UI image not drawn: " + display.LastError());
        }
    }
    return cached.id;
}

// Checks the content once and leaves in `b` a function that fills a binding for each instance. On
// false the problem has been reported and `b` is untouched.
bool FieldCodec<UIBinding>::Read(const ContentNode& n, LoadContext& ctx,
                                 std::function<void(UIBinding&, const InstanceContext&)>& b)
{
    if (!n.IsObject()) {
        n.Expected("a binding: an object with \"target\", \"component\", \"operation\" and, if "
                   "it takes one, \"arg\"");
        return false;
    }
    // All three keys are looked at before giving up, so that one load reports every missing or
    // mistyped one.
    bool ok = true;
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
        n.Get("component")->Problem("unknown component type \"" + component + "\"");
        return false;
    }
    const OperationInfo* operation = type->FindOperation(operationName);
    if (!operation) {
        n.Get("operation")->Problem(component + " has no operation \"" + operationName + "\"");
        return false;
    }
    ctx.RequirePath(*n.Get("target"), target, component);

    OperationArg arg;
    // A missing "arg" is not reported here, since a slider or text field passes its own value;
    // BindingCheck knows the control and decides.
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
            // The range is tested on the double, because converting a value outside it to int is
            // undefined. 4.0 is accepted and 4.5 is not; NaN fails the comparison with its floor,
            // and infinity fails the range.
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
            // A double such as 1e39 is finite but too large for a float, so it is refused before
            // the conversion.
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
    // The path is resolved for each instance, so two instances of the same content get their own
    // targets. Strings and argument are copied, but `operation` is a plain pointer, and what it
    // points to must outlive this function.
    b = [target, component, operation, arg](UIBinding& m, const InstanceContext& ic) {
        m.target = ObjectRef(ic.Resolve(target));
        m.component = component;
        m.operation = operation;
        m.arg = arg;
    };
    return true;
}

// Gives path:component.operation(argument), such as HUD:Lamp.Show(true) for a target whose path is
// HUD. A missing target or operation leaves its part empty, and a binding without an argument ends
// in ().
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
    // The registry is held by reference, so it must outlive the check. The keys are copied, since
    // the caller's list is a temporary.
    return [&registry, keys, passes, control](const ContentNode& fields, const DefLookup&) {
        for (const std::string& key : keys) {
            const ContentNode* list = fields.Get(key);
            // A missing field or one that is not a list ends the loop before its first turn.
            for (std::size_t i = 0; list && list->IsArray() && i < list->Size(); ++i) {
                const ContentNode& binding = list->At(i);
                const OperationInfo* operation = BoundOperation(registry, binding);
                if (!operation)
                    continue;
                const ContentNode* arg = binding.Get("arg");
                if (passes == ArgKind::None) {
                    // The opposite case, an argument for an operation that takes none, is already
                    // reported by the binding reader.
                    if (operation->arg != ArgKind::None && !arg)
                        binding.Problem(operation->name + " takes " + KindName(operation->arg) +
                                        ": give it as \"arg\"");
                } else if (operation->arg != passes) {
                    // The kinds must match exactly, because Fits converts nothing at the call: a
                    // slider bound to an operation that takes an int would only warn when moved.
                    binding.Get("operation")
                        ->Problem("a " + control + " passes " + KindName(passes) +
                                  " to its operations, but " + operation->name + " takes " +
                                  KindName(operation->arg));
                } else if (arg) {
                    // Run hands over the control's value in place of the stored argument, so this
                    // one would have no effect.
                    arg->Problem("a " + control + " passes its own value: remove \"arg\"");
                }
            }
        }
    };
}

}

// The quoted names are what content files and bindings use, so renaming one breaks existing
// content. The checks test values only of the expected type and shape, and leave the others to the
// readers of the fields.
void RegisterUIComponents(ComponentRegistry& registry)
{
    registry.Register<Canvas>("Canvas")
        .Field("referenceSize", &Canvas::referenceSize)
        .Field("match", &Canvas::match)
        .Field("order", &Canvas::order)
        .Check([](const ContentNode& fields, const DefLookup&) {
            // Both sides must be above zero because ScaleFor divides by them and otherwise falls
            // back to a scale of 1.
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
            // Zero is allowed, unlike for the canvas: such a rectangle is placed, but FractionOf
            // gives nothing for it, so it cannot be pressed.
            if (const ContentNode* size = fields.Get("size");
                size && size->IsArray() && size->Size() == 2 && size->At(0).IsNumber() &&
                size->At(1).IsNumber() &&
                !(size->At(0).AsNumber() >= 0.0 && size->At(1).AsNumber() >= 0.0))
                size->Expected("a width and a height of 0 or more");
        });
    registry.Register<UIImage>("UIImage")
        .Field("image", &UIImage::image)
        .Field("color", &UIImage::color);
    registry.Register<Label>("Label")
        .Field("text", &Label::text)
        .Field("fontSize", &Label::fontSize)
        .Field("color", &Label::color)
        .Field("align", &Label::align)
        .Field("bold", &Label::bold)
        .Check([](const ContentNode& fields, const DefLookup&) {
            // The upper limit is the one DrawNode applies to the final pixel size.
            if (const ContentNode* size = fields.Get("fontSize");
                size && size->IsNumber() && !(size->AsNumber() >= 1 && size->AsNumber() <= 512))
                size->Expected("a font size from 1 to 512");
            if (const ContentNode* align = fields.Get("align"); align && align->IsString()) {
                const std::string a = align->AsString();
                if (a != "left" && a != "center" && a != "right")
                    align->Problem("\"" + a +
                                   "\" is not an alignment: use \"left\", \"center\" or "
                                   "\"right\"");
            }
        });
    registry.Register<Button>("Button")
        .Field("onClick", &Button::onClick)
        .Field("onPress", &Button::onPress)
        .Field("onRelease", &Button::onRelease)
        .Field("interactable", &Button::interactable)
        .Field("pressedTint", &Button::pressedTint)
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
            // The fallbacks stand for fields left out and must agree with the defaults of Slider,
            // or a lone minValue is checked against the wrong maximum.
            const float lo = NumberOr(fields, "minValue", 0.0f);
            const float hi = NumberOr(fields, "maxValue", 1.0f);
            if (!(lo <= hi)) {
                // The fallbacks 0 and 1 pass the test, so at least one of the two fields exists
                // here and the pointer is not null. A lone minValue of 5 fails against 1 and is
                // reported at minValue.
                fields.Get(fields.Get("maxValue") ? "maxValue" : "minValue")
                    ->Problem("minValue must not be above maxValue");
                return;
            }
            // Reached only with ordered limits. A value between two steps is accepted, since
            // OnCreate rounds it.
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
            const ContentNode* text = fields.Get("text");
            // Counts characters as TypeText does, not bytes. A negative maxLength is raised to 0
            // first, since converting it to an unsigned type would not give a usable limit.
            if (text && text->IsString() &&
                Utf8Length(text->AsString()) >
                    static_cast<std::size_t>(std::max(NumberOr(fields, "maxLength", 32.0f), 0.0f)))
                text->Problem("the text is longer than maxLength");
        })
        .Operation("SetTextWithoutNotify", &TextField::SetTextWithoutNotify)
        .Operation("TypeText", &TextField::TypeText)
        .Operation("Submit", &TextField::Submit);
}

}
