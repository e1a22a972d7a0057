// The focus of the keys and the pads: which controls can take it (from the layout), steering
// it by arrows, Tab, a D-pad or a stick, pressing what it is on, and its ring.
#include "platform/ui/ui_system.h"

#include "platform/ui/ui_shared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace platform {

using namespace ui_detail;

namespace {

// The keys and the pad's A press as one more pointer, far from the fingers' ids.
const UIControl::Pointer kFocusPointer{false, kScriptedFingerBase - 1};
// A stick steers once as it passes this far from the centre, and again only after it came back
// within kStickRest.
constexpr float kStickPush = 0.5f;
constexpr float kStickRest = 0.3f;
// A slider without steps moves by this part of its range at each press.
constexpr float kSliderNudge = 0.05f;
// The most controls remembered as focused before.
constexpr std::size_t kHistory = 32;
// The steer that goes sideways pays this much for each pixel it leaves the line it was asked
// along: the next control straight ahead wins over a nearer one off to the side.
constexpr float kSidewaysCost = 3.0f;

// The ring, in reference pixels of the control's canvas: its distance outside the control's
// box, the thickness of its brackets and their arms' length, and the dark edge around them
// that keeps them clear on a light control and a dark one alike.
constexpr float kRingGap = 8.0f;
constexpr float kRingThickness = 5.0f;
constexpr float kRingArm = 26.0f;
constexpr float kRingEdge = 2.0f;
constexpr float kRingFrame = 2.0f;
// The game's action colour (the race control's orange), its dark edge, and the thin frame
// between the brackets.
constexpr Color kRingColor{1.0f, 0.541f, 0.122f, 1.0f};
constexpr Color kRingEdgeColor{0.06f, 0.07f, 0.09f, 0.8f};
constexpr Color kRingFrameColor{1.0f, 0.541f, 0.122f, 0.6f};

void Grow(Vec2& lo, Vec2& hi, Vec2 p)
{
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
}

// One interval's distance from another along an axis: 0 when they overlap.
float Gap(float lo1, float hi1, float lo2, float hi2)
{
    return std::max(0.0f, std::max(lo2 - hi1, lo1 - hi2));
}

}

bool UISystem::FocusEvent(const InputEvent& event)
{
    if (const auto* key = std::get_if<KeyEvent>(&event))
        return FocusKey(*key);
    if (const auto* pad = std::get_if<PadButtonEvent>(&event)) {
        FocusPadButton(*pad);
    } else if (const auto* axis = std::get_if<PadAxisEvent>(&event)) {
        FocusStick(*axis);
    } else if (const auto* device = std::get_if<PadDeviceEvent>(&event)) {
        if (!device->added)
            m_sticks.erase(device->pad);
    } else {
        // A press of the mouse or a finger puts the keys' ring away; the control it pressed
        // is where the keys start from next.
        std::optional<Vec2> at;
        if (const auto* mouse = std::get_if<MouseButtonEvent>(&event);
            mouse && mouse->down && !mouse->fromTouch && mouse->button == MouseButton::Left)
            at = Vec2{mouse->x, static_cast<float>(m_screen.height) - mouse->y};
        if (const auto* finger = std::get_if<FingerEvent>(&event);
            finger && finger->phase == FingerPhase::Down)
            at = Vec2{finger->x, static_cast<float>(m_screen.height) - finger->y};
        if (!at)
            return false;
        HideRing();
        if (UIControl* control = ControlAt(*at))
            for (std::size_t i = 0; i < m_nodes.size(); ++i)
                if (m_nodes[i].control == control && m_nodes[i].object == &control->Owner()) {
                    FocusCandidate candidate;
                    if (CandidateAt(i, candidate))
                        SetKeyFocus(control);
                    break;
                }
    }
    return false;
}

bool UISystem::FocusKey(const KeyEvent& key)
{
    if (key.key == Key::LeftShift || key.key == Key::RightShift)
        m_shiftHeld[key.key == Key::LeftShift ? 0 : 1] = key.down;
    const bool press = key.key == Key::Return || key.key == Key::Space;
    if (!key.down) {
        if (press)
            PressFocused(false);
        return false;
    }
    // Typing in a field: Return and Space are the field's, Left and Right move nothing; Tab,
    // Up and Down leave it.
    const bool typing = m_focus != nullptr;
    // A key held down repeats its steering once the ring is up, but does not raise it.
    if (key.repeat && !m_ringShown)
        return false;
    switch (key.key) {
    case Key::Tab:
    case Key::Up:
    case Key::Down:
        if (typing)
            Focus(nullptr);
        SteerFocus(key.key == Key::Up                 ? Steer::Up
                   : key.key == Key::Down             ? Steer::Down
                   : m_shiftHeld[0] || m_shiftHeld[1] ? Steer::Previous
                                                      : Steer::Next);
        break;
    case Key::Left:
    case Key::Right:
        if (!typing)
            SteerFocus(key.key == Key::Left ? Steer::Left : Steer::Right);
        break;
    case Key::Return:
    case Key::Space:
        if (typing || key.repeat || !m_ringShown)
            return false;
        PressFocused(true);
        return true;
    default:
        break;
    }
    return false;
}

void UISystem::FocusPadButton(const PadButtonEvent& e)
{
    if (e.button == PadButton::A) {
        if (!e.down)
            PressFocused(false);
        else if (!m_ringShown)
            SteerFocus(Steer::Next); // the first press only brings the ring up
        else
            PressFocused(true);
        return;
    }
    if (!e.down)
        return;
    switch (e.button) {
    case PadButton::DpadUp:
        SteerFocus(Steer::Up);
        break;
    case PadButton::DpadDown:
        SteerFocus(Steer::Down);
        break;
    case PadButton::DpadLeft:
        SteerFocus(Steer::Left);
        break;
    case PadButton::DpadRight:
        SteerFocus(Steer::Right);
        break;
    default:
        break;
    }
}

void UISystem::FocusStick(const PadAxisEvent& e)
{
    if (e.axis != PadAxis::LeftX && e.axis != PadAxis::LeftY)
        return;
    auto& [across, up] = m_sticks[e.pad];
    int& held = e.axis == PadAxis::LeftX ? across : up;
    // Pads count y down: pushed up is negative.
    const float toward = e.axis == PadAxis::LeftX ? e.value : -e.value;
    int now = held;
    if (toward > kStickPush)
        now = 1;
    else if (toward < -kStickPush)
        now = -1;
    else if (std::fabs(toward) < kStickRest)
        now = 0;
    if (now == held)
        return;
    held = now;
    if (now != 0)
        SteerFocus(e.axis == PadAxis::LeftX ? (now > 0 ? Steer::Right : Steer::Left)
                                            : (now > 0 ? Steer::Up : Steer::Down));
}

void UISystem::SteerFocus(Steer steer)
{
    GatherCandidates();
    const auto current =
        std::find_if(m_candidates.begin(), m_candidates.end(),
                     [this](const FocusCandidate& c) { return c.control == m_keyFocus; });
    if (!m_ringShown || current == m_candidates.end()) {
        // The first steer shows where the focus is, and moves it nowhere.
        const bool shown = m_ringShown;
        m_ringShown = true;
        KeepFocus();
        if (!shown)
            LookChanged();
        return;
    }
    const bool sideways = steer == Steer::Left || steer == Steer::Right;
    // A slider takes Left and Right for its value.
    if (sideways)
        if (Slider* slider = m_keyFocus->Owner().Get<Slider>();
            slider && static_cast<UIControl*>(slider) == m_keyFocus) {
            NudgeSlider(*slider, steer == Steer::Left ? -1.0f : 1.0f);
            return;
        }
    const FocusCandidate from = *current;
    const FocusCandidate* best = nullptr;
    if (steer == Steer::Next || steer == Steer::Previous) {
        // Reading order: rows from the top, each a run of controls beside one another.
        std::vector<const FocusCandidate*> order;
        order.reserve(m_candidates.size());
        for (const FocusCandidate& c : m_candidates)
            order.push_back(&c);
        // Ties go by drawing order (the candidates' own order), so that the order is the same
        // every time.
        std::sort(order.begin(), order.end(), [](const FocusCandidate* a, const FocusCandidate* b) {
            return a->Centre().y != b->Centre().y ? a->Centre().y > b->Centre().y : a < b;
        });
        for (std::size_t row = 0; row < order.size();) {
            const FocusCandidate& first = *order[row];
            std::size_t end = row + 1;
            while (end < order.size()) {
                const FocusCandidate& c = *order[end];
                const float half = std::min(first.hi.y - first.lo.y, c.hi.y - c.lo.y) * 0.5f;
                if (first.Centre().y - c.Centre().y > half)
                    break;
                ++end;
            }
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(row),
                      order.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const FocusCandidate* a, const FocusCandidate* b) {
                          return a->Centre().x != b->Centre().x ? a->Centre().x < b->Centre().x
                                                                : a < b;
                      });
            row = end;
        }
        const auto at = std::find_if(order.begin(), order.end(),
                                     [this](const auto* c) { return c->control == m_keyFocus; });
        const auto index = static_cast<std::size_t>(at - order.begin());
        const std::size_t n = order.size();
        best = order[steer == Steer::Next ? (index + 1) % n : (index + n - 1) % n];
    } else {
        const Vec2 way = steer == Steer::Left    ? Vec2{-1.0f, 0.0f}
                         : steer == Steer::Right ? Vec2{1.0f, 0.0f}
                         : steer == Steer::Up    ? Vec2{0.0f, 1.0f}
                                                 : Vec2{0.0f, -1.0f};
        float bestScore = std::numeric_limits<float>::max();
        for (const FocusCandidate& c : m_candidates) {
            if (c.control == m_keyFocus)
                continue;
            const Vec2 d = c.Centre() - from.Centre();
            const float ahead = d.x * way.x + d.y * way.y;
            if (ahead < 1.0f)
                continue;
            const float aside = sideways ? Gap(from.lo.y, from.hi.y, c.lo.y, c.hi.y)
                                         : Gap(from.lo.x, from.hi.x, c.lo.x, c.hi.x);
            const float score = ahead + kSidewaysCost * aside;
            if (score < bestScore) {
                bestScore = score;
                best = &c;
            }
        }
    }
    if (best)
        SetKeyFocus(best->control);
}

void UISystem::NudgeSlider(Slider& slider, float direction)
{
    const float step =
        slider.step > 0.0f ? slider.step : (slider.maxValue - slider.minValue) * kSliderNudge;
    slider.SetValueFromPlayer(slider.value + direction * step);
}

void UISystem::PressFocused(bool down)
{
    const auto held = m_captures.find(kFocusPointer);
    if (!down) {
        if (held == m_captures.end())
            return;
        UIControl* control = held->second;
        m_captures.erase(held);
        const Vec2 at = m_focusBox.control == control ? m_focusBox.at : Vec2{};
        control->PointerUp(kFocusPointer, at,
                           control->Owner().Active() && ControlAt(at) == control);
        LookChanged();
        return;
    }
    if (held != m_captures.end() || !m_ringShown)
        return;
    KeepFocus();
    UIControl* control = m_keyFocus;
    if (!control)
        return;
    Object& owner = control->Owner();
    const bool button = static_cast<UIControl*>(owner.Get<Button>()) == control;
    const bool field = static_cast<UIControl*>(owner.Get<TextField>()) == control;
    if (!button && !field)
        return;
    if (control->PointerDown(kFocusPointer, m_focusBox.at)) {
        m_captures[kFocusPointer] = control;
        LookChanged();
    }
}

void UISystem::HideRing()
{
    if (!m_ringShown)
        return;
    m_ringShown = false;
    LookChanged();
}

void UISystem::SetKeyFocus(UIControl* control)
{
    if (control == m_keyFocus)
        return;
    m_keyFocus = control;
    if (control) {
        std::erase(m_focusHistory, control);
        m_focusHistory.push_back(control);
        if (m_focusHistory.size() > kHistory)
            m_focusHistory.erase(m_focusHistory.begin());
        for (const FocusCandidate& c : m_candidates)
            if (c.control == control) {
                m_focusBox = c;
                m_keyFocusAt = c.Centre();
                m_keyFocusPlaced = true;
            }
    }
    if (m_ringShown)
        LookChanged();
}

bool UISystem::CandidateAt(std::size_t index, FocusCandidate& out) const
{
    const Node& node = m_nodes[index];
    UIControl* control = node.control;
    if (!control || node.object != &control->Owner() || !node.rect || !node.object->Active())
        return false;
    if (node.button) {
        if (static_cast<UIControl*>(node.button) != control || !node.button->interactable ||
            node.button->onClick.empty())
            return false;
        // Drawn as unavailable, it takes no focus; the focus already on it stays until
        // steered away, so that pressing on at the end of a list presses nothing else.
        if (control != m_keyFocus && !node.button->shade.empty())
            if (const Object* shade = node.object->FindChild(node.button->shade);
                shade && shade->Active())
                return false;
    } else if (!node.slider && !node.field) {
        return false;
    }
    if (!(node.size.x > 0.0f && node.size.y > 0.0f))
        return false;
    const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
    const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
    const Vec2 at =
        node.origin + node.axisX * ((lo.x + hi.x) * 0.5f) + node.axisY * ((lo.y + hi.y) * 0.5f);
    // Under another control (a shade over the screen behind a dialog) the keys cannot reach it
    // any more than a finger could.
    if (ControlAt(at) != control)
        return false;
    out.control = control;
    out.at = at;
    out.first = node.button && node.button->firstFocus;
    NodeBox(index, out.lo, out.hi);
    return true;
}

void UISystem::GatherCandidates()
{
    m_candidates.clear();
    FocusCandidate candidate;
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (CandidateAt(i, candidate))
            m_candidates.push_back(candidate);
}

void UISystem::NodeBox(std::size_t index, Vec2& lo, Vec2& hi) const
{
    lo = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    hi = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    const UIControl* control = m_nodes[index].control;
    // The nodes are in drawing order, each before its children: the control's parts follow it.
    for (std::size_t j = index; j < m_nodes.size(); ++j) {
        if (j > index) {
            std::size_t up = m_nodes[j].parent;
            while (up != kNoParent && up > index)
                up = m_nodes[up].parent;
            if (up != index)
                break;
        }
        const Node& part = m_nodes[j];
        if (part.control != control || !part.rect || !part.object->Active())
            continue;
        for (const Vec2 corner : part.rect->ScreenCorners())
            Grow(lo, hi, corner);
    }
}

void UISystem::KeepFocus()
{
    if (m_keyFocus) {
        for (std::size_t i = 0; i < m_nodes.size(); ++i) {
            if (m_nodes[i].object != &m_keyFocus->Owner() || m_nodes[i].control != m_keyFocus)
                continue;
            FocusCandidate candidate;
            if (CandidateAt(i, candidate)) {
                m_focusBox = candidate;
                m_keyFocusAt = candidate.Centre();
                m_keyFocusPlaced = true;
                return;
            }
            break;
        }
    }
    GatherCandidates();
    UIControl* next = nullptr;
    const auto shown = [this](const UIControl* control) {
        return std::any_of(m_candidates.begin(), m_candidates.end(),
                           [control](const FocusCandidate& c) { return c.control == control; });
    };
    for (auto it = m_focusHistory.rbegin(); it != m_focusHistory.rend() && !next; ++it)
        if (shown(*it))
            next = *it;
    // A screen come up afresh starts on its first focus.
    if (const auto first = std::find_if(m_candidates.begin(), m_candidates.end(),
                                        [](const FocusCandidate& c) { return c.first; });
        !next && first != m_candidates.end())
        next = first->control;
    if (!next && !m_candidates.empty()) {
        // The nearest to where the focus was; the first in reading order (the top left) when
        // it was nowhere yet.
        const Vec2 from =
            m_keyFocusPlaced ? m_keyFocusAt : Vec2{0.0f, static_cast<float>(m_screen.height)};
        float nearest = std::numeric_limits<float>::max();
        for (const FocusCandidate& c : m_candidates) {
            const Vec2 d = c.Centre() - from;
            const float distance = d.x * d.x + d.y * d.y;
            if (distance < nearest) {
                nearest = distance;
                next = c.control;
            }
        }
    }
    SetKeyFocus(next);
}

void UISystem::DrawFocusRing(Display& display)
{
    const FocusCandidate& box = m_focusBox;
    // The ring's sizes follow the canvas's scale, so that it is as bold on a phone as on a
    // desktop.
    float scale = 1.0f;
    for (const Node& node : m_nodes)
        if (node.object == &box.control->Owner()) {
            const Node* root = &node;
            while (root->parent != kNoParent)
                root = &m_nodes[root->parent];
            scale = root->axisY.Length();
            break;
        }
    const auto height = static_cast<float>(m_screen.height);
    const float gap = kRingGap * scale;
    const float t = std::max(2.0f, std::round(kRingThickness * scale));
    const float edge = std::max(1.0f, std::round(kRingEdge * scale));
    const float frame = std::max(1.0f, std::round(kRingFrame * scale));
    const float left = std::round(box.lo.x - gap);
    const float right = std::round(box.hi.x + gap);
    const float top = std::round(height - box.hi.y - gap);
    const float bottom = std::round(height - box.lo.y + gap);
    const float w = right - left;
    const float h = bottom - top;
    const float arm = std::round(std::min(kRingArm * scale, std::min(w, h) * 0.4f));
    // The thin frame first, between the brackets, then each bracket over its dark edge.
    display.FillRect({left + arm, top + (t - frame) * 0.5f, w - 2.0f * arm, frame},
                     kRingFrameColor);
    display.FillRect({left + arm, bottom - (t + frame) * 0.5f, w - 2.0f * arm, frame},
                     kRingFrameColor);
    display.FillRect({left + (t - frame) * 0.5f, top + arm, frame, h - 2.0f * arm},
                     kRingFrameColor);
    display.FillRect({right - (t + frame) * 0.5f, top + arm, frame, h - 2.0f * arm},
                     kRingFrameColor);
    const RectPx bars[] = {
        {left, top, arm, t},
        {left, top, t, arm},
        {right - arm, top, arm, t},
        {right - t, top, t, arm},
        {left, bottom - t, arm, t},
        {left, bottom - arm, t, arm},
        {right - arm, bottom - t, arm, t},
        {right - t, bottom - arm, t, arm},
    };
    for (const RectPx& bar : bars)
        display.FillRect({bar.x - edge, bar.y - edge, bar.w + 2.0f * edge, bar.h + 2.0f * edge},
                         kRingEdgeColor);
    for (const RectPx& bar : bars)
        display.FillRect(bar, kRingColor);
}

}
